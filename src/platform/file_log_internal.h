// The platform calls' side of the change recorder (file_log.h): each call that changed a file
// or a name tells it so once it succeeded. Only a build with the test switches makes these
// calls at all.
#pragma once

#include <cstdint>

#include "platform/file_log.h"
#include "platform/test_switches.h"

namespace platform::file_log {

// Records one change while the recorder runs: fd the descriptor of the file changed (-1 for
// changes of names), the paths, the range, and for kWrite the bytes written. For a copied
// range, source and sourceAt tell where the bytes are read from.
void Changed(Kind kind, int fd, const char* path, const char* to, std::uint64_t offset,
             std::uint64_t length, const void* bytes, int source, std::uint64_t sourceAt);

inline void Note(Kind kind, int fd, const char* path = nullptr, const char* to = nullptr,
                 std::uint64_t offset = 0, std::uint64_t length = 0, const void* bytes = nullptr,
                 int source = -1, std::uint64_t sourceAt = 0) {
    if constexpr (kTestSwitchesBuiltIn)
        Changed(kind, fd, path, to, offset, length, bytes, source, sourceAt);
}

}  // namespace platform::file_log
