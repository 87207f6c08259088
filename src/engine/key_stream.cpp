#include "engine/key_stream.h"

#include <cstring>
#include <vector>

#include "engine/combine.h"

namespace tandrix {

namespace {

// Keys up to this length are laid out as a repeating pattern, so that their steady cycles are
// combined in wide blocks rather than a few bytes per pass.
constexpr std::uint32_t kPatternMaxKey = 64 * 1024;
// The laid-out pattern holds whole key cycles, at least this many bytes of them.
constexpr std::uint32_t kPatternTarget = 16 * 1024;

std::uint32_t PatternLength(std::uint32_t keyChunk) {
    if (keyChunk == 0)
        return 0;
    const std::uint32_t cycles = (kPatternTarget + keyChunk - 1) / keyChunk;
    return cycles * keyChunk;
}

// A constant key is the same buffer for the whole job: a key string, or a key file of at most
// one chunk, whose refills read the same bytes again.
bool IsConstantKey(const StreamKey& key, std::uint32_t chunkSize) {
    return !key.isFile || key.keyLength <= chunkSize;
}

std::uint32_t ConstantKeyLength(const StreamKey& key) {
    return key.isFile ? key.keyLength : static_cast<std::uint32_t>(key.stringKey.size());
}

// One read into the front of the key buffer: it replaced the buffer's first `length` bytes
// with the key file's bytes from `filePosition` on.
struct KeyLayer {
    std::uint32_t length;
    std::uint64_t filePosition;
};

class Combiner {
  public:
    Combiner(CombineIo& io, const StreamKey& key, std::uint32_t dataLength, std::uint32_t chunkSize,
             std::uint32_t pieceSize, std::uint8_t* workspace)
        : io_(io),
          key_(key),
          dataLength_(dataLength),
          chunkSize_(chunkSize),
          pieceSize_(pieceSize) {
        piece_ = workspace;
        workspace += pieceSize;
        if (IsConstantKey(key, chunkSize)) {
            constantKey_ = workspace;
            workspace += ConstantKeyLength(key);
        } else {
            keyPiece_ = workspace;
            workspace += pieceSize;
        }
        if (constantKey_ != nullptr && ConstantKeyLength(key) <= kPatternMaxKey)
            pattern_ = workspace;
    }

    CombineResult Run() {
        if (dataLength_ == 0)
            return CombineResult::kOk;
        if (!PrepareKey())
            return result_;
        StartCounters();
        if (!CombineAll())
            return result_;
        if (!FinishChunk())
            return result_;
        return CombineResult::kOk;
    }

  private:
    void StartCounters() {
        dataLimit_ = dataLength_ < chunkSize_ ? dataLength_ : chunkSize_;
        dataLeft_ = dataLength_;
        chunkValid_ = dataLimit_;
        dataPos_ = 1;
        keyPos_ = 1;
        dataOffset_ = 0;
        keyOffset_ = 0;
        bytesDone_ = 0;
    }

    // Runs the passes until the data position passes the data's end; a cycle of a laid-out
    // key pattern goes as one step where the counters allow it.
    bool CombineAll() {
        for (;;) {
            if (AtSteadyCycle()) {
                if (!SteadyCycles())
                    return false;
                if (dataPos_ > dataLeft_)
                    break;
                continue;
            }
            if (!CombinePass() || !StepCounters())
                return false;
            if (dataPos_ > dataLeft_)
                break;
        }
        return true;
    }

    bool AtSteadyCycle() const {
        return pattern_ != nullptr && keyPos_ == 1 && keyOffset_ == 0 &&
               std::uint64_t{dataPos_} + keyChunk_ <= dataLimit_;
    }

