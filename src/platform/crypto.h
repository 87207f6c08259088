// The cryptographic provider: a context for a named key container and strong random bytes,
// which come from the kernel's random generator (getrandom).
//
// A key container is a name this process knows: opening one with flags 0 fails until it was
// created with CRYPT_NEWKEYSET, and creating one that exists fails. The generator keeps no
// keys in it, so nothing of it needs to outlive the process.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

using HCRYPTPROV = std::uintptr_t;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x8;

BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName,
                          DWORD providerType, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

}  // namespace platform
