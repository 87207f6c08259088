// The shell association of container files with the program, written at every opening of
// the main window so that a program moved elsewhere is found at its new place.
#pragma once

#include <string>

namespace tandrix {

// The program's command for a file the shell opens: the program's path and "%1", each
// between double quotes.
std::string AssociationCommandText();
// The container's document icon: the program's path and ",2" (resource 502).
std::string AssociationIconText();

// Writes the eight association values from programDir. Reports nothing: a value whose key
// cannot be created or opened is skipped and the next one goes ahead.
// On Linux the values go to the in-memory registry, which writes the XDG desktop files.
void RegisterShellAssociation();

}  // namespace tandrix
