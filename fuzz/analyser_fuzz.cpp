// Any bytes as a key file: the analyser's wide counting agrees with the byte rule however the
// file is cut into pieces, and rating it never crashes and gives one of the ratings.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "keys/key_analyser.h"
#include "ui/app_state.h"
#include "ui/testing/app_state_reset.h"

namespace {

using tandrix::ByteCounts;
using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;

// The counting rule, one byte at a time.
ByteCounts Reference(std::string_view bytes, std::uint8_t previous) {
    ByteCounts counts;
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == previous) {
            if (c == 0)
                ++counts.zeroPairs;
            else
                ++counts.repeats;
        }
        counts.balance += c >= 128 ? 1u : 0xFFFFFFFFu;
        previous = c;
    }
    return counts;
}

bool Same(const ByteCounts& a, const ByteCounts& b) {
    return a.zeroPairs == b.zeroPairs && a.repeats == b.repeats && a.balance == b.balance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static WorkFolder theFolder;
    folder = &theFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    const std::uint8_t start = reader.Byte();
    const std::size_t cut = reader.Word();
    const std::uint32_t dataLength = reader.Word();
    const std::string bytes(reader.Rest());

    // In two pieces at any cut, the first starting after any byte.
    const std::size_t at = bytes.empty() ? 0 : cut % (bytes.size() + 1);
    ByteCounts counts;
    std::uint8_t previous = start;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    tandrix::CountBytes(p, at, &previous, &counts);
    tandrix::CountBytes(p + at, bytes.size() - at, &previous, &counts);
    Check(Same(counts, Reference(bytes, start)), "counting in pieces follows the byte rule");
    if (!bytes.empty())
        Check(previous == static_cast<std::uint8_t>(bytes.back()), "last byte carried over");
    else
        Check(previous == start, "nothing counted, nothing carried");

    // The file as the analyser reads it: counted from a previous byte of 1.
    const std::string path = folder->File("KeyFile.txt");
    WriteBytes(path, bytes);
    tandrix::ResetAppState();
    tandrix::App().dataLength = dataLength;
    const tandrix::KeyFileAssessment rating =
        tandrix::AssessKeyFile(path.c_str(), tandrix::App().dataLength);
    Check(rating.message != nullptr, "a message always");
    Check(rating.rated == !bytes.empty(), "a file is rated unless empty");
    if (rating.rated) {
        Check(rating.size == bytes.size(), "size");
        Check(Same(rating.counts, Reference(bytes, 1)), "the file's counts");
        Check(rating.score <= 280, "score range");
        Check(rating.score == tandrix::ScoreKeyFile(rating.size, dataLength, rating.counts),
              "score from the counts");
        Check(std::string(rating.message) == tandrix::RatingMessage(rating.score), "message");
    }
    return 0;
}
