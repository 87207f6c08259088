// The platform calls' side of the fault switch (fault_injection.h).
#pragma once

#include <cstdint>

#include "platform/fault_injection.h"

namespace platform::faults {

// Counts one call of op and answers whether it is the one armed to fail.
bool ShouldFail(Operation op);

// How many of the requested bytes a write may still write before the armed byte limit; the
// whole request when no limit is armed. The bytes answered are counted as written.
std::uint64_t AllowedWriteBytes(std::uint64_t requested);

// The error that looking at path is armed to fail with (FailLooksUnder), or 0.
int LookFault(const char* path);

// The error that making a new file at path is armed to fail with (FailNewFileAt), or 0.
int NewFileFault(const char* path);

// Counts one platform file call, and ends the process when it is the one armed to. Answers
// the error number the call is armed to fail with (FailFileCall), errno set to it, or 0: the
// call then does nothing and fails as it would with that error.
int FileCall();

}  // namespace platform::faults
