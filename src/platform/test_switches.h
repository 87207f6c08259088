// Environment switches that tests use to steer a real program (hold a job, force a named
// temporary, turn off a file system's range collapse). Only a build with the CMake option
// TANDRIX_TEST_SWITCHES reads them; the package's build is made without it, so a user's
// environment cannot hold a job with its key in memory or change how files are written.
#pragma once

#include <cstdlib>
#include <cstring>

namespace platform {

// Whether the build reads the switches at all.
constexpr bool kTestSwitchesBuiltIn = TANDRIX_TEST_SWITCHES != 0;

// The switch's value, or null when it is unset or the build reads no switches.
inline const char* TestSwitch(const char* name) {
    if constexpr (kTestSwitchesBuiltIn) {
        return std::getenv(name);
    } else {
        static_cast<void>(name);
        return nullptr;
    }
}

// Whether the switch is set to "1".
inline bool TestSwitchOn(const char* name) {
    const char* value = TestSwitch(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace platform
