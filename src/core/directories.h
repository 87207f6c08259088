// The program's directories: where it lies and where its per-user data goes.
#pragma once

namespace tandrix {

// The program file's name as installed; the association names it when the running program's
// own name is not known.
inline constexpr const char* kProgramFileName = "tandrix";
// Beside the program, this file moves the per-user data into the application-data folder.
inline constexpr const char* kDataMarkerName = "DefSet.txt";

// Sets programDir and dataDir, each ending with the separator.
void LocateDirectories();

}  // namespace tandrix
