// The text reported when a job ends, from its result code and its duration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/job_state.h"
#include "platform/link_trust.h"

namespace tandrix {

// jobResult 0 to 4; elapsed in hundredths of a second; inputPath for a read error and the
// output's name alone for a write error; failedKeyFile (JobState::failedKeyFile) for a key
// file that changed since it was measured; refusedLink for a write refused since its path
// leads through a link of another account.
std::string CompletionReport(std::int32_t jobResult, std::uint32_t elapsedHundredths,
                             std::string_view inputPath, std::string_view outputName,
                             std::string_view failedKeyFile = {},
                             const platform::RefusedLink& refusedLink = {});

// The report of the job that ended last, from what it left in job.
std::string LastJobReport(const JobState& job);

}  // namespace tandrix
