// A job's input, output, mode and container fields, and what the job reports back: the record
// engine/ reads an input into and a job reports through. The window's state holds one;
// tandrix-cli holds its own for its run.
//
// The hand-off to the job's thread: the window thread writes the settings, then starts the
// thread, which takes its copies of them at its start. From then until the thread has
// finished, the thread alone writes the fields it reports through (outputDir, outputName,
// sourceName, attributes, the key's keyLength, dataLength, the container times, failedKeyFile,
// refusedLink and the job results), and the window thread writes none of the state a job reads: a
// second start is refused and an input chosen meanwhile is only held. The window thread reads the
// reported fields once it has seen the thread finish, which the thread announces last. The
// fields a job publishes while others read them are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/key_selection.h"
#include "core/key_source.h"
#include "core/text.h"
#include "platform/types.h"

namespace tandrix {

inline constexpr std::size_t kDescriptionText = 300;
inline constexpr std::size_t kAccountNameText = 64;

struct JobState {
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

    // The key the job is keyed with, set by UseKeySource (a key string until then).
    KeySource key = KeySource::String("");

    // Mode.
    std::uint32_t containerMode = 0;
    std::uint32_t useDescription = 0;
    std::uint32_t saveKeyName = 0;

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
    // The system's error number of the read or write that ended a job with
    // kJobInputUnreadable, kJobNoKey or kJobOutputFailed; 0 when the job failed otherwise or
    // not at all. Written like failedKeyFile.
    std::int32_t jobReason = 0;
    // The link of another account that a job ending with kJobOutputFailed would not write
    // through, and that account's name; empty otherwise. Written like failedKeyFile.
    PathText refusedLink;
    Text<kAccountNameText> refusedLinkOwner;
    std::uint32_t abortRequested = 0;
};

}  // namespace tandrix
