// The process's exit statuses, one table for the batch run, the window and the command line
// (docs/exit-status.md). 1 to 4 are the job's own result codes.
#pragma once

namespace tandrix {

inline constexpr int kExitSuccess = 0;
// The input cannot be read or was refused.
inline constexpr int kExitInputRefused = 1;
// No usable key: none given, empty, changed since it was measured, or it cannot be opened.
inline constexpr int kExitNoKey = 2;
inline constexpr int kExitNoMemory = 3;
// The output cannot be written, or an overwrite was refused.
inline constexpr int kExitOutputFailed = 4;
// No window can be shown, or a usage error.
inline constexpr int kExitNoWindow = 5;

}  // namespace tandrix
