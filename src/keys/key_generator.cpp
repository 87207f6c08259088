#include "keys/key_generator.h"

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

std::uint32_t NextPowerOfTwo(std::uint32_t size) {
    std::uint32_t bits = 0;
    for (std::uint32_t a = size; a != 0; a >>= 1) ++bits;
    if (bits == 0)
        bits = 1;
    std::uint32_t result = 1;
    for (std::uint32_t i = 0; i < bits; ++i) result <<= 1;
    return result;
}

KeyRandomSource::KeyRandomSource() {
    ready_ = platform::CryptAcquireContextA(&provider_, kContainerName, nullptr,
                                            platform::PROV_RSA_FULL, 0) ||
             platform::CryptAcquireContextA(&provider_, kContainerName, nullptr,
                                            platform::PROV_RSA_FULL, platform::CRYPT_NEWKEYSET);
}

KeyRandomSource::~KeyRandomSource() {
    if (ready_)
        platform::CryptReleaseContext(provider_, 0);
}

bool KeyRandomSource::Fill(platform::BYTE* block, platform::DWORD count) const {
    return platform::CryptGenRandom(provider_, count, block) != platform::FALSE;
}

}  // namespace tandrix
