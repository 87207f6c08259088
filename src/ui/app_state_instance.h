// Where the one AppState lives, for App() and for the test builds' reset
// (ui/testing/app_state_reset.h), which replaces it with a fresh one.
#pragma once

#include "ui/app_state.h"

namespace tandrix {

// Atomics make AppState neither copyable nor movable, so a reset builds a new one and puts
// it here.
AppState*& AppStateInstance();

// A fresh state in secret memory, since it holds the key string; and its end, which wipes it.
AppState* NewAppState();
void DeleteAppState(AppState* state);

}  // namespace tandrix
