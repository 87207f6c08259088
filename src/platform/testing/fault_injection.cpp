/*
 * Holds the failures a test has armed in one process-wide record and answers, call by call,
 * whether the operation at hand is to fail. The arming functions write into that record;
 * ShouldFail, FileCall, AllowedWriteBytes, LookFault and NewFileFault consult it, all under one
 * mutex. Numbered failures are armed relative to the calls counted so far and fire once, while
 * path failures and the write limit last until they are set anew or Reset runs.
 */
#include "platform/fault_injection.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fault_injection_internal.h"

namespace platform::faults {
namespace {

// Must stay above the largest Operation value: the arrays below are indexed by it without a bounds
// check.
constexpr std::size_t kOperations = 6;

struct State {
    std::mutex mutex;
    std::array<std::uint64_t, kOperations> calls{};
    // 0 = not armed; otherwise the call number (counted in calls) that fails.
    std::array<std::uint64_t, kOperations> failAt{};
    bool writeLimitArmed = false;
    // Counts only while writeLimitArmed is set, since 0 is a real limit here: no further byte may
    // be written.
    std::uint64_t writeBytesLeft = 0;
    std::uint64_t fileCalls = 0;
    // 0 = not armed; otherwise the file call (counted in fileCalls) that ends the process.
    std::uint64_t endAt = 0;
    // 0 = not armed; otherwise the file call that fails, with failError.
    std::uint64_t failCallAt = 0;
    int failError = 0;
    std::string lookPrefix;
    int lookError = 0;
    std::string newFilePath;
    int newFileError = 0;
};

State& TheState() {
    static State state;
    return state;
}

std::size_t Index(Operation op) {
    return static_cast<std::size_t>(op);
}

}  // namespace

void FailNth(Operation op, int n) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // With 3 calls counted, n = 2 stores 5, so the second call from now fails; n of 0 or less
    // disarms.
    s.failAt[Index(op)] = n > 0 ? s.calls[Index(op)] + static_cast<std::uint64_t>(n) : 0;
}

void FailWriteAfterBytes(std::uint64_t bytes) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.writeLimitArmed = true;
    s.writeBytesLeft = bytes;
}

void FailLooksUnder(const std::string& prefix, int error) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.lookPrefix = prefix;
    s.lookError = error;
}

int LookFault(const char* path) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // A plain text match: "/mnt/a" also covers "/mnt/ab", and an empty prefix covers every path. A
    // path shorter than the prefix never matches.
    if (s.lookError == 0 || std::string_view(path).substr(0, s.lookPrefix.size()) != s.lookPrefix)
        return 0;
    return s.lookError;
}

void FailNewFileAt(const std::string& path, int error) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.newFilePath = path;
    s.newFileError = error;
}

int NewFileFault(const char* path) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.newFileError != 0 && s.newFilePath == path ? s.newFileError : 0;
}

std::uint64_t Calls(Operation op) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.calls[Index(op)];
}

void EndProcessAtFileCall(std::uint64_t n) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.endAt = n > 0 ? s.fileCalls + n : 0;
}

std::uint64_t FileCalls() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.fileCalls;
}

void FailFileCall(std::uint64_t n, int error) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.failCallAt = n > 0 ? s.fileCalls + n : 0;
    s.failError = error;
}

int FileCall() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // Counting comes first, so the first call is number 1 and an unarmed endAt of 0 is not met.
    // SIGKILL cannot be caught, so no destructor or exit handler runs.
    if (++s.fileCalls == s.endAt)
        ::kill(::getpid(), SIGKILL);
    if (s.failCallAt == 0 || s.fileCalls != s.failCallAt)
        return 0;
    // Disarmed before answering, so a retry of the failed call goes through.
    s.failCallAt = 0;
    errno = s.failError;
    return s.failError;
}

void Reset() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // The armed numbers are absolute, so they have to be cleared together with the counts they
    // refer to.
    s.fileCalls = 0;
    s.endAt = 0;
    s.failCallAt = 0;
    s.failError = 0;
    s.calls.fill(0);
    s.failAt.fill(0);
    s.writeLimitArmed = false;
    s.writeBytesLeft = 0;
    s.lookPrefix.clear();
    s.lookError = 0;
    s.newFilePath.clear();
    s.newFileError = 0;
}

bool ShouldFail(Operation op) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    std::uint64_t const call = ++s.calls[Index(op)];
    if (s.failAt[Index(op)] != 0 && call == s.failAt[Index(op)]) {
        s.failAt[Index(op)] = 0;
        return true;
    }
    return false;
}

std::uint64_t AllowedWriteBytes(std::uint64_t requested) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (!s.writeLimitArmed)
        return requested;
    // The limit is shared by all writes: with 10 bytes left, requests of 6, 6 and 1 are allowed 6,
    // 4 and 0.
    std::uint64_t const allowed = std::min(requested, s.writeBytesLeft);
    s.writeBytesLeft -= allowed;
    return allowed;
}

}  // namespace platform::faults
