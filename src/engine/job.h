// The job: combines one input with the key stream into one output file.
#pragma once

#include <cstdint>

namespace tandrix {

inline constexpr std::uint32_t kChunkSize = 25'000'000;

// Result codes in jobResult.
inline constexpr std::int32_t kJobOk = 0;
inline constexpr std::int32_t kJobInputUnreadable = 1;
inline constexpr std::int32_t kJobNoKey = 2;
inline constexpr std::int32_t kJobNoMemory = 3;
inline constexpr std::int32_t kJobOutputFailed = 4;

// Runs the job described by App(); results in jobResult, jobProgress and jobElapsed.
int RunJob();

// Discards the output of a running job: nothing of it stays, and it cannot take the
// target's place any more. For a job abandoned with the process.
void AbandonJob();

// Names the output (outputName, sourceName, attributes) and sets the main window's title.
void MakeOutputName();

}  // namespace tandrix
