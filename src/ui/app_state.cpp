/*
 * Placement new puts the one AppState in secret storage on first use; since AppStateInstance
 * returns the pointer itself by reference, a replacement stored there is what later App() calls
 * see.
 */
#include "ui/app_state.h"

#include <new>

#include "platform/secret_memory.h"
#include "ui/app_state_instance.h"

namespace tandrix {

AppState* NewAppState() {
    void* block = platform::AllocateSecretStorage(sizeof(AppState));
    if (block == nullptr)
        throw std::bad_alloc();
    return new (block) AppState();
}

void DeleteAppState(AppState* state) {
    if (state == nullptr)
        return;
    state->~AppState();
    platform::FreeSecretBlock(state);
}

AppState*& AppStateInstance() {
    static AppState* instance = NewAppState();
    return instance;
}

AppState& App() {
    return *AppStateInstance();
}

}  // namespace tandrix
