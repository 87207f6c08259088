// Runs a program as a real subprocess, without a shell: to its end, collecting what it writes,
// or in the background, owned by the test and ended with it.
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
    int signal = 0;   // the signal that ended the program, or 0
    std::string out;
    std::string err;
};

// An environment change for the child: a value, or nullopt to remove the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Starts program (looked up in PATH when it names no folder) with args (argv[0] is the
// program itself), the current environment less every variable that would let a window
// open, plus the changes; in folder when it is not empty. Waits for the end and answers
// status, stdout and stderr. Throws when the program cannot be started. Every program these
// functions start meets SIGINT, SIGTERM, SIGHUP and SIGPIPE with their default action and
// none blocked, whatever the test runner set up for itself.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env = {}, const std::string& folder = "");

// RunProgram with input on the program's standard input, which then ends.
ProgramRun RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, const std::vector<EnvChange>& env = {},
                               const std::string& folder = "");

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

// How StartBackground sets up the child.
struct BackgroundOptions {
    std::string folder;      // the current folder, when not empty
    std::string inputFile;   // read as stdin when not empty; /dev/null otherwise
    std::string outputFile;  // receives stdout (made or emptied); /dev/null when empty
    std::string errorFile;   // receives stderr, likewise; when empty, stderr goes with stdout
    int passedFd = -1;       // when not -1, the child gets this descriptor as its fd 3
    pid_t group = 0;         // the process group to join; 0 makes the child a group's leader
};

// A program started by StartBackground, owned by the test. It runs in the process group its
// options name (a new one by default) and is killed with SIGKILL when the thread that started
// it ends, so a test that dies leaves nothing running. Destruction kills it, and its whole
// group when it leads one, and reaps it.
class BackgroundProgram {
  public:
    BackgroundProgram() = default;
    BackgroundProgram(pid_t pid, std::string outputFile, bool leadsGroup)
        : pid_(pid), outputFile_(std::move(outputFile)), leadsGroup_(leadsGroup) {}
    ~BackgroundProgram();
    BackgroundProgram(BackgroundProgram&& other) noexcept;
    BackgroundProgram& operator=(BackgroundProgram&& other) noexcept;
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program has not yet ended (a program that ended is reaped here).
    bool Running();
    // Waits up to timeout for the end: the exit status, -1 when a signal ended it, nullopt
    // when it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The signal that ended the program, or 0.
    int signal() const { return signal_; }
    // Ends the program (its whole process group when it leads one): SIGTERM, then SIGKILL
    // after grace; reaps the program.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // What it wrote to its output file so far (stdout, and stderr unless that has a file of
    // its own).
    std::string Output() const;

  private:
    void Reaped(int wstatus);

    pid_t pid_ = -1;
    std::string outputFile_;
    bool leadsGroup_ = false;
    std::optional<int> status_;
    int signal_ = 0;
    bool reaped_ = false;
};

// Starts program like StartProgram does (the same environment rule) and returns at once.
// Throws when it cannot be started.
BackgroundProgram StartBackground(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<EnvChange>& env = {},
                                  const BackgroundOptions& options = {});

// Runs program in the background and waits up to timeout for its end, collecting stdout and
// stderr through files in scratchFolder. A program still running at the deadline is killed
// and answers status -1, with a line saying so at the end of err.
ProgramRun RunProgramFor(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env, std::chrono::milliseconds timeout,
                         const std::string& scratchFolder);

}  // namespace tandrix::test
