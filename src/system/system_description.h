// The one-line description of the running system, for the about box and the support mail.
#pragma once

#include "platform/types.h"
#include "platform/version.h"

namespace tandrix {

// The longest description: the longest name and suffix with a service-pack text of 127
// characters.
inline constexpr int kMaxSystemDescription = 173;

// Where the description's facts come from: the platform, or a test.
struct VersionSource {
    // Whether the record was filled in (GetVersionExA).
    bool (*getVersion)(platform::OSVERSIONINFOA* info);
    int (*getSystemMetrics)(int index);
};

// Writes the description, zero-terminated and at most kMaxSystemDescription characters,
// into text, a buffer of 600 bytes or more.
void DescribeSystem(char* text);
void DescribeSystem(char* text, const VersionSource& source);

}  // namespace tandrix
