// Reading a file at a given offset without moving its read position, so that several threads
// can read one open file at once. Not a call of the original platform, where a port would
// use ReadFile with an OVERLAPPED offset.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// Reads up to toRead bytes from offset; fewer only at the end of the file. FALSE on an error
// (read then holds what was read before it).
BOOL ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD toRead, DWORD* read);

}  // namespace platform
