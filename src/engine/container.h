// The ".tdx" container: header layout and writing.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tandrix {

inline constexpr char kContainerMagic[] = "TNDX1300";  // 8 bytes in the file, no terminator
inline constexpr std::uint32_t kContainerMagicLength = 8;
inline constexpr std::uint32_t kContainerTextField = 300;
inline constexpr std::uint32_t kContainerHeaderBase = 336;

// Writes the header at the output's current position (its start) from App(); false when a
// write failed.
bool WriteContainerHeader(platform::HANDLE output);

}  // namespace tandrix
