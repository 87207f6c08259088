#include "keys/key_file.h"

#include <algorithm>

#include "core/host_path.h"
#include "core/text_rules.h"
#include "platform/buffer.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/name_taken.h"
#include "platform/replace_file.h"
#include "platform/unique_handle.h"

namespace tandrix {

namespace {

// The key bytes at [at, at + count) of the new file, or null when they cannot be had.
using KeyPieces = std::function<const std::byte*(std::uint64_t at, std::size_t count)>;

// The new key takes the target's name only when every byte is written, so that a failed
// write never leaves a shortened key file behind.
KeyFileWrite ReplaceFile(const std::string& path, std::uint32_t count, const KeyPieces& pieces) {
    platform::UniqueHandle file(
        platform::CreateReplacementFile(path.c_str(), platform::REPLACE_KEY_MATERIAL));
    if (!file)
        return KeyFileWrite::kWriteFailed;
    for (std::uint64_t at = 0; at < count;) {
        const auto size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kKeyFileBlock, count - at));
        const std::byte* piece = pieces(at, size);
        if (piece == nullptr)
            return KeyFileWrite::kSourceFailed;
        std::uint32_t written = 0;
        if (!platform::WriteFile(file.get(), piece, size, &written) || written != size)
            return KeyFileWrite::kWriteFailed;
        at += size;
    }
    return platform::CommitReplacementFile(file.release()) ? KeyFileWrite::kWritten
                                                           : KeyFileWrite::kWriteFailed;
}

// The pieces written as "KeyFile.txt" in outputDir.
WrittenKeyFile WriteKeyFilePieces(std::string_view outputDir, std::uint32_t count,
                                  const KeyPieces& pieces) {
    WrittenKeyFile outcome = KeyFileInOutputDir(outputDir);
    if (outcome.result == KeyFileWrite::kPathTooLong)
        return outcome;
    outcome.refusedLink = platform::FindRefusedLink(outcome.path.c_str());
    outcome.result =
        outcome.refusedLink ? KeyFileWrite::kLinkRefused : ReplaceFile(outcome.path, count, pieces);
    return outcome;
}

// The key file's length, or why it cannot be used.
// A usable key file is left open in file.
KeyFileCheck Measure(const std::string& path, std::uint32_t& length, PreparedKeyFile& prepared) {
    if (path.size() > PathText::kCapacity)
        return KeyFileCheck::kPathTooLong;
    platform::File::Opened opened = platform::File::OpenToRead(path);
    if (!opened.ok()) {
        prepared.reason = opened.error;
        return KeyFileCheck::kMissing;
    }
    const platform::Result<std::uint64_t> size = opened.file.Size();
    length = static_cast<std::uint32_t>(size.value);
    // A device's size says nothing of the bytes it gives: it counts as missing, as a key
    // ring does. keyLength has 32 bits: a larger key would be used as its size's low bits.
    if (opened.file.Kind() != platform::FileKind::kRegular || !size.ok()) {
        prepared.reason = size.error;
        return KeyFileCheck::kMissing;
    }
    if (size.value > 0xFFFFFFFFu)
        return KeyFileCheck::kTooLarge;
    prepared.file = std::move(opened.file);
    return KeyFileCheck::kUsable;
}

// Measures path and selects it; placed, when given, is the file it must turn out to be.
PreparedKeyFile Prepare(KeySelection& app, const char* path, const KeyUse& use,
                        const platform::FileIdentity* placed) {
    PreparedKeyFile prepared;
    // A copy, since the path may be keySpec itself.
    prepared.path = HostPath(path != nullptr ? path : "");
    std::uint32_t length = 0;
    prepared.check = Measure(prepared.path, length, prepared);
    // Of the file that was opened and measured, whatever the name leads to later.
    const platform::FileIdentity opened = platform::IdentityOf(prepared.file);
    if (prepared.check == KeyFileCheck::kUsable && placed != nullptr &&
        !platform::SameFile(opened, *placed)) {
        prepared.file.Close();
        prepared.check = KeyFileCheck::kMissing;
    }
    if (placed == nullptr || prepared.check != KeyFileCheck::kUsable) {
        app.placedKeyName.Clear();
        app.placedKey = {};
    }
    if (prepared.check != KeyFileCheck::kUsable) {
        app.keyLength = 0;
        app.keyReady = 0;
        app.keySpec.Clear();
        app.keyIdentity = {};
        return prepared;
    }
    app.keyIdentity = opened;
    app.keyLength = length;
    app.keyReady = 1;
    app.keySpec.Assign(prepared.path);
    prepared.length = length;
    prepared.shorterThanInput = KeyIsShort(app.keyLength, use);
    return prepared;
}

}  // namespace

