// Memory for key material, and the process that holds it: out of core dumps and, where the
// lock limit allows, out of swap; wiped when freed. Not calls of the original platform (a port
// would use VirtualAlloc, VirtualLock and SecureZeroMemory, and exclude the blocks from error
// reports).
#pragma once

#include <cstddef>
#include <new>
#include <string>

#include "platform/types.h"

namespace platform {

// Makes the process non-dumpable: a crash leaves no core file, a debugger of the same user
// cannot attach, and /proc/PID turns root's. The first call of both programs' main, before
// any key is read; a program it starts gets its own state back.
void ProtectProcessMemory();

// Zeroes bytes at block in a way the compiler may not leave out.
void SecureZeroMemory(void* block, SIZE_T bytes);

// A zeroed block of at least one byte for key material, on pages of its own that are left
// out of core dumps and locked in memory while the lock limit allows (a block beyond it
// still works, it may only be swapped). Null when there is no memory; counts as an Alloc for
// the fault switch.
void* AllocateSecretBlock(SIZE_T bytes);
// AllocateSecretBlock beyond the fault switch's reach: for the program's state and the key
// texts, whose users have no way of their own to fail.
void* AllocateSecretStorage(SIZE_T bytes);
// Wipes and frees a block of either; null is ignored.
void FreeSecretBlock(void* block);

// Standard containers over those blocks, so that a growing key text leaves no copy behind.
template <class T>
struct SecretAllocator {
    using value_type = T;
    SecretAllocator() = default;
    template <class U>
    SecretAllocator(const SecretAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

    T* allocate(std::size_t count) {
        void* block = AllocateSecretStorage(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { FreeSecretBlock(block); }

    template <class U>
    bool operator==(const SecretAllocator<U>&) const noexcept {
        return true;
    }
};

// A text of key material whose every buffer, the one inside the object too, is wiped when it
// goes.
class SecretString : public std::basic_string<char, std::char_traits<char>, SecretAllocator<char>> {
  public:
    using basic_string::basic_string;
    SecretString(const SecretString&) = default;
    SecretString(SecretString&&) noexcept = default;
    SecretString& operator=(const SecretString&) = default;
    SecretString& operator=(SecretString&&) noexcept = default;
    ~SecretString() { Wipe(); }
    // Zeroes the content and empties the text. A text that grew out of the buffer inside the
    // object left its first characters there: it moves back in, its block goes (wiped), and
    // that buffer is zeroed too.
    void Wipe() {
        SecureZeroMemory(data(), capacity());
        clear();
        shrink_to_fit();
        SecureZeroMemory(data(), capacity());
    }
};

}  // namespace platform
