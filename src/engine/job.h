// The job: combines one input with the key stream into one output file.
#pragma once

#include <cstdint>
#include <string>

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

// Runs the job described by App(); results in jobResult, jobProgress and jobElapsed.
// Always answers 0: the outcome is jobResult alone.
int RunJob(JobTitleSink showTitle = nullptr);

// Discards the output of a running job: nothing of it stays, and it cannot take the
// target's place any more. For a job abandoned with the process.
void AbandonJob();

// Names the output (outputName, sourceName, attributes) and answers the main window's title
// for it, which the caller shows.
std::string MakeOutputName();

}  // namespace tandrix
