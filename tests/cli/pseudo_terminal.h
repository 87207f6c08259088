// A pseudo-terminal, whose other end a program takes as its standard input or output.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tandrix::test {

class Terminal {
  public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        path_ = ptsname(master_);
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        for (const int fd : {slave_, master_})
            if (fd >= 0)
                close(fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Open() const { return slave_ >= 0; }
    int master() const { return master_; }
    const std::string& path() const { return path_; }
    bool Echoing() const {
        termios t{};
        return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }
    // Types text as a user at the keyboard would.
    bool Type(const std::string& text) const {
        return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // What the terminal has shown since this was last asked.
    std::string Shown() const {
        fcntl(master_, F_SETFL, O_NONBLOCK);
        std::string shown;
        char buffer[256];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        return shown;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace tandrix::test
