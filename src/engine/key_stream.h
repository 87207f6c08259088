// The key stream: which data byte is combined with which key byte, and the combiner that
// applies it to a whole input.
//
// The pattern is a file format: every output byte must equal what the job's two chunk
// buffers give when the counters run as the design fixes them (runs of a multiple of four
// bytes, one data byte left unchanged and one key byte passed over after every run, the key
// starting again at the buffer's front at a data chunk switch while its position keeps
// counting, key refills, stale key bytes after a long key's remainder). The combiner gets
// there without holding a whole chunk: it streams the data in small pieces, keeps a key of at
// most one chunk in memory, reads a longer key from its file as the buffer's history says,
// and applies the steady cycles of a short key from a pattern laid out once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secret_memory.h"

namespace tandrix {

// The key string used in place of an empty one. Fifteen characters give a 45-byte key.
inline constexpr std::string_view kDefaultKeyString = "BrightLanternOx";
// A key string is repeated until the key holds at least this many bytes.
inline constexpr std::uint32_t kMinimumStringKey = 32;
// Data bytes the combiner reads, combines and writes at a time: small enough to stay in the
// processor's cache, large enough that calls cost nothing.
inline constexpr std::uint32_t kDefaultPieceSize = 128 * 1024;

// The key bytes of a key string: the string (kDefaultKeyString when it is empty), followed by
// further copies until the key holds at least kMinimumStringKey bytes.
platform::SecretString MakeStringKey(std::string_view keyString);

// The length of the key chunk that a refill of a key longer than one chunk reads, given the
// chunk index before the refill (1 or more): the rest of the key, or a whole chunk when that
// rest is a chunk or more. The product and difference wrap modulo 2^32, so after the last
// piece of the key every chunk is whole again, and an exact multiple gives 0.
std::uint32_t LongKeyChunk(std::uint32_t keyLength, std::uint32_t keyChunkIndex,
                           std::uint32_t chunkSize);

// Where the combiner's bytes come from and go to. Every call transfers exactly the count
// asked for or fails.
struct CombineIo {
    virtual ~CombineIo() = default;
    // The next count data bytes of the input.
    virtual bool ReadData(std::uint8_t* buffer, std::uint32_t count) = 0;
    // count bytes of the key file from byte position on; the combiner stays inside the file.
    virtual bool ReadKey(std::uint64_t position, std::uint8_t* buffer, std::uint32_t count) = 0;
    // Appends count combined bytes to the output.
    virtual bool WriteOutput(const std::uint8_t* buffer, std::uint32_t count) = 0;
    // 100 + percent of the data done, at every data chunk switch.
    virtual void Progress(std::int32_t value) = 0;
};

struct StreamKey {
    bool isFile = false;
    // A key string's bytes, as MakeStringKey gives them (isFile false).
    std::string_view stringKey;
    // A key file (isFile true): the number of its bytes the job uses, at least 1, and the
    // file's size, which may be larger (the length was lowered). A file smaller than the
    // length (it shrank after it was measured) fails the combining before any output.
    std::uint32_t keyLength = 0;
    std::uint64_t fileSize = 0;
};

// kKeyReadFailed: the key file did not give every byte within the key's length.
enum class CombineResult { kOk, kReadFailed, kKeyReadFailed, kWriteFailed };

// Bytes of working memory CombineStream needs for this key.
std::size_t CombineWorkspaceSize(const StreamKey& key, std::uint32_t chunkSize,
                                 std::uint32_t pieceSize);

// Combines dataLength input bytes with the key stream and writes them to the output, through
// io. workspace holds CombineWorkspaceSize bytes. Stops at the first failed read or write.
CombineResult CombineStream(CombineIo& io, const StreamKey& key, std::uint32_t dataLength,
                            std::uint32_t chunkSize, std::uint32_t pieceSize,
                            std::uint8_t* workspace);

}  // namespace tandrix
