#include "platform/terminal.h"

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

// Reads fd to its end, or up to and with the first line feed when oneLine is set.
bool ReadAll(int fd, bool oneLine, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, oneLine ? 1 : sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (text.size() < kSecretLimit)
            text.append(buffer, static_cast<std::size_t>(got));
        if (oneLine && buffer[0] == '\n')
            return true;
    }
}

}  // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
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
        // A signal between the two changes would leave the terminal without its echo, so the
        // ending signals wait until it is back.
        sigset_t ending;
        sigset_t before;
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&ending, signal);
        ::sigprocmask(SIG_BLOCK, &ending, &before);
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0) {
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            ok = ReadAll(STDIN_FILENO, true, text);
            ::sigprocmask(SIG_BLOCK, &ending, nullptr);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
            std::fputs("\n", stderr);
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    } else {
        ok = ReadAll(STDIN_FILENO, false, text);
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
