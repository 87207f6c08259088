// The key-use record at the command line: the check before a job keyed with a file.
#pragma once

#include "cli/arguments.h"
#include "cli/run_state.h"

namespace tandrix::cli {

// 0 when the job may run: its key has sealed no other file, or --allow-key-reuse was given.
// Else says so on one line and answers status 2. A damaged record set aside is noted.
int GuardKeyUse(const RunState& run, const Arguments& parsed);

}  // namespace tandrix::cli
