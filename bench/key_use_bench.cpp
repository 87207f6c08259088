// The key-use record's costs: the check before a job with 100,000 entries in the record (the
// lookup of a key, under the lock, without hashing the input), and the speed of the keyed
// hashes a content hash could use, on one 256 MiB buffer in memory.
//
// Usage: key_use_bench [lookups|hashes]   (both without an argument)
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>
#include <stdlib.h>
#include <xxh_x86dispatch.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "core/key_source.h"
#include "keys/key_use_record.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. An
// odd count has a true middle: 31 values give index 15, 7 values index 3; an even count would give
// the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds a throwaway folder with a key file, an input and a filled record, then times the same
// lookup again and again. If the folder cannot be made it returns without printing a result.
void Lookups() {
    char pattern[] = "/dev/shm/tandrix-key-use-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    const std::string root = pattern;
    const std::string folder = root + "/tandrix";
    const std::string keyPath = root + "/key.bin";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(keyPath) << std::string(65536, 'k');
    std::ofstream(root + "/input.bin") << "an input";
    {
        // 100,000 entries of other keys, then none of the one looked up: the whole record is
        // read and every entry compared, the most a lookup does.
        tandrix::KeyUseRecord record(folder);
        std::vector<std::uint8_t> bytes = tandrix::KeyUseRecordHeader();
        for (std::uint32_t i = 0; i < 100000; ++i) {
            tandrix::KeyUseEntry entry;
            // The counter fills the first four bytes of the key, so no two entries share a key,
            // whatever the remaining bytes hold.
            std::memcpy(entry.key.data(), &i, sizeof i);
            entry.time = 1766300000 + i;
            tandrix::AppendKeyUseEntry(entry, bytes);
        }
        // The entries were gathered in memory and go out in one write. The stream creates the file
        // but not its folder, which must exist by now.
        std::ofstream(folder + "/key-uses", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Job and key source are set up once, outside the timed part, and shared by all the rounds.
    tandrix::JobState job;
    job.inputPath.Assign(root + "/input.bin");
    tandrix::KeySelection key;
    tandrix::UseKeySource(job, key, tandrix::KeySource::File(keyPath));
    std::vector<double> ms;
    for (int round = 0; round < 31; ++round) {
        const Clock::time_point start = Clock::now();
        const tandrix::KeyUseLookup lookup = tandrix::LookUpKeyUse(job, folder);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Tested after the clock was read, so it adds nothing to the time. Another verdict is
        // reported, but the round still counts.
        if (lookup.check.verdict != tandrix::KeyUseVerdict::kNewKey)
            std::printf("unexpected verdict\n");
    }
    std::printf("lookup in 100000 entries: median %.2f ms, min %.2f, max %.2f (31 rounds)\n",
                Median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
    std::filesystem::remove_all(root);
}

// Each round hands the whole buffer to hash, so setting up and freeing its state is timed too. The
// speed is in decimal gigabytes: 268,435,456 bytes in a median of 0.1 s print as 2.68 GB/s.
template <typename Hash>
void TimeHash(const char* name, const std::vector<std::uint8_t>& data, Hash hash) {
    std::vector<double> seconds;
    for (int round = 0; round < 7; ++round) {
        const Clock::time_point start = Clock::now();
        hash(data);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("%-28s median %6.2f GB/s\n", name, data.size() / Median(seconds) / 1e9);
}

void Hashes() {
    // Fed in 1 MiB pieces, as a job's reads and writes come.
    constexpr std::size_t kPiece = 1 << 20;
    // The size must stay a multiple of kPiece, here 256 pieces, because the loops below pass a
    // full piece each time and never shorten the last.
    std::vector<std::uint8_t> data(256u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
    // XXH3 refuses secrets under 136 bytes, and the state refers to this buffer instead of copying
    // it, so it must outlive the hashing.
    std::vector<std::uint8_t> secret(192, 0x5a);
    std::vector<std::uint8_t> key(32, 0xa5);
    TimeHash("XXH3-128 with a secret", data, [&](const std::vector<std::uint8_t>& d) {
        XXH3_state_t* state = XXH3_createState();
        XXH3_128bits_reset_withSecret(state, secret.data(), secret.size());
        for (std::size_t at = 0; at < d.size(); at += kPiece)
            XXH3_128bits_update(state, d.data() + at, kPiece);
        // The volatile store keeps the compiler from discarding the digest as unused.
        volatile XXH128_hash_t out = XXH3_128bits_digest(state);
        (void)out;
        XXH3_freeState(state);
    });
    TimeHash("BLAKE2b keyed (libsodium)", data, [&](const std::vector<std::uint8_t>& d) {
        crypto_generichash_state state;
        // The 16 bytes asked for here must match the length given to the final call; they equal
        // the 128 bits of the XXH3 digest.
        crypto_generichash_init(&state, key.data(), key.size(), 16);
        for (std::size_t at = 0; at < d.size(); at += kPiece)
            crypto_generichash_update(&state, d.data() + at, kPiece);
        unsigned char out[16];
        crypto_generichash_final(&state, out, sizeof out);
    });
    TimeHash("HMAC-SHA256 (OpenSSL)", data, [&](const std::vector<std::uint8_t>& d) {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        // A writable array, since the parameter constructor takes a non-const char pointer; the
        // length 0 passed with it makes OpenSSL measure the string.
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                     OSSL_PARAM_construct_end()};
        EVP_MAC_init(ctx, key.data(), key.size(), params);
        for (std::size_t at = 0; at < d.size(); at += kPiece)
            EVP_MAC_update(ctx, d.data() + at, kPiece);
        unsigned char out[32];
        std::size_t length = 0;
        EVP_MAC_final(ctx, out, &length, sizeof out);
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A missing or empty argument runs both parts, lookups first; an unknown word runs neither and
    // still exits with 0.
    const std::string what = argc > 1 ? argv[1] : "";
    if (what.empty() || what == "lookups")
        Lookups();
    if (what.empty() || what == "hashes")
        Hashes();
    return 0;
}
