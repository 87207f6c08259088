/*
 * Deletes the current application state, then stores a newly made one in its place.
 */
#include "ui/testing/app_state_reset.h"

#include "ui/app_state_instance.h"

namespace tandrix {

void ResetAppState() {
    DeleteAppState(AppStateInstance());
    AppStateInstance() = NewAppState();
}

}  // namespace tandrix