    // One pass of the counters, exactly as the format defines them.
    bool CombinePass() {
        const std::uint32_t dataDistance = dataLimit_ - dataPos_;
        const std::uint32_t keyDistance = keyChunk_ - keyPos_;
        if (dataDistance <= 3 || keyDistance <= 3)
            return Combine(dataOffset_, keyOffset_, 1);
        const std::uint32_t n = (keyDistance < dataDistance ? keyDistance : dataDistance) & ~3u;
        if (!Combine(dataOffset_, keyOffset_, n))
            return false;
        dataOffset_ += n;
        keyOffset_ += n;
        dataPos_ += n;
        keyPos_ += n;
        return true;
    }

    // What follows a pass: the step over one byte, or the next data chunk, and the key's
    // refill when its chunk is used up.
    bool StepCounters() {
        if (dataPos_ != dataLimit_) {
            // After a run this passes over one data byte and one key byte.
            ++dataOffset_;
            ++keyOffset_;
        } else if (dataLeft_ > chunkSize_) {
            if (!SwitchDataChunk())
                return false;
        }

        if (keyPos_ == keyChunk_) {
            Refill();
            keyOffset_ = 0;
            keyPos_ = 0;
        }

        ++keyPos_;
        ++dataPos_;
        return true;
    }

    bool PrepareKey() {
        if (!key_.isFile) {
            keyChunkIndex_ = 0;
            keyChunk_ = static_cast<std::uint32_t>(key_.stringKey.size());
            std::memcpy(constantKey_, key_.stringKey.data(), keyChunk_);
        } else if (key_.fileSize < key_.keyLength) {
            // A file that shrank since it was measured would leave key bytes the file never
            // gave: the job stops rather than combine with them.
            return Fail(CombineResult::kKeyReadFailed);
        } else if (key_.keyLength <= chunkSize_) {
            keyChunkIndex_ = 0;
            keyChunk_ = key_.keyLength;
            if (!io_.ReadKey(0, constantKey_, keyChunk_))
                return Fail(CombineResult::kKeyReadFailed);
        } else {
            keyChunkIndex_ = 1;
            keyChunk_ = chunkSize_;
            ReadLayer(keyChunk_);
        }
        if (pattern_ != nullptr)
            LayOutPattern();
        return true;
    }

    // How many of count bytes a read from position transfers.
    std::uint32_t Transferable(std::uint64_t position, std::uint32_t count) const {
        if (position >= key_.fileSize)
            return 0;
        const std::uint64_t left = key_.fileSize - position;
        return left < count ? static_cast<std::uint32_t>(left) : count;
    }

    // A read of count bytes at the key file's read position into the buffer's front.
    void ReadLayer(std::uint32_t count) {
        const std::uint32_t transferred = Transferable(keyFilePosition_, count);
        if (transferred == 0)
            return;
        while (!layers_.empty() && layers_.back().length <= transferred) layers_.pop_back();
        layers_.push_back(KeyLayer{transferred, keyFilePosition_});
        keyFilePosition_ += transferred;
    }

    void Refill() {
        if (!key_.isFile)
            return;
        if (keyChunkIndex_ == 0) {
            // The key is read again from its first byte: the same bytes come back.
            keyChunk_ = key_.keyLength;
            return;
        }
        keyChunk_ = LongKeyChunk(key_.keyLength, keyChunkIndex_, chunkSize_);
        ++keyChunkIndex_;
        ReadLayer(keyChunk_);
    }

    // The steady cycles of a constant key: from a refill on, as long as the chunk's end is
    // more than a cycle away, every cycle of keyChunk data bytes combines byte j with key byte
    // j, except the byte just after the first run.
    void LayOutPattern() {
        const std::uint32_t k = keyChunk_;
        patternLength_ = PatternLength(k);
        for (std::uint32_t i = 0; i < patternLength_; i += k)
            std::memcpy(pattern_ + i, constantKey_, k);
        if (k > 4) {
            const std::uint32_t skipped = (k - 1) & ~3u;
            for (std::uint32_t i = skipped; i < patternLength_; i += k) pattern_[i] = 0;
        }
    }

