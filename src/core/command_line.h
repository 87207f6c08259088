// The command line: the tokenizer every reader of arguments uses, and the option pass that
// may end the process in a batch run.
#pragma once

#include <string>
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

// Argument n of the process (0 is the program as started) into out: argv[n] exactly as it
// was given, since a file name may hold quotes, tabs and blanks. Never answers 3.
int GetArgument(int n, PathText& out);
// The tokenizer over a command-line text, with the quote and blank rules of a command line
// that arrives as one text.
int GetArgumentOf(std::string_view commandLine, int n, PathText& out);

// Applies the options "/i=", "/o=", "/s=" and "/f=" in their order. When they name an input
// that loaded and a key, runs the batch job and ends the process with its result; when they
// name a batch run that cannot be done, ends the process with its exit status and one line
// on stderr saying why; otherwise returns and the main window is to open.
void ApplyCommandLine();

// What the option pass leaves to do.
struct OptionPass {
    enum class Next { kOpenWindow, kRunBatch, kRefuse };
    Next next = Next::kOpenWindow;
    // For a refused run: the exit status, and the line for stderr (empty when a prompt has
    // said it already).
    int status = 0;
    std::string reason;
};

// The option pass alone.
OptionPass ApplyOptions();

// Whether the program was asked for its usage ("--help" as the one first argument), and the
// usage with the table of exit statuses.
bool HelpAsked();
std::string UsageText();
// Runs the batch job in this thread; answers the exit status (jobResult, 0 on success) after
// writing the completion report of a failure as one line on stderr.
int RunBatchJob();

}  // namespace tandrix
