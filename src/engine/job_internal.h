// The job's parts below RunJob: its copy of the settings, and sizes that tests make small.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "core/key_source.h"
#include "engine/job.h"
#include "engine/key_stream.h"
#include "platform/file_identity.h"
#include "platform/types.h"

namespace tandrix {

// What a job takes from its state when it starts. It works on these copies only, so a change
// the window makes while it runs does not reach it.
struct JobSettings {
    PathText inputPath;
    PathText outputDir;
    // The key, as one value: whether the job reads a file, and the file's path or the string.
    KeySource key;
    PathText sourceName;
    Text<kDescriptionText> description;
    std::uint32_t useDescription = 0;
    std::uint32_t saveKeyName = 0;
    std::uint32_t keyReady = 0;
    std::uint32_t keyLength = 0;
    // The key file as it was measured: the file the job opens must still be this one.
    platform::FileIdentity keyIdentity;
    std::uint32_t encrypting = 1;
    std::uint32_t containerMode = 0;
    std::uint32_t headerLength = 0;
    platform::FILETIME createdTime;
    platform::FILETIME accessedTime;
    platform::FILETIME writtenTime;
};

JobSettings CaptureJobSettings(const JobState& job, const KeySelection& key);

struct JobTuning {
    std::uint32_t chunkSize = kChunkSize;
    std::uint32_t pieceSize = kDefaultPieceSize;
    // Called after each progress store, on the job's thread; for tests.
    void (*onProgress)(std::int32_t value) = nullptr;
    JobTitleSink showTitle = nullptr;
    // Whether a job keyed with a file enters its use in the key-use record, and the record's
    // folder (null: the user's, KeyUseFolder()).
    bool recordKeyUse = true;
    const char* keyUseFolder = nullptr;
};

// RunJob on given settings and sizes, reporting into job and key.
void RunJobWith(const JobSettings& settings, const JobTuning& tuning, JobState& job,
                KeySelection& key);

// The naming rule of MakeOutputName on given values, with the window title it gives into
// title. False when the output name does not fit its text.
bool NameOutput(std::uint32_t encrypting, std::uint32_t containerMode, std::string_view inputPath,
                PathText& sourceName, std::uint32_t& attributes, PathText& outputName,
                std::string& title);

}  // namespace tandrix
