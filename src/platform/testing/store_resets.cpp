// The test builds' switches on the platform's in-process stores: the registry and the key
// containers, which the program itself only ever adds to.
#include <mutex>

#include "platform/crypto_containers.h"
#include "platform/registry_store.h"
#include "platform/testing/hooks.h"

namespace platform {

void SetRegistryRootWritable(HKEY root, bool writable) {
    using namespace registry_store;
    const std::optional<Root> r = RootOf(root);
    if (!r)
        return;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.writable[*r] = writable;
}

void ResetRegistry() {
    using namespace registry_store;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    for (OpenKey* open : store.open) delete open;
    store.open.clear();
    for (Node& root : store.roots) {
        root.children.clear();
        root.values.clear();
    }
    store.applied.clear();
    store.ResetRights();
}

namespace crypto_faults {
void ForgetContainers() {
    std::lock_guard<std::mutex> guard(crypto_containers::ContainersLock());
    crypto_containers::Containers().clear();
}
}  // namespace crypto_faults

}  // namespace platform
