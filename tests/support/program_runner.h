// Runs a program as a real subprocess, without a shell: to its end, collecting what it writes,
// or started in the background in a process group of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrix::test {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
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

// How StartProgram sets up the child.
struct StartOptions {
    std::string folder;      // the current folder, when not empty
    std::string outputFile;  // receives stdout (made or emptied); /dev/null when empty
    std::string errorFile;   // receives stderr, likewise; when empty, stderr goes with stdout
    int passedFd = -1;       // when not -1, the child gets this descriptor as its fd 3
    pid_t group = 0;         // the process group to join; 0 makes the child a group's leader
};

// A program started by StartProgram. It runs in the process group given in its options (a
// new one by default) and is killed with SIGKILL when the thread that started it ends, so a
// test that dies leaves nothing running. Destruction kills it, and its whole group when it
// leads one, and reaps it.
class StartedProgram {
  public:
    StartedProgram() = default;
    StartedProgram(pid_t pid, std::string outputFile, bool leadsGroup)
        : pid_(pid), outputFile_(std::move(outputFile)), leadsGroup_(leadsGroup) {}
    ~StartedProgram();
    StartedProgram(StartedProgram&& other) noexcept;
    StartedProgram& operator=(StartedProgram&& other) noexcept;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program has not yet ended (a program that ended is reaped here).
    bool Running();
    // Waits up to timeout for the end: the exit status, -1 when a signal ended it, nullopt
    // when it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The status of a program that ended, as WaitForExit answered it.
    std::optional<int> status() const { return status_; }
    // Ends the program (its whole process group when it leads one): SIGTERM, then SIGKILL
    // after grace; reaps the program.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // What it wrote to its output file so far (stdout, and stderr unless that has a file of
    // its own).
    std::string Output() const;

  private:
    pid_t pid_ = -1;
    std::string outputFile_;
    bool leadsGroup_ = false;
    std::optional<int> status_;
    bool reaped_ = false;
};

// Starts program like RunProgram does (the same environment rule) and returns at once.
// Throws when it cannot be started.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<EnvChange>& env = {},
                            const StartOptions& options = {});

// Runs program like StartProgram and waits up to timeout for its end, collecting stdout and
// stderr through files in scratchFolder. A program still running at the deadline is killed
// and answers status -1, with a line saying so at the end of err.
ProgramRun RunProgramFor(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env, std::chrono::milliseconds timeout,
                         const std::string& scratchFolder);

}  // namespace tandrix::test
