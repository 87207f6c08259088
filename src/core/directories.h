// The program's directories: where it lies and where its per-user data goes.
#pragma once

#include "core/key_selection.h"

namespace tandrix {

// The program file's name as installed; the association names it when the running program's
// own name is not known.
inline constexpr const char* kProgramFileName = "tandrix";
// Beside the program, this file moves the per-user data into the application-data folder.
inline constexpr const char* kDataMarkerName = "DefSet.txt";

// Where the running program lies and where its per-user data goes; the window's state holds
// one, filled at start-up.
struct ProgramDirectories {
    PathText programDir;  // ends with the separator
    // The running program's file name in programDir; empty until LocateDirectories has
    // found it, and then the program counts as "tandrix".
    PathText programName;
    PathText dataDir;  // ends with the separator
};

// Fills where: programDir, programName and dataDir.
void LocateDirectories(ProgramDirectories& where);

}  // namespace tandrix
