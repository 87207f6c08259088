// Runs the streaming combiner and the byte-by-byte reference on bytes in memory, and states
// expected key positions as tables of segments.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/key_stream.h"
#include "key_stream_reference.h"

namespace tandrix::test {

using Bytes = std::vector<std::uint8_t>;

// A fast, reproducible filler (splitmix64).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high].
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
        return low + static_cast<std::uint32_t>(Next() % (std::uint64_t{high} - low + 1));
    }
    Bytes Fill(std::size_t n) {
        Bytes bytes(n);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t v = Next();
            for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
        for (; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(Next());
        return bytes;
    }
    // Bytes of 1 to 255, so that a combined byte never equals the byte it came from.
    Bytes FillNonZero(std::size_t n) {
        Bytes bytes = Fill(n);
        for (auto& b : bytes)
            if (b == 0)
                b = 0x5A;
        return bytes;
    }

  private:
    std::uint64_t state_;
};

struct TestKey {
    bool isFile = false;
    std::string stringKey;  // as MakeStringKey gives it
    Bytes file;
    std::uint32_t keyLength = 0;

    static TestKey String(std::string_view keyString) {
        TestKey key;
        key.stringKey = std::string(std::string_view(MakeStringKey(keyString)));
        return key;
    }
    static TestKey File(Bytes bytes) {
        TestKey key;
        key.isFile = true;
        key.keyLength = static_cast<std::uint32_t>(bytes.size());
        key.file = std::move(bytes);
        return key;
    }
    // The key's bytes in order: the string key, or the key file.
    Bytes KeyBytes() const {
        if (isFile)
            return file;
        return Bytes(stringKey.begin(), stringKey.end());
    }
};

// Input, key file and output in memory, with failures on demand.
class MemoryIo : public CombineIo {
  public:
    MemoryIo(const Bytes& data, const Bytes* keyFile) : data_(data), keyFile_(keyFile) {}

    bool ReadData(std::uint8_t* buffer, std::uint32_t count) override {
        if (dataReadsLeft_ == 0 || position_ + count > data_.size())
            return false;
        --dataReadsLeft_;
        std::copy(data_.begin() + position_, data_.begin() + position_ + count, buffer);
        position_ += count;
        return true;
    }
    bool ReadKey(std::uint64_t position, std::uint8_t* buffer, std::uint32_t count) override {
        if (keyFile_ == nullptr || position + count > keyFile_->size()) {
            ADD_FAILURE() << "key read outside the file at " << position << " for " << count;
            return false;
        }
        if (keyReadsLeft_ == 0)
            return false;
        --keyReadsLeft_;
        std::copy(keyFile_->begin() + position, keyFile_->begin() + position + count, buffer);
        return true;
    }
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t count) override {
        if (writesLeft_ == 0)
            return false;
        --writesLeft_;
        output.insert(output.end(), buffer, buffer + count);
        return true;
    }
    void Progress(std::int32_t value) override { progress.push_back(value); }

    // Calls that succeed before every further one fails.
    void FailDataReadsAfter(int n) { dataReadsLeft_ = n; }
    void FailKeyReadsAfter(int n) { keyReadsLeft_ = n; }
    void FailWritesAfter(int n) { writesLeft_ = n; }

    Bytes output;
    std::vector<std::int32_t> progress;

  private:
    const Bytes& data_;
    const Bytes* keyFile_;
    std::size_t position_ = 0;
    long dataReadsLeft_ = -1;
    long keyReadsLeft_ = -1;
    long writesLeft_ = -1;
};

struct FastOutcome {
    CombineResult result = CombineResult::kOk;
    Bytes output;
    std::vector<std::int32_t> progress;
};

inline StreamKey ToStreamKey(const TestKey& key) {
    StreamKey stream;
    stream.isFile = key.isFile;
    stream.stringKey = key.stringKey;
    stream.keyLength = key.keyLength;
    stream.fileSize = key.file.size();
    return stream;
}

inline FastOutcome RunFast(const Bytes& data, const TestKey& key, std::uint32_t chunkSize,
                           std::uint32_t pieceSize = kDefaultPieceSize) {
    MemoryIo io(data, key.isFile ? &key.file : nullptr);
    const StreamKey stream = ToStreamKey(key);
    Bytes workspace(CombineWorkspaceSize(stream, chunkSize, pieceSize), 0);
    FastOutcome outcome;
    outcome.result = CombineStream(io, stream, static_cast<std::uint32_t>(data.size()), chunkSize,
                                   pieceSize, workspace.data());
    outcome.output = std::move(io.output);
    outcome.progress = std::move(io.progress);
    return outcome;
}

inline reference::Outcome RunReference(const Bytes& data, const TestKey& key,
                                       std::uint32_t chunkSize) {
    reference::Key ref;
    ref.isFile = key.isFile;
    ref.stringKey = key.stringKey;
    ref.file = &key.file;
    ref.keyLength = key.keyLength;
    return reference::Combine(data, ref, chunkSize);
}

// Data bytes [dataFrom, dataTo) combined with the key bytes from keyFrom on, or unchanged
// when keyFrom is kUnchanged.
inline constexpr std::int64_t kUnchanged = -1;
struct Segment {
    std::uint64_t dataFrom;
    std::uint64_t dataTo;
    std::int64_t keyFrom;
};

// Checks output against input and key for every segment; reports the first wrong byte of each.
inline void ExpectSegments(const Bytes& input, const Bytes& output, const Bytes& keyBytes,
                           const std::vector<Segment>& segments) {
    ASSERT_EQ(output.size(), input.size());
    for (const Segment& s : segments) {
        for (std::uint64_t i = s.dataFrom; i < s.dataTo; ++i) {
            std::uint8_t expected = input[i];
            if (s.keyFrom != kUnchanged)
                expected ^= keyBytes[s.keyFrom + (i - s.dataFrom)];
            if (output[i] != expected) {
                ADD_FAILURE() << "data byte " << i << " in segment [" << s.dataFrom << ", "
                              << s.dataTo << ") key from " << s.keyFrom;
                break;
            }
        }
    }
}

}  // namespace tandrix::test
