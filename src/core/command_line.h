// The command line: the tokenizer every reader of arguments uses, and the option pass that
// may end the process in a batch run.
#pragma once

#include <string_view>

#include "core/app_state.h"

namespace tandrix {

// GetArgument status codes.
inline constexpr int kArgumentPresent = 1;    // exists and is not empty
inline constexpr int kArgumentMissing = 2;    // no argument with this number; out is empty
inline constexpr int kArgumentOddQuotes = 3;  // odd number of double quotes; out untouched
inline constexpr int kArgumentEmpty = 4;      // exists but is empty; out is empty
// The argument does not fit the 600-byte text; out is empty. It is refused rather than cut,
// since a cut path names another file. Every caller treats it like any status but 1.
inline constexpr int kArgumentTooLong = 5;

// Argument n of the process's command line (0 is the program as started) into out.
int GetArgument(int n, PathText& out);
// The same over a given command line, so the rules can be checked on any text.
int GetArgumentOf(std::string_view commandLine, int n, PathText& out);

// Applies the options "/i=", "/o=", "/s=" and "/f=" in their order. When they name an input
// that loaded and a key, runs the batch job and ends the process with its result; otherwise
// returns and the main window is to open.
void ApplyCommandLine();

// The option pass alone: answers whether a batch run is due.
bool ApplyOptions();
// Runs the batch job in this thread; answers the exit status (jobResult, 0 on success) after
// writing the completion report of a failure as one line on stderr.
int RunBatchJob();

}  // namespace tandrix
