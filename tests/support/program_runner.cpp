/*
 * Starts child programs with a controlled environment, descriptors and process group, and collects
 * how they end. Every start goes through Spawn, which prepares all memory before the fork and
 * learns over a pipe whether execve worked, so a program that cannot start becomes an exception in
 * the caller. Foreground runs drain stdout and stderr through pipes and then reap the child.
 * Background runs write to files instead, and a BackgroundProgram object owns the process until
 * Stop or its destructor kills and reaps it. RunProgramFor builds on the background path to add a
 * timeout.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace tandrix::test {

namespace {

bool IsWindowVariable(std::string_view entry) {
    // The "=" is part of each prefix, so a longer variable name that merely begins with DISPLAY is
    // kept.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
        if (entry.starts_with(name))
            return true;
    }
    return false;
}

std::vector<std::string> ChildEnvironment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Window variables are dropped from the inherited environment only; a change that names
        // one still sets it below.
        if (IsWindowVariable(entry))
            continue;
        bool changed = false;
        for (const auto& [name, value] : changes) {
            if (entry.starts_with(name + "="))
                changed = true;
        }
        if (!changed)
            entries.emplace_back(entry);
    }
    // A change without a value just removes the variable. HOME with "/x" replaces the inherited
    // HOME, and HOME without a value leaves the child none.
    for (const auto& [name, value] : changes) {
        if (value)
            entries.push_back(name + "=" + *value);
    }
    return entries;
}

// The pointers refer to the strings' own buffers, so texts must outlive them and stay unchanged
// until execve. The closing null marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The program's path as PATH finds it, looked up before the fork: the child may only make
// async-signal-safe calls, and a PATH search is none.
std::string Locate(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH means the current folder, so "/usr/bin::/bin" also tries
        // "./program".
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // Nothing was found, so execve gets the bare name and Spawn throws if that cannot be run
    // either.
    return program;
}

// How the child's descriptors and process group are set up; -1 descriptors read from or
// write to /dev/null.
struct ChildSetup {
    int in = -1;
    int out = -1;
    int err = -1;
    int passed = -1;   // becomes fd 3
    pid_t group = -1;  // -1 stays in the parent's group, 0 leads a new one
    bool dieWithParent = false;
    // Borrowed, not copied: the string behind it must live until Spawn returns. Null keeps the
    // parent's folder.
    const char* folder = nullptr;
};

[[noreturn]] void FailChild(int reportFd) {
    // errno is saved before another call can change it. An int is far below the pipe's atomic
    // write size, so the parent gets it whole.
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    // _exit skips exit handlers and the flushing of stdio buffers, which here are copies of the
    // parent's.
    _exit(127);
}

// Forks and executes program; throws when it cannot be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<EnvChange>& env, const ChildSetup& setup) {
    const std::string path = Locate(program);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The argument and environment arrays are built before the fork, because allocating in the
    // child could wait forever on a lock that another thread held at that moment.
    std::vector<std::string> envp = ChildEnvironment(env);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);

    int report[2];
    // Close-on-exec makes this pipe tell the outcome: a successful execve closes it and the parent
    // reads 0 bytes, while a failure sends errno first, for instance ENOENT.
    if (pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (setup.group >= 0 && setpgid(0, setup.group) != 0)
            FailChild(report[1]);
        // The ending signals get their default action and none is blocked, whatever the test
        // runner set up for itself.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(signal, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (setup.dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent ended before prctl took effect, no death signal would come, so the
            // child checks for it and leaves. Linux ties that signal to the thread that forked, so
            // that thread should outlast the program.
            if (getppid() != parent)
                _exit(127);
        }
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int targets[3] = {setup.in, setup.out, setup.err};
        for (int fd = 0; fd < 3; ++fd) {
            // The copy made by dup2 does not inherit close-on-exec, so it survives execve while
            // the original is closed there.
            if (dup2(targets[fd] >= 0 ? targets[fd] : null, fd) < 0)
                FailChild(report[1]);
        }
        if (setup.passed >= 0) {
            // dup2(3, 3) would do nothing and leave close-on-exec set, so a descriptor already
            // numbered 3 has its flag cleared instead.
            if (setup.passed == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(setup.passed, 3) < 0)
                FailChild(report[1]);
        }
        // The folder changes before execve, so a relative program path containing a slash is
        // resolved from the new folder, not from the caller's.
        if (setup.folder != nullptr && chdir(setup.folder) != 0)
            FailChild(report[1]);
        execve(path.c_str(), argvPointers.data(), envPointers.data());
        FailChild(report[1]);
    }
    // While the parent held this end open, the read below would never see the end of the pipe
    // after a successful start.
    close(report[1]);
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) {
        // The child that failed to start is reaped before the throw, so it does not remain as a
        // zombie.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
    return pid;
}

int StatusOf(int wstatus) {
    // Exit code 3 gives 3 and death by a signal gives -1. No exit code can be -1, since they run
    // from 0 to 255.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

namespace {

// StartProgram with the child's standard input read from inputFd (-1: /dev/null).
StartedProgram StartWithInput(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<EnvChange>& env, const std::string& folder,
                              int inputFd) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ChildSetup setup;
    // inputFd stays the caller's to close, on success and on failure alike.
    setup.in = inputFd;
    setup.out = outPipe[1];
    setup.err = errPipe[1];
    setup.folder = folder.empty() ? nullptr : folder.c_str();
    pid_t pid = -1;
    try {
        pid = Spawn(program, args, env, setup);
    } catch (...) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        throw;
    }
    // Only the child may hold the write ends now; a copy left open here would keep WaitForProgram
    // from ever seeing the end of the output. The read ends pass to the caller.
    close(outPipe[1]);
    close(errPipe[1]);
    return StartedProgram{pid, outPipe[0], errPipe[0]};
}

}  // namespace

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<EnvChange>& env, const std::string& folder) {
    return StartWithInput(program, args, env, folder, -1);
}

ProgramRun WaitForProgram(StartedProgram& started) {
    ProgramRun run;
    // Both pipes are watched together. Draining one to its end first could stall for good, with
    // the child blocked on the other, full one.
    pollfd fds[2] = {{started.outFd, POLLIN, 0}, {started.errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    // The loop ends when both pipes are closed, not when the program exits, so a grandchild that
    // inherited them prolongs the wait. There is no timeout.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up without data included, because only the read
            // shows whether output is left. poll ignores an entry whose descriptor is -1.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(started.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    run.status = StatusOf(wstatus);
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // The descriptors are closed and the process is reaped, so the caller's copy of those numbers
    // is cleared to keep them from being used again.
    started = StartedProgram{};
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env, const std::string& folder) {
    StartedProgram started = StartProgram(program, args, env, folder);
    return WaitForProgram(started);
}

ProgramRun RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, const std::vector<EnvChange>& env,
                               const std::string& folder) {
    int inPipe[2];
    // Close-on-exec matters for the write end: a child that inherited it would keep its own input
    // open and never read its end.
    if (pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    StartedProgram started;
    try {
        started = StartWithInput(program, args, env, folder, inPipe[0]);
    } catch (...) {
        close(inPipe[0]);
        close(inPipe[1]);
        throw;
    }
    // With this copy closed the child holds the reading side, so writes fail once it stops reading
    // instead of blocking forever.
    close(inPipe[0]);
    // Written beside the wait, so that an input larger than the pipe cannot stall both sides;
    // a program that stops reading early makes the writes fail, which is fine.
    std::thread writer([fd = inPipe[1], &input] {
        // Blocked in this thread alone: a write to a closed pipe then fails with EPIPE, and
        // the pending signal goes with the thread.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // A write may take only part of what is offered, so the next one continues after the
            // bytes already accepted.
            done += static_cast<std::size_t>(n);
        }
        // Closing is what tells the program that its input has ended; it happens after an early
        // break too.
        close(fd);
    });
    ProgramRun run = WaitForProgram(started);
    // The thread refers to input by reference and must finish before this call returns.
    writer.join();
    return run;
}

BackgroundProgram StartBackground(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<EnvChange>& env,
                                  const BackgroundOptions& options) {
    // Collects the descriptors opened here, so that each way out closes them. The child works on
    // its own copies.
    std::vector<int> opened;
    auto openOutput = [&opened](const std::string& path) {
        if (path.empty())
            return -1;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            for (int other : opened) close(other);
            throw std::runtime_error("cannot write " + path);
        }
        opened.push_back(fd);
        return fd;
    };
    ChildSetup setup;
    if (!options.inputFile.empty()) {
        setup.in = open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (setup.in < 0)
            throw std::runtime_error("cannot read " + options.inputFile);
        opened.push_back(setup.in);
    }
    setup.out = openOutput(options.outputFile);
    // Without an error file both streams share one descriptor and so one file offset: their output
    // interleaves rather than overwriting. If there is no output file either, both go to
    // /dev/null.
    setup.err = options.errorFile.empty() ? setup.out : openOutput(options.errorFile);
    // Not added to opened: the passed descriptor remains the caller's.
    setup.passed = options.passedFd;
    setup.group = options.group;
    setup.dieWithParent = true;
    setup.folder = options.folder.empty() ? nullptr : options.folder.c_str();
    pid_t pid = -1;
    try {
        pid = Spawn(program, args, env, setup);
    } catch (...) {
        for (int fd : opened) close(fd);
        throw;
    }
    for (int fd : opened) close(fd);
    // The child joins its group itself; doing it here too closes the window in which a kill
    // of the group would miss it.
    setpgid(pid, options.group == 0 ? pid : options.group);
    return BackgroundProgram(pid, options.outputFile, options.group == 0);
}

BackgroundProgram::~BackgroundProgram() {
    Stop(std::chrono::milliseconds(0));
}

BackgroundProgram::BackgroundProgram(BackgroundProgram&& other) noexcept
    : pid_(other.pid_),
      outputFile_(std::move(other.outputFile_)),
      leadsGroup_(other.leadsGroup_),
      status_(other.status_),
      signal_(other.signal_),
      reaped_(other.reaped_) {
    // A pid of -1 turns the moved-from object's Stop, and so its destructor, into a no-op; the
    // process has one owner.
    other.pid_ = -1;
}

BackgroundProgram& BackgroundProgram::operator=(BackgroundProgram&& other) noexcept {
    if (this != &other) {
        // The program held so far is killed and reaped before its pid is overwritten, since
        // nothing else would know it.
        Stop(std::chrono::milliseconds(0));
        pid_ = other.pid_;
        outputFile_ = std::move(other.outputFile_);
        leadsGroup_ = other.leadsGroup_;
        status_ = other.status_;
        signal_ = other.signal_;
        reaped_ = other.reaped_;
        other.pid_ = -1;
    }
    return *this;
}

bool BackgroundProgram::Running() {
    // Once reaped, the pid may be given to an unrelated process, so it must not be waited for
    // again.
    if (pid_ < 0 || reaped_)
        return false;
    int wstatus = 0;
    pid_t got;
    while ((got = waitpid(pid_, &wstatus, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return true;
    // This check also reaps: an ended child hands over its status here. If waitpid fails, the
    // child is marked as gone and the stored status and signal stay as they were.
    if (got == pid_)
        Reaped(wstatus);
    else
        reaped_ = true;
    return false;
}

// Polls every 10 ms and checks at least once, so a timeout of 0 asks only whether the program has
// ended already. nullopt means it is still running; -1 means that a signal ended it.
std::optional<int> BackgroundProgram::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void BackgroundProgram::Stop(std::chrono::milliseconds grace) {
    if (pid_ < 0)
        return;
    // A group outlives its leader when the leader started children of its own, so it is
    // signalled even after the leader itself has ended.
    const pid_t target = leadsGroup_ ? -pid_ : pid_;
    // A grace of 500 ms sends SIGTERM and waits up to 500 ms before SIGKILL; a grace of 0 goes
    // straight to SIGKILL.
    if (grace.count() > 0 && Running()) {
        kill(target, SIGTERM);
        WaitForExit(grace);
    }
    if (leadsGroup_ || Running())
        kill(target, SIGKILL);
    // Running or WaitForExit may have reaped the child above, and a second waitpid would lose its
    // status. The status and signal stay readable after pid_ is cleared.
    if (!reaped_) {
        int wstatus = 0;
        while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        Reaped(wstatus);
    }
    pid_ = -1;
}

void BackgroundProgram::Reaped(int wstatus) {
    reaped_ = true;
    status_ = StatusOf(wstatus);
    signal_ = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
}

std::string BackgroundProgram::Output() const {
    if (outputFile_.empty())
        return "";
    // Read afresh on each call, so a program still running shows what it has written so far.
    return ReadBytes(outputFile_);
}

ProgramRun RunProgramFor(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env, std::chrono::milliseconds timeout,
                         const std::string& scratchFolder) {
    static std::atomic<unsigned> runs{0};
    // The pid separates test processes that share the folder, and the counter separates runs
    // within one, threads included: run-4242-0.out, then run-4242-1.out. The folder must exist, as
    // opening a file does not create it.
    const std::string stem = scratchFolder + "/run-" + std::to_string(getpid()) + "-" +
                             std::to_string(runs.fetch_add(1));
    BackgroundOptions options;
    options.outputFile = stem + ".out";
    options.errorFile = stem + ".err";
    BackgroundProgram started = StartBackground(program, args, env, options);
    const std::optional<int> status = started.WaitForExit(timeout);
    // After a timeout this kills the program before its files are read and removed.
    started.Stop(std::chrono::milliseconds(0));
    ProgramRun run;
    run.status = status.value_or(-1);
    // On a timeout the signal stays 0, so the SIGKILL sent by Stop is not mistaken for a crash of
    // the program's own; the line added to err tells the two apart.
    run.signal = status ? started.signal() : 0;
    run.out = ReadBytes(options.outputFile);
    run.err = ReadBytes(options.errorFile);
    if (!status)
        run.err += program + " did not end within " + std::to_string(timeout.count()) + " ms\n";
    std::remove(options.outputFile.c_str());
    std::remove(options.errorFile.c_str());
    return run;
}

}  // namespace tandrix::test
