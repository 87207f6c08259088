// The key store: a pool of random bytes in "keyblock.txt", fed from the pad files that the
// companion program leaves in the application-data folder, from whose front key files are cut.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tandrix {

// keyStoreLevel holds one of these codes, or the store's size when that is 1,024 or more.
inline constexpr std::uint32_t kStoreNothing = 0;      // no store, no pad file
inline constexpr std::uint32_t kStorePadTooSmall = 3;  // no store, pad below 1,024 bytes
inline constexpr std::uint32_t kStoreCanSetUp = 5;     // no store, pad of 1,024 bytes or more
inline constexpr std::uint32_t kStoreEmpty = 10;       // a store below 1,024 bytes
inline constexpr std::uint32_t kStoreMinimum = 1024;

// Where the store and the pad files live, from the application-data folder.
std::string KeyStoreFolder();
std::string KeyStorePath();
std::string FirstPadPath();
std::string SecondPadPath();

void CheckKeyStore(platform::HWND window);
void FillKeyStore(platform::HWND window);
void TakeFromKeyStore(platform::HWND window);
// The dialogue of the KeyStore button.
void KeyStoreCommand(platform::HWND window);

}  // namespace tandrix
