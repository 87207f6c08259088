// The key generator: a random "KeyFile.txt" as large as the next power of two above the
// input's size, written into the output folder and selected as the key.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tandrix {

// The smallest power of two above size; 0 gives 2, and 2^31 or more gives 0 (the doubling
// overflows in 32 bits).
std::uint32_t NextPowerOfTwo(std::uint32_t size);

void GenerateKey(platform::HWND window);

// A "KeyFile.txt" in the output folder may be the only key to something already encrypted,
// so before one is replaced the user is asked. Answers true when the key file may be written
// (there is none, or the user chose to replace it).
bool MayWriteKeyFile(platform::HWND window);
// Where WriteKeyFile puts the key file: "KeyFile.txt" in the folder OutputDirEdit shows, or
// in outputDir without a window. Empty when that path does not fit its field.
std::string KeyFileTarget(platform::HWND window);

}  // namespace tandrix
