// The key read from standard input when it is no terminal (a pipe or a file, as a script
// gives it). Any bytes, now and then grown past the limit: the key is the bytes from the
// start, one trailing line feed dropped, and at most the limit (about a MiB: what a read
// already under way brings is kept whole) when more arrive.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/secret_memory.h"
#include "platform/terminal.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;

constexpr std::size_t kLimit = 1 << 20;
constexpr std::size_t kReadBlock = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static WorkFolder theFolder;
    folder = &theFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t grow = in.Byte();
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
