// An owner for a HANDLE of this layer: it closes the handle when it goes out of scope, so a
// function with several early returns needs no CloseHandle on each of them.
#pragma once

#include <utility>

#include "platform/files.h"
#include "platform/types.h"

namespace platform {

class UniqueHandle {
  public:
    UniqueHandle() = default;
    // Takes over handle; INVALID_HANDLE_VALUE and null (what the opening calls answer on
    // failure) make an empty owner.
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle const&) = delete;
    UniqueHandle& operator=(UniqueHandle const&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueHandle() { reset(); }

    // The handle, still owned; INVALID_HANDLE_VALUE when there is none.
    HANDLE get() const { return valid() ? handle_ : INVALID_HANDLE_VALUE; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }

    // Gives the handle up without closing it.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

    // Closes the handle held (if any) and takes over handle. Answers whether the close, when
    // there was one, succeeded, for the callers whose close is part of the result (a written
    // file's last data reach the disk on close).
    bool reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        HANDLE const old = std::exchange(handle_, handle);
        if (old == nullptr || old == INVALID_HANDLE_VALUE) {
            return true;
        }
        return CloseHandle(old) != FALSE;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform
