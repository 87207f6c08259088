#include "platform/secret_memory.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/fault_injection_internal.h"

namespace platform {

namespace {

// The block's mapping length sits in front of the block, a cache line ahead, so that the
// block is as aligned as any buffer needs and the whole mapping is found again at the free.
constexpr std::size_t kBlockHeader = 64;

std::size_t PageSize() {
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

}  // namespace

void ProtectProcessMemory() {
    // Nothing to do when the kernel refuses: the program runs as it did before.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void SecureZeroMemory(void* block, SIZE_T bytes) {
    if (block != nullptr && bytes != 0)
        ::explicit_bzero(block, bytes);
}

void* AllocateSecretBlock(SIZE_T bytes) {
    if (faults::ShouldFail(faults::Operation::Alloc))
        return nullptr;
    return AllocateSecretStorage(bytes);
}

void* AllocateSecretStorage(SIZE_T bytes) {
    const std::size_t page = PageSize();
    const std::size_t wanted = (bytes != 0 ? bytes : 1);
    if (wanted > SIZE_MAX - kBlockHeader - page)
        return nullptr;
    const std::size_t length = (wanted + kBlockHeader + page - 1) / page * page;
    void* mapping =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    // Both best effort: a kernel without the advice still keeps a non-dumpable process's
    // memory out of its core files, and the lock limit is often a few MiB.
    ::madvise(mapping, length, MADV_DONTDUMP);
    ::mlock(mapping, length);
    std::memcpy(mapping, &length, sizeof length);
    return static_cast<char*>(mapping) + kBlockHeader;
}

void FreeSecretBlock(void* block) {
    if (block == nullptr)
        return;
    char* mapping = static_cast<char*>(block) - kBlockHeader;
    std::size_t length = 0;
    std::memcpy(&length, mapping, sizeof length);
    ::explicit_bzero(mapping, length);
    ::munlock(mapping, length);
    ::munmap(mapping, length);
}

}  // namespace platform
