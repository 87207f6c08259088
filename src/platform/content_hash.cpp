#include "platform/content_hash.h"

#include <sodium.h>
#include <sys/random.h>
#include <xxhash.h>
// The library's runtime dispatch: XXH3 with the widest vector unit the processor has (AVX2
// hashes about twice as fast as the SSE2 the plain entry points use).
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

struct ContentHasher::State {
    XXH3_state_t* xxh = nullptr;
    std::array<std::uint8_t, kContentSecretSize> secret{};
};

Digest128 KeyedFingerprint(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    Digest128 digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), key.data(),
                       key.size());
    return digest;
}

std::uint64_t EntryCheck(std::span<const std::uint8_t> bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

ContentHasher::ContentHasher(std::span<const std::uint8_t> secret)
    : state_(std::make_unique<State>()) {
    // The state keeps a pointer to the secret, so it holds its own copy.
    std::memcpy(state_->secret.data(), secret.data(),
                std::min(secret.size(), state_->secret.size()));
    state_->xxh = XXH3_createState();
    XXH3_128bits_reset_withSecret(state_->xxh, state_->secret.data(), state_->secret.size());
}

ContentHasher::~ContentHasher() {
    XXH3_freeState(state_->xxh);
    sodium_memzero(state_->secret.data(), state_->secret.size());
}

void ContentHasher::Update(const void* bytes, std::size_t count) {
    XXH3_128bits_update(state_->xxh, bytes, count);
}

Digest128 ContentHasher::Digest() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    Digest128 digest{};
    std::memcpy(digest.data(), canonical.digest, digest.size());
    return digest;
}

bool RandomBytes(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace platform
