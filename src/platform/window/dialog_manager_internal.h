// The dialog manager's own state and the helpers its files share. Only the dialog manager's
// files include this; backends use window_model.h and code above the platform uses dialog.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/window_model.h"

namespace platform::window {

// Everything the dialog manager keeps between calls.
struct ManagerModel {
    // The window role's part: handles and what they name.
    // Handles are numbers, never addresses, so that a stale handle is recognised, not followed.
    std::uintptr_t nextHandle = 0x10000;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::unordered_map<std::uintptr_t, std::shared_ptr<FontSpec>> fonts;
    std::unordered_map<std::uintptr_t, Window*> menus;
    std::unordered_map<std::uintptr_t, std::vector<std::string>> drops;
    std::vector<Window*> open;  // dialogs open now, oldest first
    int loopDepth = 0;
    bool quit = false;

    // The backend, under backendMutex.
    std::mutex backendMutex;
    Backend* backend = nullptr;
    bool noDisplay = false;

    // The registered templates, under templateMutex.
    std::mutex templateMutex;
    std::unordered_map<int, const DialogTemplate*> templates;

    // Dialog openings and closings, for threads that wait for a dialog; under openMutex.
    std::mutex openMutex;
    std::condition_variable openChanged;
    unsigned long long openGeneration = 0;
};

// The one model. Thread rule:
// - The window role's part (handles, windows and their controls, fonts, menus, drops, the
//   open list, the loop depth and the quit flag) belongs to the thread that holds the window
//   role: the window thread while a dialog is open, else the one caller passing through (see
//   RunOnWindowThread). Every public call touches it only inside RunOnWindowThread, so a call
//   from any other thread is carried to the window thread and waits for its result there.
//   Backends are called with the role held, so their callbacks into the manager may touch it.
// - The backend, the templates and the open-list generation may be touched by any thread,
//   each only under its own mutex, and never while waiting for the window role.
// The model is never destroyed: detached threads may still call in while the program exits.
ManagerModel& TheModel();

}  // namespace platform::window