    bool SteadyCycles() {
        const std::uint32_t k = keyChunk_;
        std::uint32_t cycles = (dataLimit_ - dataPos_) / k;
        // No further cycle than the one that passes the end of the data.
        const std::uint32_t needed = (dataLeft_ - dataPos_) / k + 1;
        if (cycles > needed)
            cycles = needed;
        const std::uint32_t bytes = cycles * k;

        std::uint32_t d = dataOffset_;
        std::uint32_t n = Clip(d, bytes);
        std::uint32_t phase = 0;
        while (n > 0) {
            if (!EnsurePiece(d))
                return false;
            const std::uint32_t inPiece = pieceStart_ + pieceLength_ - d;
            const std::uint32_t m = n < inPiece ? n : inPiece;
            XorRepeating(piece_ + (d - pieceStart_), m, pattern_, patternLength_, phase);
            phase = static_cast<std::uint32_t>((phase + std::uint64_t{m}) % patternLength_);
            d += m;
            n -= m;
        }
        dataPos_ += bytes;
        dataOffset_ += bytes;
        return true;
    }

    // The part of [offset, offset + count) that holds data of the current chunk; the rest of
    // the buffer holds bytes that are never written.
    std::uint32_t Clip(std::uint32_t offset, std::uint32_t count) const {
        if (offset >= chunkValid_)
            return 0;
        const std::uint32_t room = chunkValid_ - offset;
        return count < room ? count : room;
    }

    bool Combine(std::uint32_t dataOffset, std::uint32_t keyOffset, std::uint32_t count) {
        count = Clip(dataOffset, count);
        while (count > 0) {
            if (!EnsurePiece(dataOffset))
                return false;
            const std::uint32_t inPiece = pieceStart_ + pieceLength_ - dataOffset;
            const std::uint32_t m = count < inPiece ? count : inPiece;
            const std::uint8_t* keyBytes = KeyBytes(keyOffset, m);
            if (keyBytes == nullptr)
                return false;
            XorBytes(piece_ + (dataOffset - pieceStart_), keyBytes, m);
            dataOffset += m;
            keyOffset += m;
            count -= m;
        }
        return true;
    }

    // Key buffer bytes [offset, offset + count), count at most one piece.
    const std::uint8_t* KeyBytes(std::uint32_t offset, std::uint32_t count) {
        if (constantKey_ != nullptr)
            return constantKey_ + offset;
        const std::uint64_t end = std::uint64_t{offset} + count;
        std::uint64_t covered = 0;
        for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
            const std::uint64_t from = offset > covered ? offset : covered;
            const std::uint64_t to = end < layer->length ? end : layer->length;
            if (from < to && !io_.ReadKey(layer->filePosition + from, keyPiece_ + (from - offset),
                                          static_cast<std::uint32_t>(to - from))) {
                Fail(CombineResult::kKeyReadFailed);
                return nullptr;
            }
            covered = layer->length;
        }
        // The first read covers a whole chunk of a file at least as long as the key, so
        // every byte the counters reach was read from the file; a gap would be key bytes
        // nobody gave.
        if (covered < end) {
            Fail(CombineResult::kKeyReadFailed);
            return nullptr;
        }
        return keyPiece_;
    }

    // Makes the piece that holds data offset current, writing out the pieces before it.
    bool EnsurePiece(std::uint32_t offset) {
        while (offset >= pieceStart_ + pieceLength_) {
            if (!NextPiece())
                return false;
        }
        return true;
    }

    bool NextPiece() {
        if (pieceLength_ > 0 && !io_.WriteOutput(piece_, pieceLength_))
            return Fail(CombineResult::kWriteFailed);
        pieceStart_ += pieceLength_;
        const std::uint32_t left = chunkValid_ - pieceStart_;
        pieceLength_ = left < pieceSize_ ? left : pieceSize_;
        if (pieceLength_ > 0 && !io_.ReadData(piece_, pieceLength_))
            return Fail(CombineResult::kReadFailed);
        return true;
    }

    // Writes the rest of the current chunk: its last combined piece and any bytes after the
    // last combined one.
    bool FinishChunk() {
        do {
            if (!NextPiece())
                return false;
        } while (pieceLength_ > 0);
        pieceStart_ = 0;
        return true;
    }

