/*
 * Drives the provider calls through their whole order: acquire a context, draw random bytes from
 * it, release it. A named container must first be created with CRYPT_NEWKEYSET before a plain
 * acquire opens it, and it outlives the release of its handle. That memory is shared by the tests,
 * so the fixture clears it before each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/testing/hooks.h"
#include "support/process_state_fixture.h"

namespace platform {
namespace {

class CryptoProviderTest : public tandrix::test::ProcessStateTest {
  protected:
    // Several tests create the same container name; without this, one left by an earlier test in
    // the process would make the next creation fail.
    void SetUp() override { crypto_faults::ForgetContainers(); }
};

TEST_F(CryptoProviderTest, ContainerIsOpenedOnlyOnceItWasCreated) {
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, 0));
    ASSERT_TRUE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    // Created once, it opens; creating it again fails.
    ASSERT_TRUE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, 0));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_FALSE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // Another container is another name.
    EXPECT_FALSE(CryptAcquireContextA(&provider, "other", nullptr, PROV_RSA_FULL, 0));
}

TEST_F(CryptoProviderTest, RefusesWhatItDoesNotProvide) {
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(CryptAcquireContextA(nullptr, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // The name is still free here, so a refusal comes from the provider type and not from an
    // existing container.
    EXPECT_FALSE(CryptAcquireContextA(&provider, "TNDX", nullptr, 24, CRYPT_NEWKEYSET));
    EXPECT_FALSE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, 0x10));
    BYTE byte = 0;
    EXPECT_FALSE(CryptGenRandom(0, 1, &byte));
    EXPECT_FALSE(CryptReleaseContext(0, 0));
}

TEST_F(CryptoProviderTest, RandomBytesFillTheWholeBuffer) {
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // Small and large requests; the large one is filled in parts, so every part is looked at.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{(20u << 20) + 3}}) {
        std::vector<BYTE> buffer(size + 1, 0);
        // The buffer is one byte longer than the request, and this marker in the extra byte must
        // survive the call.
        buffer[size] = 0xA5;
        ASSERT_TRUE(CryptGenRandom(provider, static_cast<DWORD>(size), buffer.data())) << size;
        EXPECT_EQ(buffer[size], 0xA5) << "wrote past the end";
        // No 4 KiB block left zero, and no two blocks alike.
        std::set<std::string> blocks;
        // Looks at whole blocks only: the largest size gives 5120 blocks and leaves 3 odd bytes,
        // sizes 0 and 1 give none. A part left unfilled shows as zeros, a part filled twice alike
        // as a failed insert.
        for (std::size_t at = 0; at + 4096 <= size; at += 4096) {
            const std::string block(reinterpret_cast<const char*>(buffer.data() + at), 4096);
            EXPECT_NE(block, std::string(4096, '\0')) << at;
            EXPECT_TRUE(blocks.insert(block).second) << at;
        }
    }
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

TEST_F(CryptoProviderTest, InjectedFailures) {
    HCRYPTPROV provider = 0;
    crypto_faults::FailAcquire(true);
    EXPECT_FALSE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    crypto_faults::FailAcquire(false);
    // Creating under the same name now works, so the failed acquire left no container behind.
    ASSERT_TRUE(CryptAcquireContextA(&provider, "TNDX", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    crypto_faults::FailGenRandom(true);
    BYTE bytes[16] = {};
    EXPECT_FALSE(CryptGenRandom(provider, sizeof bytes, bytes));
    // Random bytes are still set to fail here; the release must work regardless.
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

}  // namespace
}  // namespace platform
