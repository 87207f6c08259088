/*
 * Makes one AppState on first use, held through a pointer that callers can replace.
 */
#include "core/app_state.h"

#include "core/app_state_instance.h"

namespace tandrix {

AppState*& AppStateInstance() {
    static AppState* instance = new AppState();
    return instance;
}

AppState& App() {
    return *AppStateInstance();
}

}  // namespace tandrix
