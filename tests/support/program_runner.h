// Runs a program as a real subprocess, without a shell, and collects what it writes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrix::test {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended the program, or 0
    std::string out;
    std::string err;
};

// An environment change for the child: a value, or nullopt to remove the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Starts program (looked up in PATH when it names no folder) with args (argv[0] is the
// program itself), the current environment less every variable that would let a window
// open, plus the changes; in folder when it is not empty. Waits for the end and answers
// status, stdout and stderr. Throws when the program cannot be started.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env = {}, const std::string& folder = "");

// A program started as RunProgram starts it, not waited for yet.
struct StartedProgram {
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
};
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<EnvChange>& env = {}, const std::string& folder = "");
// Collects what the program writes until it ends, and how it ended.
ProgramRun WaitForProgram(StartedProgram& started);

}  // namespace tandrix::test
