// The program's start: its instance, its directories, the command line, then the window.
#pragma once

namespace tandrix {

// The whole start-up sequence; ends the process with the batch job's or the window's status.
[[noreturn]] void StartProgram();

}  // namespace tandrix
