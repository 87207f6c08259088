// A failed system call's reason: its error number, and the words users read for it
// ("Permission denied"). Success is the number 0.
#pragma once

#include <string>

namespace platform {

struct SystemError {
    int number = 0;

    // The calling thread's last error (errno).
    static SystemError Last();
    // A failure the platform layer decides itself: errno says it too, as after a failed system
    // call, for the callers that still read errno.
    static SystemError Set(int number);

    bool ok() const { return number == 0; }
    bool failed() const { return number != 0; }
    explicit operator bool() const { return failed(); }
    // The system's text for the number; empty for success.
    std::string Reason() const;
    bool IsNoSpace() const;

    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// A value, or the reason there is none.
template <class T>
struct Result {
    T value{};
    SystemError error;

    bool ok() const { return !error.failed(); }
};

}  // namespace platform
