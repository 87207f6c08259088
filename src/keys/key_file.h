// Key files: selecting and measuring one, writing generated key bytes, limiting the count.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tandrix {

// A key is measured in 32 bits: a key file of 4 GiB or more is refused, never cut.
inline constexpr char kKeyTooLargeText[] =
    "Key file error. The file is 4 GB or larger, which is too large to use as a key.";

// What LoadKeyFile made of a file: loaded (keyReady, also when it is empty), or not, and
// whether that was for its size, which the batch run says on its own.
enum class KeyFileLoad { kLoaded, kNotLoaded, kTooLarge };

// window is the main window, or null in the batch run.
KeyFileLoad LoadKeyFile(const char* path, platform::HWND window);
// Answers whether the new key file was written and selected; a failure is shown, and no key
// is selected afterwards.
bool WriteKeyFile(platform::HWND window, const void* bytes, std::uint32_t count);
void LimitKeyLength(platform::HWND window);

}  // namespace tandrix
