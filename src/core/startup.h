// The program's start: its instance, its directories, the command line, then the window.
#pragma once

namespace tandrix {

// The program file that LocateDirectories looks for beside the running executable.
inline constexpr const char* kProgramFileName = "tandrix";
// Beside the program, this file moves the per-user data into the application-data folder.
inline constexpr const char* kDataMarkerName = "DefSet.txt";

// Sets programDir and dataDir, each ending with the separator.
void LocateDirectories();

// The whole start-up sequence; ends the process with the batch job's or the window's status.
[[noreturn]] void StartProgram();

}  // namespace tandrix
