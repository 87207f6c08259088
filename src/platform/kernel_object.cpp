/*
 * One map, shared by the whole process and guarded by its own mutex, keeps each registered object
 * alive. A lookup answers a shared_ptr of its own, so the mutex covers only the map and never the
 * work a caller then does on the object.
 */
#include "platform/kernel_object.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
    // Read before the move below, which leaves object null.
    HANDLE const handle = object.get();
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> LookUpObject(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto const it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterObject(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // released outside the lock
    Table& t = TheTable();
    // Declared after object, so it unlocks first; an object's destructor run from here finds the
    // mutex free.
    std::lock_guard lock(t.mutex);
    auto const it = t.objects.find(handle);
    if (it == t.objects.end())
        return false;
    object = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace platform
