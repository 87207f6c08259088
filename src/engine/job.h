// The job: combines one input with the key stream into one output file.
#pragma once

#include <cstdint>
#include <string>

#include "core/job_state.h"
#include "core/key_selection.h"

namespace tandrix {

inline constexpr std::uint32_t kChunkSize = 25'000'000;

// Result codes in jobResult.
inline constexpr std::int32_t kJobOk = 0;
inline constexpr std::int32_t kJobInputUnreadable = 1;
inline constexpr std::int32_t kJobNoKey = 2;
inline constexpr std::int32_t kJobNoMemory = 3;
inline constexpr std::int32_t kJobOutputFailed = 4;

// Shows a job's title ("Processing a.txt") to whoever watches the job; called on the job's
// thread once the output is named.
using JobTitleSink = void (*)(const char* title);

// Runs the job that job and key describe; results in job's jobResult, jobProgress and
// jobElapsed, and in the fields it reports through (core/job_state.h). Always answers 0: the
// outcome is jobResult alone.
int RunJob(JobState& job, KeySelection& key, JobTitleSink showTitle = nullptr);

// Discards the output of a running job: nothing of it stays, and it cannot take the
// target's place any more. For a job abandoned with the process.
void AbandonJob();

// Names the output (outputName, sourceName, attributes) and answers the main window's title
// for it, which the caller shows.
std::string MakeOutputName(JobState& job);

}  // namespace tandrix
