// A block of bytes that frees itself. A secret one holds key material: on pages of its own
// that are left out of core dumps and locked in memory while the lock limit allows, and wiped
// when it goes (secret_memory.h).
#pragma once

#include <cstddef>
#include <span>

namespace platform {

class Buffer {
  public:
    Buffer() = default;
    // size zeroed bytes (at least one is allocated); an empty buffer when there is no memory.
    // Both count as an Alloc for the fault switch (fault_injection.h).
    static Buffer Ordinary(std::size_t size);
    static Buffer Secret(std::size_t size);

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();

    // Whether the allocation succeeded.
    explicit operator bool() const { return data_ != nullptr; }
    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::byte> Bytes() const { return {data_, size_}; }
    bool IsSecret() const { return secret_; }

    // Gives an ordinary block up to a caller that frees it with FreeReleased (the handle
    // layer's GlobalAlloc and GlobalFree). A secret block is never given up: null, and the
    // buffer keeps it.
    std::byte* Release();
    static void FreeReleased(void* block);

  private:
    Buffer(std::byte* data, std::size_t size, bool secret)
        : data_(data), size_(size), secret_(secret) {}
    void Free();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    bool secret_ = false;
};

}  // namespace platform
