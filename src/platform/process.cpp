// Process services: the command line, the program's module, file search, the tick clock,
// memory blocks, threads and the end of the process.
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/buffer.h"
#include "platform/drives.h"
#include "platform/fault_injection_internal.h"
#include "platform/kernel_object.h"
#include "platform/replace_file.h"
#include "platform/test_hooks.h"
#include "platform/thread.h"

namespace platform {

// Empty, since only the address of theModule serves as the module handle.
struct Module {};

namespace {

Module theModule;

// Guards the two variables below, which InitialiseProcess replaces together.
std::mutex commandLineMutex;
std::string commandLine;
std::vector<std::string> arguments;

// The thread's function holds only State and not this object, so closing the handle can destroy
// the object while the function still runs.
struct ThreadObject : KernelObject {
    // What the thread and its waiters share; it outlives the handle when the handle is
    // closed while the thread still runs.
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    // A handle closed while its thread runs lets the thread run on.
    ~ThreadObject() override {
        std::lock_guard lock(joinMutex);
        thread.Detach();
    }

    std::shared_ptr<State> state = std::make_shared<State>();
    // Several calls may wait on one handle; they take turns at joining.
    std::mutex joinMutex;
    Thread thread;
};

// Starts at 1, so 0 is not handed out until the counter wraps.
std::atomic<DWORD> nextThreadId{1};

std::string QuoteArgument(const char* argument) {
    std::string const text = argument != nullptr ? argument : "";
    // An empty argument is quoted too, or it would vanish from the joined command line.
    if (!text.empty() && text.find_first_of(" \t") == std::string::npos)
        return text;
    return "\"" + text + "\"";
}

// The running program's file; empty when the kernel does not tell.
std::string ProgramFile() {
    std::string buffer(4096, '\0');
    for (;;) {
        ssize_t const n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0)
            return {};
        // readlink cuts a long path without saying so and adds no terminator. A result that fills
        // the buffer may be cut, so it is read again at twice the size: 4096 bytes, then 8192.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    std::string const buffer = ProgramFile();
    std::size_t const slash = buffer.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // A program in the root has its only slash at 0, where substr would give an empty folder.
    return slash == 0 ? "/" : buffer.substr(0, slash);
}

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    // Drops the unused zeros behind the path, which would otherwise count in the string's size.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string Join(std::string const& folder, std::string const& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsSearchableFile(std::string const& path) {
    struct stat info {};
    // stat follows links, so a link to a folder is turned down and a link to a file is accepted.
    // Permission to execute is not asked for.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<std::string> Split(std::string const& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t const end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        // Empty parts are dropped: "a;;b" gives "a" and "b".
        if (!part.empty())
            parts.push_back(std::move(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Only puts the current folder in front; "." and ".." stay in the path.
std::string Absolute(std::string const& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    return Join(CurrentFolder(), path);
}

}  // namespace

void InitialiseProcess(int argc, char** argv) {
    std::string text;
    std::vector<std::string> given;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            text.push_back(' ');
        text += QuoteArgument(argv[i]);
        given.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    // The new values are built before the lock is taken, so a reader sees either the old pair or
    // the new one.
    std::lock_guard lock(commandLineMutex);
    commandLine = std::move(text);
    arguments = std::move(given);
}

const char* GetCommandLineA() {
    std::lock_guard lock(commandLineMutex);
    // The pointer outlives the lock, but not another call of InitialiseProcess, which replaces the
    // string.
    return commandLine.c_str();
}

const char* GetProcessArgument(int n) {
    std::lock_guard lock(commandLineMutex);
    // Argument 0 is argv[0]; an index outside the list answers null.
    if (n < 0 || static_cast<std::size_t>(n) >= arguments.size())
        return nullptr;
    return arguments[static_cast<std::size_t>(n)].c_str();
}

HMODULE GetModuleHandleA(const char* moduleName) {
    // The program is the only module there is.
    return moduleName == nullptr ? &theModule : nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD bufferLength) {
    if (module != nullptr && module != &theModule)
        return 0;
    std::optional<std::string> const testFile = test_hooks::ModuleFile();
    std::string const file = testFile ? *testFile : ProgramFile();
    if (file.empty())
        return 0;
    auto const length = static_cast<DWORD>(file.size());
    // bufferLength counts the terminator, the answer on success does not. "/opt/a" has 6
    // characters: a buffer of 7 takes it and the answer is 6, while a buffer of 6 stays untouched
    // and the answer is 7.
    if (buffer == nullptr || bufferLength <= length)
        return length + 1;
    std::memcpy(buffer, file.c_str(), file.size() + 1);
    return length;
}

// Lists the places to look in order, then answers with the first candidate that exists and is no
// folder. 0 means nothing was found; an answer larger than bufferLength is the size needed.
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart) {
    if (fileName == nullptr || fileName[0] == '\0')
        return 0;
    std::string name = ResolvePath(fileName);
    // The extension is added only to a name that has none.
    std::size_t const lastSlash = name.find_last_of('/');
    // Only the last part is checked for a dot, so "/opt/v1.2/tool" with ".txt" still becomes
    // "/opt/v1.2/tool.txt".
    std::string const namePart = lastSlash == std::string::npos ? name : name.substr(lastSlash + 1);
    if (extension != nullptr && extension[0] != '\0' && namePart.find('.') == std::string::npos)
        name += extension;

    std::vector<std::string> candidates;
    if (name.find('/') != std::string::npos) {
        // A name with a folder in it is looked up there alone.
        candidates.push_back(Absolute(name));
    } else if (path != nullptr) {
        // A given path replaces the default places altogether. Its folders are split at ";", while
        // the PATH variable below is split at the host's ":".
        for (std::string const& folder : Split(path, ';'))
            candidates.push_back(Absolute(Join(ResolvePath(folder.c_str()), name)));
    } else {
        // The default order is the program's own folder, the current folder, then PATH; the first
        // match hides later ones.
        if (std::string const program = ProgramFolder(); !program.empty())
            candidates.push_back(Join(program, name));
        candidates.push_back(Join(CurrentFolder(), name));
        if (char const* searchPath = std::getenv("PATH"); searchPath != nullptr)
            for (std::string const& folder : Split(searchPath, ':'))
                candidates.push_back(Absolute(Join(folder, name)));
    }
    for (std::string const& candidate : candidates) {
        if (!IsSearchableFile(candidate))
            continue;
        auto const length = static_cast<DWORD>(candidate.size());
        // A match that does not fit ends the search; later candidates are not tried, and filePart
        // is left as it was.
        if (buffer == nullptr || bufferLength <= length)
            return length + 1;
        std::memcpy(buffer, candidate.c_str(), candidate.size() + 1);
        // Points into the caller's buffer. For a candidate without a slash, npos + 1 wraps to 0,
        // which is the start of the buffer.
        if (filePart != nullptr)
            *filePart = buffer + candidate.find_last_of('/') + 1;
        return length;
    }
    return 0;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // ERANGE means only that the buffer was too small; other errors, such as a removed current
        // folder, end the call.
        if (errno != ERANGE)
            return 0;
        folder.resize(folder.size() * 2);
    }
    const std::size_t length = std::strlen(folder.data());
    if (buffer == nullptr || length >= bufferLength)
        return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, folder.data(), length + 1);
    return static_cast<DWORD>(length);
}