bool KeysAJob(const PreparedKeyFile& prepared) {
    return prepared.check == KeyFileCheck::kUsable && prepared.length != 0;
}

bool KeyIsShort(std::uint32_t keyLength, const KeyUse& use) {
    return use.xorMode && keyLength < use.dataLength;
}

KeyUse KeyUseOf(const JobState& job) {
    return KeyUse{job.containerMode == 0, job.dataLength};
}

bool KeyRepeatsInJob(std::uint32_t keyLength, const JobState& job) {
    return job.encrypting != 0 && keyLength < job.dataLength;
}

PreparedKeyFile PrepareKeyFile(KeySelection& key, const char* path, const KeyUse& use) {
    return Prepare(key, path, use, nullptr);
}

PreparedKeyFile PreparePlacedKeyFile(KeySelection& app, const KeyUse& use) {
    // Copies, since a failed measurement clears them.
    const std::string name(app.placedKeyName.View());
    const platform::FileIdentity placed = app.placedKey;
    return Prepare(app, name.c_str(), use, &placed);
}

WrittenKeyFile KeyFileInOutputDir(std::string_view outputDir) {
    WrittenKeyFile outcome;
    outcome.path = outputDir;
    if (outcome.path.empty() || outcome.path.back() != kPathSeparator)
        outcome.path += kPathSeparator;
    outcome.path += kKeyFileName;
    if (outcome.path.size() > PathText::kCapacity) {
        outcome.result = KeyFileWrite::kPathTooLong;
        return outcome;
    }
    // Its failure is no error: the directory may exist already.
    platform::CreateDirectoryA(std::string(outputDir).c_str());
    outcome.result = KeyFileWrite::kWriteFailed;
    return outcome;
}

WrittenKeyFile WriteKeyFileBytes(std::string_view outputDir, const void* bytes,
                                 std::uint32_t count) {
    const auto* start = static_cast<const std::byte*>(bytes);
    return WriteKeyFilePieces(outputDir, count,
                              [start](std::uint64_t at, std::size_t) { return start + at; });
}

WrittenKeyFile WriteKeyFileFrom(std::string_view outputDir, const KeyBytesSource& source,
                                std::uint32_t count) {
    const platform::Buffer block = platform::Buffer::Secret(std::min(count, kKeyFileBlock));
    if (!block) {
        WrittenKeyFile outcome;
        outcome.result = KeyFileWrite::kNoMemory;
        return outcome;
    }
    return WriteKeyFilePieces(outputDir, count, [&](std::uint64_t, std::size_t size) {
        return source(block.Bytes().first(size)) ? block.data() : nullptr;
    });
}

std::string KeyFileTargetIn(std::string_view folder) {
    PathText path;
    if (!path.Assign(folder) || !EnsureTrailingBackslash(path) || !path.Append(kKeyFileName))
        return std::string();
    return std::string(path.View());
}

bool FileStandsAt(const std::string& path) {
    const std::uint32_t attributes = platform::GetFileAttributesA(path.c_str());
    return attributes != platform::INVALID_FILE_ATTRIBUTES &&
           (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool OutputNameTaken(const std::string& path) {
    return FileStandsAt(path) ||
           (platform::GetFileAttributesA(path.c_str()) == platform::INVALID_FILE_ATTRIBUTES &&
            platform::NameIsTaken(path.c_str()));
}

void LimitKeyLengthTo(KeySelection& app, std::uint32_t count) {
    if (count != 0 && count < app.keyLength)
        app.keyLength = count;
}

}  // namespace tandrix
