// The shell association of container files with the program, written at every opening of
// the main window so that a program moved elsewhere is found at its new place.
#pragma once

#include <string>
#include <string_view>

namespace tandrix {

// Where the running program lies: its folder, ending with the separator, and its file name
// there (empty until it is found, and then the program counts as "tandrix").
struct ProgramPlace {
    std::string_view dir;
    std::string_view name;
};

// The program's command for a file the shell opens: the program's path and "%1", each
// between double quotes.
std::string AssociationCommandText(const ProgramPlace& program);
// The container's document icon: the program's path and ",2" (resource 502).
std::string AssociationIconText(const ProgramPlace& program);

// Writes the eight association values for the program. Reports nothing: a value whose key
// cannot be created or opened is skipped and the next one goes ahead.
// On Linux the values go to the in-memory registry, which writes the XDG desktop files.
void RegisterShellAssociation(const ProgramPlace& program);

}  // namespace tandrix
