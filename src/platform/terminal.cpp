#include "platform/terminal.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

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
bool ReadAll(int fd, SecretString& text) {
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ReadRetrying(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (text.size() < kSecretLimit)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    SecureZeroMemory(buffer, sizeof buffer);
    return ok;
}

// The signals a key prompt meets: those that end the run, and the stop (Ctrl+Z).
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t kPromptSignalCount = sizeof kPromptSignals / sizeof kPromptSignals[0];

// What arrived while a line was read from the terminal: the ending signal, or 0; a stop.
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t stopAsked = 0;
void NoteSignal(int signal) {
    if (signal == SIGTSTP)
        stopAsked = 1;
    else
        endingSignal = signal;
}

// The prompt's own handling of its signals, for as long as it lives. They are blocked except
// while the prompt waits for input, so that the terminal is never left without its echo: one
// that arrives only ends the wait. A signal someone else handles or ignores is left to them.
class PromptSignals {
  public:
    PromptSignals() {
        sigset_t prompt;
        sigemptyset(&prompt);
        for (const int signal : kPromptSignals) sigaddset(&prompt, signal);
        ::sigprocmask(SIG_BLOCK, &prompt, &before_);
        endingSignal = 0;
        stopAsked = 0;
        for (std::size_t i = 0; i < kPromptSignalCount; ++i) {
            if (::sigaction(kPromptSignals[i], nullptr, &previous_[i]) != 0 ||
                (previous_[i].sa_flags & SA_SIGINFO) != 0 || previous_[i].sa_handler != SIG_DFL)
                continue;
            noted_[i] = Handle(kPromptSignals[i], NoteSignal);
        }
    }
    ~PromptSignals() {
        for (std::size_t i = 0; i < kPromptSignalCount; ++i) {
            if (noted_[i])
                ::sigaction(kPromptSignals[i], &previous_[i], nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

    // The signal mask while the prompt waits.
    const sigset_t& Waiting() const { return before_; }

    // Stops the process as a stop does by default (a shell sees it stopped by SIGTSTP) and
    // returns once it is continued.
    void Stop() {
        stopAsked = 0;
        Handle(SIGTSTP, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
        Handle(SIGTSTP, NoteSignal);
    }

  private:
    static bool Handle(int signal, void (*handler)(int)) {
        // Without SA_RESTART: the wait ends at once.
        struct sigaction action {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        return ::sigaction(signal, &action, nullptr) == 0;
    }

    sigset_t before_{};
    struct sigaction previous_[kPromptSignalCount] = {};
    bool noted_[kPromptSignalCount] = {};
};

// Reads standard input, a terminal, up to and with the first line feed, waiting with the
// signal mask waiting. False when an ending signal or a stop ended the wait, or the read
// failed.
bool ReadTerminalLine(const sigset_t& waiting, SecretString& text) {
    for (;;) {
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&ready, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR && endingSignal == 0 && stopAsked == 0)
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

// One line from the terminal with the echo off for each of count prompts, all asked again
// from the first after every stop; false after an ending signal, which then ends the run once
// the echo is back.
bool ReadHiddenLines(const char* const* prompts, std::size_t count, SecretString* texts) {
    termios original{};
    if (::tcgetattr(STDIN_FILENO, &original) != 0)
        return false;
    termios hidden = original;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    hidden.c_lflag |= ICANON;
    bool ok = false;
    int ending = 0;
    {
        PromptSignals signals;
        for (std::size_t at = 0; at < count;) {
            texts[at].Wipe();
            std::fputs(prompts[at], stderr);
            std::fflush(stderr);
            // TCSAFLUSH drops what was typed before the echo went off: after a stop, that is
            // what was typed at the shell or before it.
            if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) != 0) {
                ok = false;
                break;
            }
            ok = ReadTerminalLine(signals.Waiting(), texts[at]);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
            std::fputs("\n", stderr);
            std::fflush(stderr);
            if (endingSignal != 0 || (!ok && stopAsked == 0))
                break;
            if (stopAsked == 0) {
                ++at;
                continue;
            }
            for (std::size_t i = 0; i <= at; ++i) texts[i].Wipe();
            at = 0;
            signals.Stop();
        }
        ending = endingSignal;
    }
    if (ending != 0) {
        for (std::size_t i = 0; i < count; ++i) texts[i].Wipe();
        ::raise(ending);
        return false;
    }
    return ok;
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

namespace {

void DropTrailingLineFeed(SecretString& text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
}

}  // namespace

bool ReadSecretFromStandardInput(const char* prompt, SecretString& text) {
    text.Wipe();
    const bool ok = StandardInputIsTerminal() ? ReadHiddenLines(&prompt, 1, &text)
                                              : ReadAll(STDIN_FILENO, text);
    if (ok)
        DropTrailingLineFeed(text);
    return ok;
}

bool ReadConfirmedSecretFromStandardInput(const char* prompt, const char* again, SecretString& text,
                                          bool& matched) {
    matched = true;
    if (!StandardInputIsTerminal())
        return ReadSecretFromStandardInput(prompt, text);
    const char* const prompts[] = {prompt, again};
    SecretString texts[2];
    if (!ReadHiddenLines(prompts, 2, texts))
        return false;
    DropTrailingLineFeed(texts[0]);
    DropTrailingLineFeed(texts[1]);
    matched = texts[0] == texts[1];
    text.Wipe();
    text.append(texts[0]);
    texts[0].Wipe();
    texts[1].Wipe();
    return true;
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool ConfirmOnTerminal(const char* question) {
    if (!StandardInputIsTerminal())
        return false;
    std::fprintf(stderr, "%s [y/N] ", question);
    std::fflush(stderr);
    std::string answer;
    for (char c = 0; ReadRetrying(STDIN_FILENO, &c, 1) == 1 && c != '\n';)
        if (answer.size() < 16)
            answer.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return answer == "y" || answer == "yes";
}

}  // namespace platform
