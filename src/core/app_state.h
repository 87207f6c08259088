// The window's process-wide record: where the program lives, the main window and its own
// switches, and, as its bases, the job (core/job_state.h says how a job hands it over), the
// key selection, the key ring and the key store's level that the window shows and keys/ and
// engine/ are handed.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "core/key_store_gauge.h"
#include "core/text.h"
#include "platform/file_identity.h"
#include "platform/types.h"

namespace tandrix {

struct AppState : JobState, KeySelection, RingSelection, KeyStoreGauge {
    // Locations, set once at start-up.
    platform::HINSTANCE instanceHandle = nullptr;
    PathText programDir;  // ends with the separator
    // The running program's file name in programDir; empty until LocateDirectories has
    // found it, and then the program counts as "tandrix".
    PathText programName;
    PathText dataDir;  // ends with the separator
    std::atomic<platform::HWND> mainWindow{nullptr};

    // Window.
    std::uint32_t onTop = 0;
    std::uint32_t aboutOpen = 0;
};

// The one instance.
AppState& App();

}  // namespace tandrix
