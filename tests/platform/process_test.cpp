// The command line, the module, file search, the tick clock, memory blocks, threads and the
// end of the process.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform_fixture.h"

namespace platform {
namespace {

using ProcessTest = tandrix::test::PlatformTest;

// Each row hands InitialiseProcess a fresh argv and reads the joined line back, so a later call
// has to replace the line left by the earlier one.
TEST_F(ProcessTest, CommandLineQuotesEmptyArgumentsAndThoseWithBlanks) {
    struct QuoteCase {
        std::vector<std::string> argv;
        const char* commandLine;
    };
    // An argument is put in quotes when it is empty or holds a space or a tab; a line break alone
    // does not cause it. An argument without blanks keeps its inner quote bare, as a"b shows.
    QuoteCase const cases[] = {
        {{"tandrix"}, "tandrix"},
        {{"tandrix", "/i=a.txt", "/s=key"}, "tandrix /i=a.txt /s=key"},
        {{"tandrix", "/i=/home/me/My Files/a.txt"}, "tandrix \"/i=/home/me/My Files/a.txt\""},
        {{"tandrix", ""}, "tandrix \"\""},
        {{"tandrix", "tab\there"}, "tandrix \"tab\there\""},
        {{"/opt/my apps/tandrix", "x"}, "\"/opt/my apps/tandrix\" x"},
        // Quotes inside an argument are passed on as they are.
        {{"tandrix", "/s=say \"hi\""}, "tandrix \"/s=say \"hi\"\""},
        {{"tandrix", "a\"b"}, "tandrix a\"b"},
        {{"tandrix", "line\nbreak"}, "tandrix line\nbreak"},
        {{}, ""},
    };
    for (QuoteCase const& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // The pointers borrow the row's own strings, which outlive the call; the cast is there
        // because argv takes non-const pointers.
        std::vector<char*> argv;
        for (std::string const& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
        // The closing null follows the layout of main's argv and is not counted in argc. For the
        // row without arguments argc is 0 and argv[0] is this null.
        argv.push_back(nullptr);
        InitialiseProcess(static_cast<int>(c.argv.size()), argv.data());
        EXPECT_STREQ(GetCommandLineA(), c.commandLine);
    }
}

// A null name stands for the running program and gives the same handle at every call; another
// module's name gives null.
TEST_F(ProcessTest, TheProgramIsTheOneModule) {
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

std::string ProgramPath() {
    // readlink writes no terminator, so one byte is held back and the length is taken from its
    // result. A failed call yields an empty string.
    char buffer[4096] = {};
    ssize_t const n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string{};
}

// The files are laid out so that each search place has a rival further down the order. Finding the
// right one therefore proves the order and not just that a search happened.
TEST_F(ProcessTest, SearchLooksBesideTheProgramThenHereThenOnThePath) {
    std::string const program = ProgramPath();
    std::string const programName = program.substr(program.find_last_of('/') + 1);
    std::filesystem::create_directories(Path("cwd"));
    std::filesystem::create_directories(Path("bin"));
    WriteBytes(Path("cwd/here.txt"), "x");
    WriteBytes(Path("bin/onpath.txt"), "x");
    // A decoy under the program's own name: the first row must still find the real program,
    // because its folder is searched before the current one.
    WriteBytes(Path("cwd/" + programName), "a copy in the current folder");
    // The same name also lies on PATH, so finding cwd/here.txt shows that the current folder is
    // searched before PATH.
    WriteBytes(Path("bin/here.txt"), "x");
    std::filesystem::create_directories(Path("cwd/adir"));
    ::setenv("PATH", ("/nonexistent:" + Path("bin")).c_str(), 1);
    // The current folder belongs to the whole process and is put back at the end, so that later
    // tests do not start inside a temporary folder that has been removed.
    std::filesystem::path const before = std::filesystem::current_path();
    std::filesystem::current_path(Path("cwd"));

    struct SearchCase {
        const char* fileName;
        const char* extension;
        std::string found;  // empty: not found
    };
    // The row with bin/../cwd/here.txt would resolve from the temporary folder, but from cwd it
    // leads to cwd/bin, which does not exist. A name with a folder in it is thus not tried against
    // the other search places.
    SearchCase const cases[] = {
        {programName.c_str(), nullptr, program},  // the program's own folder comes first
        {"here.txt", nullptr, Path("cwd/here.txt")},
        {"onpath.txt", nullptr, Path("bin/onpath.txt")},
        {"here", ".txt", Path("cwd/here.txt")},      // extension added to a bare name
        {"here.txt", ".log", Path("cwd/here.txt")},  // but not to a name that has one
        {"adir", nullptr, ""},                       // folders are not files
        {"missing.txt", nullptr, ""},
        {"bin/../cwd/here.txt", nullptr, ""},  // relative to the current folder only
        {"../bin/onpath.txt", nullptr, Path("cwd/../bin/onpath.txt")},
    };
    for (SearchCase const& c : cases) {
        SCOPED_TRACE(c.fileName);
        // The marker text shows that a failed search writes nothing to the buffer.
        char buffer[600] = "untouched";
        char* filePart = nullptr;
        DWORD const length =
            SearchPathA(nullptr, c.fileName, c.extension, sizeof buffer, buffer, &filePart);
        if (c.found.empty()) {
            EXPECT_EQ(length, 0u);
            EXPECT_STREQ(buffer, "untouched");
        } else {
            // On success the result is the length without the terminator, and filePart points at
            // the last path component, such as here.txt in cwd/here.txt.
            EXPECT_EQ(length, c.found.size());
            EXPECT_EQ(std::string(buffer), c.found);
            ASSERT_NE(filePart, nullptr);
            EXPECT_EQ(std::string(filePart), c.found.substr(c.found.find_last_of('/') + 1));
        }
    }
    std::filesystem::current_path(before);
}

// A path given by the caller takes the place of the default search places. Its folders are
// separated by semicolons, while PATH above uses colons.
TEST_F(ProcessTest, SearchWithAGivenPathAndATooSmallBuffer) {
    WriteBytes(Path("key.txt"), "x");
    std::string const full = Path("key.txt");
    char buffer[600] = "untouched";
    std::string const folders = "/nonexistent;" + dir_;
    EXPECT_EQ(SearchPathA(folders.c_str(), "key.txt", nullptr, 600, buffer, nullptr), full.size());
    EXPECT_EQ(std::string(buffer), full);
    EXPECT_EQ(SearchPathA("/nonexistent", "key.txt", nullptr, 600, buffer, nullptr), 0u);

    // Too small: the size needed, terminator included, and the buffer is left alone.
    std::strcpy(buffer, "untouched");
    // One byte short: a path of 30 characters needs 31 bytes, so a buffer of 30 returns 31 and
    // writes nothing, while a buffer of 31 returns 30.
    auto const tight = static_cast<DWORD>(full.size());
    EXPECT_EQ(SearchPathA(dir_.c_str(), "key.txt", nullptr, tight, buffer, nullptr),
              full.size() + 1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(SearchPathA(dir_.c_str(), "key.txt", nullptr, tight + 1, buffer, nullptr),
              full.size());
    // An empty or null file name counts as not found, even though the folder itself exists.
    EXPECT_EQ(SearchPathA(dir_.c_str(), "", nullptr, 600, buffer, nullptr), 0u);
    EXPECT_EQ(SearchPathA(dir_.c_str(), nullptr, nullptr, 600, buffer, nullptr), 0u);
}

TEST_F(ProcessTest, TickCountMovesForward) {
    DWORD const start = GetTickCount();
    // The sleep is longer than the 20 ms asked for below, which leaves room for a coarse clock.
    // Across the wrap, a start of 0xFFFFFFF0 and an end of 0x10 still differ by 32.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned difference, so it holds across the 32-bit wrap too.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 20u);
}

TEST_F(ProcessTest, MemoryBlocksComeZeroFilled) {
    // Size 0 must also give a real block that can be freed. The blocks are dirtied before release,
    // so memory the allocator hands out again would show up if it were not cleared, with
    // GMEM_FIXED alone as well.
    for (SIZE_T const size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{4096}, SIZE_T{25000000}}) {
        SCOPED_TRACE(size);
        for (UINT const flags : {GMEM_FIXED, GMEM_ZEROINIT, GMEM_FIXED | GMEM_ZEROINIT}) {
            auto* block = static_cast<unsigned char*>(GlobalAlloc(flags, size));
            ASSERT_NE(block, nullptr);
            bool zero = true;
            // A step of 4093 samples each 4096-byte stretch at least once without reading all 25
            // million bytes; the last byte is checked separately because the step may miss it.
            for (SIZE_T i = 0; i < size; i += 4093) zero = zero && block[i] == 0;
            if (size != 0)
                zero = zero && block[size - 1] == 0;
            EXPECT_TRUE(zero);
            if (size != 0)
                std::memset(block, 0xAB, size);  // dirty it for the next round
            // GlobalFree reports success by returning null, and freeing null gives the same
            // answer.
            EXPECT_EQ(GlobalFree(block), nullptr);
        }
    }
    EXPECT_EQ(GlobalAlloc(0x2 /* moveable */, 16), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

// Holds a thread back until the test opens it, and counts the threads that got through. The order
// of the members matters: opened is initialised from open, so open has to be declared first.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> runs{0};
};

// The count rises after the wait, so runs stays 0 as long as the gate is shut.
DWORD WaitAtGate(void* parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->opened.wait();
    ++gate->runs;
    return 0;
}

// The shut gate keeps the thread from ending, so both timeouts are certain and do not depend on
// scheduling.
TEST_F(ProcessTest, ThreadsRunAndAreWaitedFor) {
    Gate gate;
    DWORD id = 0;
    HANDLE const thread = CreateThread(WaitAtGate, &gate, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    gate.open.set_value();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(gate.runs.load(), 1);
    // Waiting does not use up the signal; the handle stops working once it is closed, and a null
    // thread function gives no thread.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(CreateThread(nullptr, nullptr, nullptr), nullptr);
}

// Fulfils the promise it is given, so a test can learn that the thread ran without holding its
// handle.
DWORD CountAndSignal(void* parameter) {
    auto* done = static_cast<std::promise<void>*>(parameter);
    done->set_value();
    return 0;
}

TEST_F(ProcessTest, AThreadGoesOnWhenItsHandleIsClosedAtOnce) {
    Gate gate;
    HANDLE const waiting = CreateThread(WaitAtGate, &gate, nullptr);
    ASSERT_NE(waiting, nullptr);
    // The gate is still shut here, so a CloseHandle that waited for the thread would hang the
    // test.
    EXPECT_TRUE(CloseHandle(waiting));
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    HANDLE const second = CreateThread(CountAndSignal, &done, nullptr);
    EXPECT_TRUE(CloseHandle(second));
    finished.wait();
    // The loop below keeps gate alive on this stack until the thread has made its last use of it,
    // the increment of runs.
    gate.open.set_value();
    // The first thread, whose handle is gone, still runs to its end.
    while (gate.runs.load() == 0) std::this_thread::yield();
}

TEST_F(ProcessTest, ExitProcessWritesBufferedOutputAndEndsWithTheCode) {
    struct ExitCase {
        UINT code;
        int status;
    };
    for (ExitCase const c : {ExitCase{0, 0}, ExitCase{4, 4}, ExitCase{3, 3}}) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t const child = ::fork();
        if (child == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            // With full buffering the 8 characters stay in the child's memory until something
            // flushes them, so they reach the pipe through ExitProcess and not through printf.
            std::setvbuf(stdout, nullptr, _IOFBF, 4096);
            std::printf("buffered");
            ExitProcess(c.code);
        }
        ::close(pipeFds[1]);
        char text[32] = {};
        // The parent has closed its own write end by now; otherwise a child that wrote nothing
        // would leave this read blocked instead of at end of file.
        ssize_t const n = ::read(pipeFds[0], text, sizeof text - 1);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), "buffered");
        // The exit status has a meaning only after a normal end, so a child killed by a signal
        // stops the test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

}  // namespace
}  // namespace platform
