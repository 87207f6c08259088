// A plain transcription of the combining loop with its two chunk buffers, byte by byte, for
// tests to hold the streaming combiner to. Files are byte vectors read the way ReadFile reads:
// up to a count from the current position, fewer at the end, nothing past it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/key_stream.h"

namespace tandrix::reference {

using Bytes = std::vector<std::uint8_t>;

struct File {
    const Bytes* bytes = nullptr;
    std::uint64_t position = 0;

    // Copies into buffer; the buffer's other bytes keep what they held.
    void Read(std::uint8_t* buffer, std::uint32_t count) {
        const std::uint64_t size = bytes->size();
        std::uint64_t n = position < size ? size - position : 0;
        if (n > count)
            n = count;
        for (std::uint64_t i = 0; i < n; ++i) buffer[i] = (*bytes)[position + i];
        position += n;
    }
};

struct Key {
    bool isFile = false;
    std::string stringKey;  // already repeated to its length
    const Bytes* file = nullptr;
    std::uint32_t keyLength = 0;
};

struct Outcome {
    Bytes output;
    std::vector<std::int32_t> progress;
};

// data: the input's data part (what follows any header).
inline Outcome Combine(const Bytes& data, const Key& key, std::uint32_t chunkSize) {
    Outcome outcome;
    const std::uint32_t C = chunkSize;
    // A key string always fits the real buffer; with the tiny chunk sizes of tests it may not.
    Bytes keyBuffer(std::max(std::size_t{C} + 50, key.stringKey.size()), 0);
    Bytes dataBuffer(std::size_t{C} + 50, 0);
    File input{&data, 0};
    File keyFile{key.file, 0};

    std::uint32_t keyLength = 0;
    std::uint32_t keyChunk = 0;
    std::uint32_t keyChunkIndex = 0;
    if (key.isFile) {
        keyLength = key.keyLength;
        if (keyLength > C) {
            keyChunkIndex = 1;
            keyChunk = C;
        } else {
            keyChunkIndex = 0;
            keyChunk = keyLength;
        }
        keyFile.Read(keyBuffer.data(), keyChunk);
    } else {
        keyLength = static_cast<std::uint32_t>(key.stringKey.size());
        for (std::uint32_t i = 0; i < keyLength; ++i)
            keyBuffer.at(i) = static_cast<std::uint8_t>(key.stringKey[i]);
        keyChunk = keyLength;
        keyChunkIndex = 0;
    }

    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t dataLength = size;
    std::uint32_t dataLeft = size;
    std::uint32_t dataLimit = size < C ? size : C;
    input.Read(dataBuffer.data(), dataLimit);
    if (dataLength == 0)
        return outcome;

    auto write = [&](std::uint32_t count) {
        outcome.output.insert(outcome.output.end(), dataBuffer.begin(), dataBuffer.begin() + count);
    };

    std::uint32_t dataPos = 1;
    std::uint32_t keyPos = 1;
    std::uint32_t dataOffset = 0;
    std::uint32_t keyOffset = 0;
    std::uint32_t bytesDone = 0;
    for (;;) {
        // 1. Combine.
        if (dataLimit - dataPos <= 3 || keyChunk - keyPos <= 3) {
            dataBuffer.at(dataOffset) ^= keyBuffer.at(keyOffset);
        } else {
            std::uint32_t n = keyChunk - keyPos;
            if (dataLimit - dataPos < n)
                n = dataLimit - dataPos;
            n = n / 4 * 4;
            for (std::uint32_t i = 0; i < n; ++i)
                dataBuffer.at(dataOffset + i) ^= keyBuffer.at(keyOffset + i);
            dataOffset += n;
            keyOffset += n;
            dataPos += n;
            keyPos += n;
        }
        // 2. Advance.
        if (dataPos != dataLimit) {
            dataOffset += 1;
            keyOffset += 1;
        }
        // 3. Data chunk switch.
        if (dataPos == dataLimit && dataLeft > C) {
            bytesDone += dataLimit;
            std::uint64_t percent = std::uint64_t{bytesDone} * 100 / dataLength;
            if (percent == 100)
                percent = 99;
            outcome.progress.push_back(static_cast<std::int32_t>(100 + percent));
            write(C);
            dataLimit = dataLeft < C ? dataLeft : C;
            dataLeft = dataLeft - dataLimit;
            input.Read(dataBuffer.data(), dataLimit);
            dataOffset = 0;
            keyOffset = 0;
            dataPos = 0;
        }
        // 4. Key refill.
        if (keyPos == keyChunk) {
            if (key.isFile) {
                if (keyChunkIndex == 0) {
                    keyFile.position = 0;
                    keyChunk = keyLength;
                    keyFile.Read(keyBuffer.data(), keyChunk);
                } else {
                    const std::uint32_t rest = keyLength - keyChunkIndex * C;
                    keyChunk = rest < C ? rest : C;
                    keyChunkIndex += 1;
                    keyFile.Read(keyBuffer.data(), keyChunk);
                }
            }
            keyOffset = 0;
            keyPos = 0;
        }
        // 5. Next.
        keyPos += 1;
        dataPos += 1;
        if (dataPos > dataLeft)
            break;
    }
    write(dataLeft);
    return outcome;
}

// What XOR mode makes of data with a key string: the job's key bytes for the string, run
// through the transcription above.
inline std::string XorWithString(const std::string& data, const std::string& keyString) {
    const Bytes bytes(data.begin(), data.end());
    Key key;
    key.stringKey = std::string(std::string_view(MakeStringKey(keyString)));
    const Outcome outcome = Combine(bytes, key, kChunkSize);
    return std::string(outcome.output.begin(), outcome.output.end());
}

}  // namespace tandrix::reference