DWORD GetTickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto const ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count returns to 0 after about 49.7 days. Measure a span by
    // unsigned subtraction, which stays right across one such wrap.
    return static_cast<DWORD>(ms);
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // Only fixed blocks exist; they are always zero-filled, asked for or not.
    if ((flags & ~(GMEM_FIXED | GMEM_ZEROINIT)) != 0)
        return nullptr;
    // Release passes the block to the caller, who gives it back through GlobalFree.
    return Buffer::Ordinary(bytes).Release();
}

HGLOBAL GlobalFree(HGLOBAL block) {
    Buffer::FreeReleased(block);
    return nullptr;
}

HANDLE CreateThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId) {
    if (start == nullptr)
        return nullptr;
    auto object = std::make_shared<ThreadObject>();
    DWORD const id = nextThreadId.fetch_add(1);
    // Captures the shared state by value, so it stays valid after the handle is closed. What start
    // returns is not kept.
    object->thread = Thread::Start([state = object->state, start, parameter] {
        start(parameter);
        std::lock_guard lock(state->mutex);
        // Set under the mutex, so a waiter cannot check done, miss the notification and then sleep
        // on.
        state->done = true;
        state->finished.notify_all();
    });
    if (!object->thread.Started())
        return nullptr;
    if (threadId != nullptr)
        *threadId = id;
    return RegisterObject(std::move(object));
}

DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds) {
    // A handle of another kind, such as a file's, gives null here as well. The reference keeps the
    // object alive if the handle is closed during the wait.
    std::shared_ptr<ThreadObject> const object = LookUp<ThreadObject>(thread);
    if (object == nullptr)
        return WAIT_FAILED;
    {
        std::unique_lock lock(object->state->mutex);
        auto const done = [&] { return object->state->done; };
        if (milliseconds == INFINITE) {
            // The predicate is checked before sleeping and after each wake-up, so a thread that is
            // already done, or a spurious wake-up, is handled.
            object->state->finished.wait(lock, done);
        } else if (!object->state->finished.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                                     done)) {
            // The thread runs on and is not joined, so the handle can be waited on again. With 0
            // milliseconds the call is a mere check.
            return WAIT_TIMEOUT;
        }
    }
    // The thread has finished its work; joining lets it go completely. A thread that waits
    // for itself must not join.
    std::lock_guard lock(object->joinMutex);
    if (!object->thread.IsCurrent())
        object->thread.Join();
    return WAIT_OBJECT_0;
}

void ExitProcess(UINT exitCode) {
    // Other threads may still run, so static objects are not torn down under them: the
    // buffered output is written and the process ends at once. A job still writing loses
    // its output, and its named temporary goes with the process.
    AbandonReplacements();
    // Must come before _exit, which does not flush stdio; null stands for all open output streams.
    // A parent that uses wait sees only the low 8 bits of the exit code, so 256 arrives as 0.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(exitCode));
}

}  // namespace platform
