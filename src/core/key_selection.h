// The key a job is keyed with, as the domain measured and selected it, and the key ring it
// may come from. The window's state holds one of each; tandrix-cli holds its own. keys/ takes
// them by reference, so what it selects is seen by whoever handed them over.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "platform/file_identity.h"

namespace tandrix {

inline constexpr std::size_t kPathText = 600;
inline constexpr std::size_t kRingRootText = 32;
inline constexpr std::size_t kRingEntryText = 300;
// A key ring holds at most 199 entries.
inline constexpr std::size_t kMaxRingEntries = 199;

using PathText = Text<kPathText>;

// Key sources.
inline constexpr std::uint32_t kKeySourceDrive = 0;
inline constexpr std::uint32_t kKeySourceFile = 1;
inline constexpr std::uint32_t kKeySourceString = 2;

struct KeySelection {
    // The source control the window shows (kKeySource...); what the job is keyed with is the
    // job's KeySource (JobState's key, core/key_source.h), and keySpec its name as measured
    // and shown.
    std::uint32_t keySource = 0;
    PathText keySpec;
    std::uint32_t keyReady = 0;
    std::uint32_t keyLength = 0;
    // The key file as it was measured (keySpec while keyReady): a job uses the file its name
    // then leads to only when it is still this one, unchanged.
    platform::FileIdentity keyIdentity;
    // A key file that a container or a key ring named: the name it is measured by and the file
    // the place check found there (device and inode). It stays the key only while that name
    // leads to that file. Empty for a key the user chose.
    PathText placedKeyName;
    platform::FileIdentity placedKey;
};

// The key ring read last: its drive's root, its entries and the one selected.
struct RingSelection {
    Text<kRingRootText> ringRoot;
    std::int32_t ringDriveCount = 0;
    Text<kRingEntryText> ringEntries[kMaxRingEntries];
    std::int32_t ringCount = 0;
    std::int32_t ringSelection = 0;
};

}  // namespace tandrix
