// The option pass over the command line, which may end the process in a batch run.
#pragma once

#include <optional>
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

// What to print when the one argument asks about the program: the usage for "--help" or "-h",
// the name and version for "--version". Along with other arguments they are ordinary ones.
std::optional<std::string> InformationAsked();
// The usage: the options, the table of exit statuses and where files go.
std::string UsageText();
// Runs the batch job in this thread; answers the exit status (jobResult, 0 on success) after
// writing the completion report of a failure as one line on stderr.
int RunBatchJob();

}  // namespace tandrix
