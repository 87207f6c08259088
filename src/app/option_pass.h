// The option pass over the command line, which may end the process in a batch run.
#pragma once

#include <string>

namespace tandrix {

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
