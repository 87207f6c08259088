#include "core/app_state.h"

namespace tandrix {

namespace {
// Atomics make AppState neither copyable nor movable, so a reset builds a new one.
AppState*& Instance() {
    static AppState* instance = new AppState();
    return instance;
}
}  // namespace

AppState& App() {
    return *Instance();
}

void ResetAppState() {
    delete Instance();
    Instance() = new AppState();
}

}  // namespace tandrix
