// The key read from standard input when it is no terminal (a pipe or a file, as a script
// gives it). Any bytes, now and then grown past the limit: the key is the bytes from the
// start, one trailing line feed dropped, and at most the limit (about a MiB: what a read
// already under way brings is kept whole) when more arrive. And the same bytes typed at a
// pseudo-terminal once the prompt has turned its echo off: the key is what was typed up to
// the first line feed, and the echo is back afterwards.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "../tests/cli/pseudo_terminal.h"
#include "fuzz_support.h"
#include "platform/secret_memory.h"
#include "platform/terminal.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;
tandrix::test::Terminal* terminal = nullptr;
int terminalInput = -1;

constexpr std::size_t kLimit = 1 << 20;
constexpr std::size_t kReadBlock = 4096;
// Well inside the line a terminal keeps for a reader in canonical mode (4095 bytes).
constexpr std::size_t kTypedLine = 1024;

// What a user types that reaches the reader as it stands: no byte the line discipline acts on
// (erase, kill, end of file, signals, flow control, a carriage return it turns into a line
// feed), and one line feed at the end when none is typed.
std::string Typeable(std::string_view bytes) {
    std::string typed;
    for (const char c : bytes.substr(0, kTypedLine)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\t' || (u >= 0x20 && u != 0x7f))
            typed += c;
    }
    if (typed.find('\n') == std::string::npos)
        typed += '\n';
    return typed;
}

bool EchoOff() {
    termios t{};
    return ::tcgetattr(terminalInput, &t) == 0 && (t.c_lflag & ECHO) == 0;
}

// Types bytes at the terminal once the prompt has turned the echo off (it drops what was
// typed before), while the prompt reads it as standard input.
void CheckTerminal(std::string_view bytes) {
    const std::string typed = Typeable(bytes);
    std::atomic<bool> read{false};
    std::thread user([&] {
        while (!EchoOff() && !read.load()) std::this_thread::yield();
        if (!read.load())
            Check(terminal->Type(typed), "typing at the terminal");
    });
    const int saved = ::dup(STDIN_FILENO);
    Check(saved >= 0 && ::dup2(terminalInput, STDIN_FILENO) == STDIN_FILENO,
          "standard input from the terminal");
    platform::SecretString key;
    const bool ok = platform::ReadSecretFromStandardInput("Key: ", key);
    read.store(true);
    user.join();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::tcflush(terminalInput, TCIFLUSH);

    Check(ok, "a line typed at the terminal is read");
    Check(terminal->Echoing(), "the echo is back after the prompt");
    Check(std::string(key.data(), key.size()) == typed.substr(0, typed.find('\n')),
          "the key is what was typed up to the first line feed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static WorkFolder theFolder;
    folder = &theFolder;
    static tandrix::test::Terminal theTerminal;
    terminal = &theTerminal;
    terminalInput = ::open(theTerminal.path().c_str(), O_RDWR | O_NOCTTY);
    Check(theTerminal.Open() && terminalInput >= 0, "a pseudo-terminal");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t grow = in.Byte();
    CheckTerminal(in.Rest());
    std::string bytes(in.Rest());
    // Every fourth input repeats itself past the limit.
    if ((grow & 3) == 0 && !bytes.empty()) {
        while (bytes.size() <= kLimit + kReadBlock) bytes += bytes;
    }
    const std::string path = folder->File("input");
    WriteBytes(path, bytes);
    const int saved = ::dup(STDIN_FILENO);
    const int file = ::open(path.c_str(), O_RDONLY);
    Check(saved >= 0 && file >= 0 && ::dup2(file, STDIN_FILENO) == STDIN_FILENO,
          "standard input from the file");
    ::close(file);
    platform::SecretString key;
    const bool ok = platform::ReadSecretFromStandardInput("Key: ", key);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);

    Check(ok, "a file is read");
    const std::string got(key.data(), key.size());
    Check(key.size() < kLimit + kReadBlock, "no more than the limit is kept");
    if (bytes.size() <= kLimit) {
        std::string expected = bytes;
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        Check(got == expected, "the key is the bytes, one trailing line feed dropped");
    } else {
        Check(got.size() >= kLimit - 1 && bytes.compare(0, got.size(), got) == 0,
              "a long key is the bytes from the start, up to the limit");
    }
    return 0;
}