    bool SwitchDataChunk() {
        bytesDone_ += dataLimit_;
        std::uint64_t percent = std::uint64_t{bytesDone_} * 100 / dataLength_;
        if (percent >= 100)
            percent = 99;
        io_.Progress(static_cast<std::int32_t>(100 + percent));
        if (!FinishChunk())
            return false;
        dataLimit_ = dataLeft_ < chunkSize_ ? dataLeft_ : chunkSize_;
        dataLeft_ -= dataLimit_;
        chunkValid_ = dataLeft_ < chunkSize_ ? dataLeft_ : chunkSize_;
        // The key starts again at the buffer's front; keyPos goes on counting.
        dataOffset_ = 0;
        keyOffset_ = 0;
        dataPos_ = 0;
        return true;
    }

    bool Fail(CombineResult result) {
        result_ = result;
        return false;
    }

    CombineIo& io_;
    const StreamKey& key_;
    const std::uint32_t dataLength_;
    const std::uint32_t chunkSize_;
    const std::uint32_t pieceSize_;

    // The counters, all modulo 2^32.
    std::uint32_t dataPos_ = 0;
    std::uint32_t dataLimit_ = 0;
    std::uint32_t dataLeft_ = 0;
    std::uint32_t dataOffset_ = 0;
    std::uint32_t keyPos_ = 0;
    std::uint32_t keyOffset_ = 0;
    std::uint32_t keyChunk_ = 0;
    std::uint32_t keyChunkIndex_ = 0;
    std::uint32_t bytesDone_ = 0;

    // The key buffer: whole in memory for a constant key, else the reads that shaped it.
    std::uint8_t* constantKey_ = nullptr;
    std::vector<KeyLayer> layers_;
    std::uint64_t keyFilePosition_ = 0;
    std::uint8_t* keyPiece_ = nullptr;
    std::uint8_t* pattern_ = nullptr;
    std::uint32_t patternLength_ = 0;

    // The data bytes of the current chunk that are in memory: [pieceStart_, +pieceLength_).
    std::uint8_t* piece_ = nullptr;
    std::uint32_t pieceStart_ = 0;
    std::uint32_t pieceLength_ = 0;
    // Bytes of the current chunk that hold data.
    std::uint32_t chunkValid_ = 0;

    CombineResult result_ = CombineResult::kOk;
};

}  // namespace

platform::SecretString MakeStringKey(std::string_view keyString) {
    const std::string_view s = keyString.empty() ? kDefaultKeyString : keyString;
    const std::size_t copies = (kMinimumStringKey + s.size() - 1) / s.size();
    platform::SecretString key;
    key.reserve(copies * s.size());
    for (std::size_t i = 0; i < copies; ++i) key.append(s);
    return key;
}

std::uint32_t LongKeyChunk(std::uint32_t keyLength, std::uint32_t keyChunkIndex,
                           std::uint32_t chunkSize) {
    const std::uint32_t rest = keyLength - keyChunkIndex * chunkSize;
    return rest < chunkSize ? rest : chunkSize;
}

std::size_t CombineWorkspaceSize(const StreamKey& key, std::uint32_t chunkSize,
                                 std::uint32_t pieceSize) {
    std::size_t size = pieceSize;
    if (IsConstantKey(key, chunkSize)) {
        const std::uint32_t k = ConstantKeyLength(key);
        size += k;
        if (k <= kPatternMaxKey)
            size += PatternLength(k);
    } else {
        size += pieceSize;
    }
    return size;
}

CombineResult CombineStream(CombineIo& io, const StreamKey& key, std::uint32_t dataLength,
                            std::uint32_t chunkSize, std::uint32_t pieceSize,
                            std::uint8_t* workspace) {
    Combiner combiner(io, key, dataLength, chunkSize, pieceSize, workspace);
    return combiner.Run();
}

}  // namespace tandrix
