// The program as if installed in a test's folder, for tests that open its main window.
#pragma once

#include <string>

namespace tandrix::test {

// Makes root/program (created) the program's folder and data folder in the application
// state, sets the module handle the way start-up does, and leaves drive C the only drive.
void UseInstalledProgram(const std::string& root);

}  // namespace tandrix::test
