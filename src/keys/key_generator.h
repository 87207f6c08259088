// The key generator: random bytes for a "KeyFile.txt" as large as the next power of two above
// the input's size. ui/key_generator_presenter.h writes and selects them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "keys/key_file.h"
#include "platform/crypto.h"
#include "platform/link_trust.h"

namespace tandrix {

// The smallest power of two above size; 0 gives 2, and 2^31 or more gives 0 (the doubling
// overflows in 32 bits).
std::uint32_t NextPowerOfTwo(std::uint32_t size);
// The size of the key generated for an input of dataLength bytes; none for an input of 2 GiB
// or more, whose key would be empty.
std::optional<std::uint32_t> GeneratedKeySize(std::uint32_t dataLength);

// The crypto routine random keys come from, released when it goes.
class KeyRandomSource {
  public:
    KeyRandomSource();
    ~KeyRandomSource();
    KeyRandomSource(const KeyRandomSource&) = delete;
    KeyRandomSource& operator=(const KeyRandomSource&) = delete;

    // False when the crypto routine could not be initialised.
    bool ready() const { return ready_; }
    // Fills block with random bytes; false when the crypto routine fails.
    bool Fill(std::span<std::byte> block) const;

  private:
    platform::HCRYPTPROV provider_ = 0;
    bool ready_ = false;
};

// Generating "KeyFile.txt", the window's Create and tandrix-cli's generate: where its checks
// stopped it, in the order they are made.
enum class KeyGenerationStop {
    kNoCrypto,       // the crypto routine could not be initialised; nothing else was tried
    kInputTooLarge,  // an input of 2 GiB or more, whose key would be empty
    kLinkRefused,    // "KeyFile.txt" is reached through a link of another account: refusedLink
    kExists,         // something stands at "KeyFile.txt" and replacing it was not allowed
    kFolderTooLong,  // the output folder does not fit its field
    kWriteTried,     // every check passed: written says how the write went
};

// How far a generation has come, for a front end that shows it from another thread: the key's
// size once known (0 before) and the bytes made.
struct KeyGenerationProgress {
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::uint64_t> made{0};
};

struct KeyGenerationRequest {
    // The folder "KeyFile.txt" goes to.
    std::string_view outputDir;
    // The key is for an input of this length (the next power of two above it), or else of
    // size bytes.
    std::optional<std::uint32_t> forDataLength;
    std::uint32_t size = 0;
    // Whether something standing at "KeyFile.txt" may be replaced: the user agreed, or --force.
    bool replace = false;
    KeyGenerationProgress* progress = nullptr;
};

struct KeyGeneration {
    KeyGenerationStop stop = KeyGenerationStop::kNoCrypto;
    // The key's size, once known.
    std::uint32_t size = 0;
    // "KeyFile.txt" in the folder; empty when that path does not fit its field.
    std::string target;
    std::optional<platform::RefusedLink> refusedLink;
    WrittenKeyFile written;
};

// Checks in one order (the crypto routine, the key's size, what stands at "KeyFile.txt", the
// folder's length), then writes the key's random bytes. A front end that may ask about kExists
// calls again with replace once the user agreed; the checks are made again.
KeyGeneration GenerateKeyFile(const KeyGenerationRequest& request);

}  // namespace tandrix
