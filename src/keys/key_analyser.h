// The key file analyser: rates how suitable the selected key file is for the loaded input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_error.h"

namespace tandrix {

// The analyser reads a key file in pieces of this size into one block of kAnalyserBlock.
inline constexpr std::uint32_t kAnalyserPiece = 10'000'000;
inline constexpr std::uint32_t kAnalyserBlock = 10'000'050;

// The three statistics, each wrapping in 32 bits.
struct ByteCounts {
    std::uint32_t zeroPairs = 0;  // zero bytes after a zero byte
    std::uint32_t repeats = 0;    // bytes equal to the byte before, zero pairs excepted
    std::uint32_t balance = 0;    // +1 per byte of 128 or more, -1 per byte below
};

// Counts bytes[0..count) after the byte *previous and leaves the last byte in *previous.
// Before a file's first byte the previous byte is 1.
void CountBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t* previous,
                ByteCounts* counts);

// The score, 0 to 280, of a key file of size bytes with these counts against an input of
// dataLength bytes.
std::uint32_t ScoreKeyFile(std::uint32_t size, std::uint32_t dataLength, const ByteCounts& counts);

// The message for a score.
const char* RatingMessage(std::uint32_t score);

// Whether the analyser rates a key file of size bytes: one that holds bytes and is below
// 4 GiB, as rated by the low bits of its size a larger one would pass for a much shorter one.
bool KeyFileRateable(std::uint64_t size);

// What the analyser says of a key file it cannot open, or of an empty one.
inline constexpr char kCannotOpenKeyFileText[] = "Cannot open Keyfile";

// What the analyser found in one key file.
struct KeyFileAssessment {
    const char* message = nullptr;  // one of the five ratings, or a failure
    bool rated = false;             // false: the file could not be rated
    std::uint32_t size = 0;
    ByteCounts counts;
    std::uint32_t score = 0;
    // Why the file could not be opened or measured, in the system's words; ok otherwise.
    platform::SystemError reason;
};

// Reads and counts the key file at path against dataLength, without telling anyone.
KeyFileAssessment AssessKeyFile(const char* path, std::uint32_t dataLength);

}  // namespace tandrix
