// Keyed hashes for the key-use record: a key's fingerprint (libsodium's keyed BLAKE2b), a
// file's content (xxHash's XXH3-128 with a secret), and the check of one stored entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

using Digest128 = std::array<std::uint8_t, 16>;

// The key of the fingerprint and the secret of the content hash.
inline constexpr std::size_t kFingerprintKeySize = 32;
inline constexpr std::size_t kContentSecretSize = 192;

// The keyed BLAKE2b of data, 16 bytes long.
Digest128 KeyedFingerprint(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// An unkeyed 64-bit check of bytes, to tell a damaged entry from a whole one.
std::uint64_t EntryCheck(std::span<const std::uint8_t> bytes);

// The XXH3-128 of a stream of bytes with a secret of kContentSecretSize bytes, fed in pieces.
class ContentHasher {
  public:
    explicit ContentHasher(std::span<const std::uint8_t> secret);
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void Update(const void* bytes, std::size_t count);
    Digest128 Digest() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Fills buffer with random bytes from the kernel; false when it cannot.
bool RandomBytes(std::span<std::uint8_t> buffer);

}  // namespace platform
