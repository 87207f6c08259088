// Key files: measuring and selecting one, writing generated key bytes, limiting the count.
// These decide and report; ui/key_file_presenter.h shows what they report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "platform/file.h"
#include "platform/link_trust.h"
#include "platform/system_error.h"

namespace tandrix {

// A key is measured in 32 bits: a key file of 4 GiB or more is refused, never cut.
inline constexpr char kKeyTooLargeText[] =
    "Key file error. The file is 4 GB or larger, which is too large to use as a key.";
inline constexpr char kKeyFileName[] = "KeyFile.txt";

// What measuring a key file found.
enum class KeyFileCheck {
    kUsable,
    kPathTooLong,  // refused before it was opened
    kMissing,      // cannot be opened, or not a regular file
    kTooLarge,     // 4 GiB or more
};

struct PreparedKeyFile {
    KeyFileCheck check = KeyFileCheck::kMissing;
    // The host path that was measured (or refused).
    std::string path;
    // A usable key in XOR mode that is shorter than the input.
    bool shorterThanInput = false;
    // The bytes of a usable key file.
    std::uint32_t length = 0;
    // A usable key file stays open (and so held against other opens) until this goes, so
    // that the warning about it is shown while it is still the file that was measured.
    platform::File file;
    // Why a missing key file could not be opened or measured, in the system's words; ok when
    // it opened (a device, for one, counts as missing all the same).
    platform::SystemError reason;
};

// What a key is to combine: in XOR mode (not a container) the input's dataLength bytes, which
// a shorter key would repeat over.
struct KeyUse {
    bool xorMode = false;
    std::uint32_t dataLength = 0;
};

// Whether a job can be keyed with the file measured: a usable one of at least one byte. The
// window selects an empty one all the same, and its job then refuses it.
bool KeysAJob(const PreparedKeyFile& prepared);

// The short-key rule: a key of keyLength bytes is warned about for this use.
bool KeyIsShort(std::uint32_t keyLength, const KeyUse& use);
// The use a job's fields describe: XOR mode unless it is a container's, and its input's length.
KeyUse KeyUseOf(const JobState& job);
// The stricter rule of a job nobody watches: a key of keyLength bytes that would repeat over
// the data it makes, whether XORed or sealed. Opening takes the key the container was sealed
// with, whatever its length, so it is never short there.
bool KeyRepeatsInJob(std::uint32_t keyLength, const JobState& job);

// Measures the key file at path and selects it into key (keySpec, keyLength, keyReady) as one
// the user chose; a file that cannot be used leaves no key selected.
PreparedKeyFile PrepareKeyFile(KeySelection& key, const char* path, const KeyUse& use);
// The same for the key file that a container or a key ring named (placedKeyName): it is
// selected only when the file opened is the one its place was found for (placedKey); any
// other counts as missing.
PreparedKeyFile PreparePlacedKeyFile(KeySelection& key, const KeyUse& use);

enum class KeyFileWrite {
    kWritten,
    kPathTooLong,   // "KeyFile.txt" in outputDir does not fit its field
    kWriteFailed,   // nothing new has the name; an older key file is as it was
    kSourceFailed,  // the bytes could not be made; nothing new has the name
    kNoMemory,      // no block to make them in; nothing new has the name
    kLinkRefused,   // the way to the name runs through a link of another account: refusedLink
};

struct WrittenKeyFile {
    KeyFileWrite result = KeyFileWrite::kWriteFailed;
    std::string path;
    std::optional<platform::RefusedLink> refusedLink;
};

// Where a new key file goes: "KeyFile.txt" in outputDir, with that folder made (one level).
// result is kPathTooLong when the path does not fit its field, else kWriteFailed (nothing is
// written yet).
WrittenKeyFile KeyFileInOutputDir(std::string_view outputDir);

// Writes count bytes as "KeyFile.txt" in outputDir. The new file takes the name only when
// every byte is written. Selects nothing: the caller prepares the written file as the key.
WrittenKeyFile WriteKeyFileBytes(std::string_view outputDir, const void* bytes,
                                 std::uint32_t count);

// Fills block with the key's next bytes; false when it cannot.
using KeyBytesSource = std::function<bool(std::span<std::byte> block)>;
// The block a streamed key file is made in, whatever its size: large enough for the crypto
// routine to fill it on several threads at once.
inline constexpr std::uint32_t kKeyFileBlock = 16u << 20;

// As WriteKeyFileBytes, for count bytes that source makes piece by piece into one block of
// kKeyFileBlock bytes, so that no key needs memory of its own size.
WrittenKeyFile WriteKeyFileFrom(std::string_view outputDir, const KeyBytesSource& source,
                                std::uint32_t count);

// "KeyFile.txt" in folder, or empty when that path does not fit its field.
std::string KeyFileTargetIn(std::string_view folder);
// Whether a file (not a folder) stands at path.
bool FileStandsAt(const std::string& path);
// Whether writing to path would replace something: a file, or a name that is in use without
// being a folder, such as a symbolic link whose file is missing (writing makes that file).
bool OutputNameTaken(const std::string& path);

// A non-zero count below the key's length shortens the key to it.
void LimitKeyLengthTo(KeySelection& key, std::uint32_t count);

}  // namespace tandrix
