// The one process-wide record of job settings, job results and window state.
//
// The window thread fills it from the controls; a job takes what it needs at its start and
// works on its own copies; the window's timer reads the job's results. The fields a job
// publishes while others read them are atomic.
//
// The hand-off to the job's thread: the window thread writes the settings, then starts the
// thread, which takes its copies of them at its start. From then until the thread has
// finished, the thread alone writes the fields it reports through (outputDir, outputName,
// sourceName, attributes, keyLength, dataLength, the container times, failedKeyFile,
// refusedLink and the job results), and the window thread writes none of the state a job reads: a
// second start is refused and an input chosen meanwhile is only held. The window thread reads the
// reported fields once it has seen the thread finish, which the thread announces last.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/key_selection.h"
#include "core/key_store_gauge.h"
#include "core/text.h"
#include "platform/file_identity.h"
#include "platform/types.h"

namespace tandrix {

inline constexpr std::size_t kDescriptionText = 300;
inline constexpr std::size_t kAccountNameText = 64;

struct AppState : KeySelection, RingSelection, KeyStoreGauge {
    // Locations, set once at start-up.
    platform::HINSTANCE instanceHandle = nullptr;
    PathText programDir;  // ends with the separator
    // The running program's file name in programDir; empty until LocateDirectories has
    // found it, and then the program counts as "tandrix".
    PathText programName;
    PathText dataDir;  // ends with the separator
    std::atomic<platform::HWND> mainWindow{nullptr};

    // Input and output.
    PathText inputPath;
    PathText sourceName;
    PathText outputDir;
    PathText outputName;
    Text<kDescriptionText> description;
    std::uint32_t dataLength = 0;
    std::uint32_t inputLoaded = 0;
    std::uint32_t encrypting = 1;
    std::atomic<std::uint32_t> nextDropIsKey{0};

    // Mode.
    std::uint32_t containerMode = 0;
    std::uint32_t useDescription = 0;
    std::uint32_t saveKeyName = 0;

    // Key: the selection, the ring and the key store's level are the bases' fields.

    // Container metadata.
    platform::FILETIME createdTime;
    platform::FILETIME accessedTime;
    platform::FILETIME writtenTime;
    std::uint32_t attributes = 0;
    std::uint32_t headerLength = 0;

    // Job results, published by the job thread and read by the window's timer. The job
    // stores jobProgress = 200 after jobResult and jobElapsed.
    std::atomic<std::int32_t> jobProgress{0};
    std::atomic<std::int32_t> jobResult{0};
    std::atomic<std::uint32_t> jobElapsed{0};
    // The key file of a job that ended with kJobNoKey because the file no longer held the
    // bytes measured; empty otherwise. Written before jobProgress turns 200.
    PathText failedKeyFile;
    // The link of another account that a job ending with kJobOutputFailed would not write
    // through, and that account's name; empty otherwise. Written like failedKeyFile.
    PathText refusedLink;
    Text<kAccountNameText> refusedLinkOwner;
    std::uint32_t abortRequested = 0;

    // Window.
    std::uint32_t onTop = 0;
    std::uint32_t aboutOpen = 0;
};

// The one instance.
AppState& App();

}  // namespace tandrix
