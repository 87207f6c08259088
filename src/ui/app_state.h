// The window's process-wide record, owned by ui/ (app/ fills it at start-up and for the batch
// run): the main window and its own switches, and, as its bases, where the program lives, the
// job (core/job_state.h says how a job hands it over), the key selection, the key ring and the
// key store's level that the window shows and keys/ and engine/ are handed.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/directories.h"
#include "core/job_state.h"
#include "core/key_selection.h"
#include "core/key_store_gauge.h"
#include "core/text.h"
#include "platform/file_identity.h"
#include "platform/types.h"

namespace tandrix {

struct AppState : ProgramDirectories, JobState, KeySelection, RingSelection, KeyStoreGauge {
    // Set once at start-up.
    platform::HINSTANCE instanceHandle = nullptr;
    std::atomic<platform::HWND> mainWindow{nullptr};

    // Window.
    std::uint32_t onTop = 0;
    std::uint32_t aboutOpen = 0;
};

// The one instance.
AppState& App();

}  // namespace tandrix
