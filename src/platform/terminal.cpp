#include "platform/terminal.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// A key string longer than this is cut anyway; what follows is read and dropped, so that a
// large file piped in neither fills the memory nor meets a closed pipe.
constexpr std::size_t kSecretLimit = 1 << 20;

// read, again when a signal interrupted it.
ssize_t ReadRetrying(int fd, void* buffer, std::size_t count) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Reads fd to its end.
bool ReadAll(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ReadRetrying(fd, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (text.size() < kSecretLimit)
            text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The ending signal that arrived while a line was read from the terminal, or 0.
volatile sig_atomic_t endingSignal = 0;
void NoteEndingSignal(int signal) {
    endingSignal = signal;
}

// Reads standard input, a terminal, up to and with the first line feed. The ending signals
// are blocked except while it waits for input, so that one that arrives ends the wait at
// once and is then told by endingSignal; false then, or when the read fails.
bool ReadTerminalLine(const sigset_t& waiting, std::string& text) {
    for (;;) {
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&ready, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR && endingSignal == 0)
                continue;
            return false;
        }
        char c = 0;
        const ssize_t got = ReadRetrying(STDIN_FILENO, &c, 1);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (text.size() < kSecretLimit)
            text += c;
        if (c == '\n')
            return true;
    }
}

}  // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool ReadSecretFromStandardInput(const char* prompt, std::string& text) {
    text.clear();
    bool ok = false;
    if (StandardInputIsTerminal()) {
        termios original{};
        if (::tcgetattr(STDIN_FILENO, &original) != 0)
            return false;
        termios hidden = original;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        hidden.c_lflag |= ICANON;
        // The terminal is never left without its echo: the ending signals are blocked while
        // it is changed, and while the line is read they only end the wait; the run then
        // ends by the signal once the echo is back. A stop waits until then too.
        sigset_t ending;
        sigset_t before;
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&ending, signal);
        ::sigprocmask(SIG_BLOCK, &ending, &before);
        constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
        struct sigaction previous[3] = {};
        bool noted[3] = {};
        endingSignal = 0;
        for (int i = 0; i < 3; ++i) {
            // A signal someone else handles or ignores is left to them.
            if (::sigaction(kEnding[i], nullptr, &previous[i]) != 0 ||
                (previous[i].sa_flags & SA_SIGINFO) != 0 || previous[i].sa_handler != SIG_DFL)
                continue;
            struct sigaction note {};
            note.sa_handler = NoteEndingSignal;
            sigfillset(&note.sa_mask);
            noted[i] = ::sigaction(kEnding[i], &note, nullptr) == 0;
        }
        sigset_t waiting = before;
        sigaddset(&waiting, SIGTSTP);
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0) {
            ok = ReadTerminalLine(waiting, text);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
            std::fputs("\n", stderr);
            std::fflush(stderr);
        }
        for (int i = 0; i < 3; ++i) {
            if (noted[i])
                ::sigaction(kEnding[i], &previous[i], nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (endingSignal != 0) {
            text.clear();
            ::raise(endingSignal);
            return false;
        }
    } else {
        ok = ReadAll(STDIN_FILENO, text);
    }
    if (ok && !text.empty() && text.back() == '\n')
        text.pop_back();
    return ok;
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace platform
