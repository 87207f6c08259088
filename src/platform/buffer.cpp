/*
 * Owns one block, taken from calloc or from the secret allocator, and returns it to the one it
 * came from. The secret flag picks the matching release, so it moves along with the pointer. A
 * null pointer marks an empty buffer, the state left by a failed allocation, a move or a
 * successful Release.
 */
#include "platform/buffer.h"

#include <cstdlib>
#include <utility>

#include "platform/fault_injection_internal.h"
#include "platform/secret_memory.h"

namespace platform {

Buffer Buffer::Ordinary(std::size_t size) {
    if (faults::ShouldFail(faults::Operation::Alloc))
        return {};
    // A size of 0 asks for one byte, so that null means failure alone.
    void* const block = std::calloc(1, size != 0 ? size : 1);
    if (block == nullptr)
        return {};
    return Buffer(static_cast<std::byte*>(block), size, false);
}

Buffer Buffer::Secret(std::size_t size) {
    void* const block = AllocateSecretBlock(size);
    if (block == nullptr)
        return {};
    return Buffer(static_cast<std::byte*>(block), size, true);
}

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      secret_(std::exchange(other.secret_, false)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    // Without this test a self-move would free the block and lose it.
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        secret_ = std::exchange(other.secret_, false);
    }
    return *this;
}

Buffer::~Buffer() {
    Free();
}

std::byte* Buffer::Release() {
    if (secret_)
        return nullptr;
    size_ = 0;
    return std::exchange(data_, nullptr);
}

void Buffer::FreeReleased(void* block) {
    std::free(block);
}

void Buffer::Free() {
    std::byte* const block = std::exchange(data_, nullptr);
    size_ = 0;
    if (block == nullptr)
        return;
    if (secret_)
        FreeSecretBlock(block);
    else
        std::free(block);
}

}  // namespace platform
