/*
 * Makes a key of random bytes and has it written as the new key file. GenerateKeyFile opens the
 * random source, settles the size, checks the target name and only then lets WriteKeyFileFrom pull
 * the bytes through KeyRandomSource::Fill, block by block. An early return leaves written at its
 * defaults, so read stop first.
 */
#include "keys/key_generator.h"

#include "core/key_selection.h"

namespace tandrix {

namespace {

constexpr char kContainerName[] = "TNDX";

}  // namespace

std::optional<std::uint32_t> GeneratedKeySize(std::uint32_t dataLength) {
    const std::uint32_t size = NextPowerOfTwo(dataLength);
    if (size == 0)
        return std::nullopt;
    return size;
}

// Counts the bits in size and shifts 1 left that often, so an exact power still moves up: 5 has 3
// bits and gives 8, 8 has 4 and gives 16.
std::uint32_t NextPowerOfTwo(std::uint32_t size) {
    std::uint32_t bits = 0;
    for (std::uint32_t a = size; a != 0; a >>= 1) ++bits;
    if (bits == 0)
        bits = 1;
    std::uint32_t result = 1;
    // One place at a time, since a single shift by 32 is undefined for a 32-bit value; 32 steps
    // leave a plain 0, which GeneratedKeySize turns into no size.
    for (std::uint32_t i = 0; i < bits; ++i) result <<= 1;
    return result;
}

KeyRandomSource::KeyRandomSource() {
    // The first call opens an existing key container; the second creates one when that fails.
    ready_ = platform::CryptAcquireContextA(&provider_, kContainerName, nullptr,
                                            platform::PROV_RSA_FULL, 0) ||
             platform::CryptAcquireContextA(&provider_, kContainerName, nullptr,
                                            platform::PROV_RSA_FULL, platform::CRYPT_NEWKEYSET);
}

KeyRandomSource::~KeyRandomSource() {
    if (ready_)
        platform::CryptReleaseContext(provider_, 0);
}

bool KeyRandomSource::Fill(std::span<std::byte> block) const {
    // The block is at most kKeyFileBlock bytes, so its size fits the routine's 32 bits.
    return platform::CryptGenRandom(provider_, static_cast<std::uint32_t>(block.size()),
                                    reinterpret_cast<std::uint8_t*>(block.data()));
}

KeyGeneration GenerateKeyFile(const KeyGenerationRequest& request) {
    KeyGeneration outcome;
    const KeyRandomSource source;
    if (!source.ready())
        return outcome;
    if (request.forDataLength) {
        const std::optional<std::uint32_t> size = GeneratedKeySize(*request.forDataLength);
        if (!size) {
            outcome.stop = KeyGenerationStop::kInputTooLarge;
            return outcome;
        }
        outcome.size = *size;
    } else {
        outcome.size = request.size;
    }
    outcome.target = KeyFileTargetIn(request.outputDir);
    if (!outcome.target.empty()) {
        outcome.refusedLink = platform::FindRefusedLink(outcome.target.c_str());
        if (outcome.refusedLink) {
            outcome.stop = KeyGenerationStop::kLinkRefused;
            return outcome;
        }
        // replace waives just this check; the link check above holds even then.
        if (!request.replace && OutputNameTaken(outcome.target)) {
            outcome.stop = KeyGenerationStop::kExists;
            return outcome;
        }
    }
    if (request.outputDir.size() > PathText::kCapacity) {
        outcome.stop = KeyGenerationStop::kFolderTooLong;
        return outcome;
    }
    outcome.stop = KeyGenerationStop::kWriteTried;
    KeyGenerationProgress* const progress = request.progress;
    if (progress != nullptr)
        progress->size.store(outcome.size, std::memory_order_relaxed);
    // An input of 40 MiB gets a 64 MiB key, so the lambda runs four times with 16 MiB each.
    outcome.written = WriteKeyFileFrom(
        request.outputDir,
        [&source, progress](std::span<std::byte> block) {
            if (progress != nullptr)
                progress->made.fetch_add(block.size(), std::memory_order_relaxed);
            return source.Fill(block);
        },
        outcome.size);
    return outcome;
}

}  // namespace tandrix
