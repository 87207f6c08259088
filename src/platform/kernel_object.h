// The objects behind HANDLE values (open files and threads) and the table of live ones.
//
// A HANDLE is the address of its object. Every call looks the handle up in the table and
// holds a reference while it works, so closing a handle on one thread while another uses it,
// or closing it twice, never touches freed memory: a stale handle just makes the call fail.
#pragma once

#include <memory>

#include "platform/types.h"

namespace platform {

struct KernelObject {
    virtual ~KernelObject() = default;
};

// Enters the object into the table and answers its handle.
HANDLE RegisterObject(std::shared_ptr<KernelObject> object);

// The live object of a handle, or null for a closed, invalid or unknown handle.
std::shared_ptr<KernelObject> LookUpObject(HANDLE handle);

// Removes the handle from the table; the object goes when its last user lets it go.
// Answers false for a handle that is not live.
bool UnregisterObject(HANDLE handle);

// The live object of a handle when it is of type T.
template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookUpObject(handle));
}

}  // namespace platform
