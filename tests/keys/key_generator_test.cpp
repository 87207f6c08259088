/*
 * Checks how a key file gets its size, its bytes and its place. NextPowerOfTwo gives the size for
 * an input's length; GenerateKey takes that length from App() and leaves the new key's path,
 * length and ready flag there; GenerateKeyFile does the same work from a request and reports where
 * it stopped. App() and the injected faults are shared state, so a case sets the fields it relies
 * on and switches its fault off before the next one runs.
 */
#include "keys/key_generator.h"

#include <filesystem>
#include <optional>
#include <string>

#include "keys_fixture.h"
#include "platform/crypto.h"
#include "platform/fault_injection.h"
#include "platform/testing/hooks.h"
#include "ui/app_state.h"
#include "ui/key_file_presenter.h"
#include "ui/key_generator_presenter.h"

namespace tandrix {
namespace {

using test::KeysTest;

class NextPowerOfTwoTest : public KeysTest {};

TEST_F(NextPowerOfTwoTest, SmallestPowerAboveTheSize) {
    // The power is strictly above the size, so an exact power moves on: 1023 gives 1024, but 1024
    // gives 2048. The smallest answer is 2, even for 0. From 0x80000000 on, the next power is
    // 2^32, which 32 bits cannot hold, and 0 stands for "no size".
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 2},           {1, 2},       {2, 4},
        {3, 4},           {4, 8},       {1000, 1024},
        {1023, 1024},     {1024, 2048}, {0x7FFFFFFFu, 0x80000000u},
        {0x80000000u, 0},  // the doubling overflows
        {0xFFFFFFFFu, 0},
    };
    for (const auto& [size, power] : cases) EXPECT_EQ(NextPowerOfTwo(size), power) << size;
}

class KeyGeneratorTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        out_ = Path("out");
        // Without a window the key is written into outputDir.
        App().outputDir = out_;
        // Compared as text with App().keySpec and generation.target, so the separator counts too,
        // not just the file it leads to.
        keyPath_ = out_ + "/KeyFile.txt";
    }
    std::string out_;
    std::string keyPath_;
};

TEST_F(KeyGeneratorTest, KeySizeFollowsTheInput) {
    const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 2}, {1000, 1024}, {1024, 2048}};
    std::string previous;
    // From the second case on, KeyFile.txt still stands from the case before, and
    // GenerateKey(nullptr) replaces it without a question.
    for (const auto& [dataLength, keySize] : cases) {
        App().dataLength = dataLength;
        GenerateKey(nullptr);
        const std::string key = ReadBytes(keyPath_);
        EXPECT_EQ(key.size(), keySize) << dataLength;
        EXPECT_EQ(App().keySpec, keyPath_);
        EXPECT_EQ(App().keyLength, keySize);
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_NE(key, previous);
        // Two random bytes are both zero once in 65536 runs, so the check for an all-zero key is
        // left to the sizes from 1024 on.
        EXPECT_TRUE(keySize < 1024 || key != std::string(keySize, '\0'));
        previous = key;
    }
}

// The key size rule gives 0 for such an input: an empty key file would be no key at all, so
// Create refuses and says why, and the key chosen before stays.
TEST_F(KeyGeneratorTest, InputOf2To31BytesIsRefused) {
    for (const std::uint32_t dataLength : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dataLength);
        App().dataLength = dataLength;
        App().keySpec = Path("previous.bin");
        App().keyReady = 1;
        ::testing::internal::CaptureStderr();
        GenerateKey(nullptr);
        // Without a window the refusal goes to stderr. This call also ends the capture, and
        // googletest allows one at a time, so the next round can start its own.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Cannot create Keyfile. The input file is 2 GB or larger, and a key file for it "
                  "would be larger than a key can be. No key file was made.\n");
        EXPECT_FALSE(Exists(keyPath_));
        EXPECT_EQ(App().keySpec, Path("previous.bin"));
        EXPECT_EQ(App().keyReady, 1u);
    }
}

TEST_F(KeyGeneratorTest, FailuresWriteNoKeyAndKeepTheSelection) {
    struct Case {
        const char* name;
        void (*arm)();
    };
    const Case cases[] = {
        {"provider", [] { platform::crypto_faults::FailAcquire(true); }},
        {"random bytes", [] { platform::crypto_faults::FailGenRandom(true); }},
        {"memory", [] { platform::faults::FailNth(platform::faults::Operation::Alloc, 1); }},
    };
    for (const Case& c : cases) {
        App().dataLength = 1000;
        App().keySpec = "earlier.key";
        // No generated length could be 77, which is not a power of two, so an overwritten field
        // would show.
        App().keyLength = 77;
        App().keyReady = 1;
        // Armed after the fields are set, so that nothing but GenerateKey runs with the fault on.
        // All three switches are reset before the checks, whichever was armed, so the next case
        // meets its own fault alone.
        c.arm();
        GenerateKey(nullptr);
        platform::crypto_faults::FailAcquire(false);
        platform::crypto_faults::FailGenRandom(false);
        platform::faults::Reset();
        EXPECT_FALSE(Exists(keyPath_)) << c.name;
        EXPECT_EQ(App().keySpec, "earlier.key") << c.name;
        EXPECT_EQ(App().keyLength, 77u) << c.name;
    }
}

TEST_F(KeyGeneratorTest, WithoutAnExistingKeyFileNothingIsAsked) {
    EXPECT_TRUE(MayWriteKeyFile(nullptr));
    // Writing a file beneath it turns KeyFile.txt into a folder. That is no existing key file, so
    // the answer stays true.
    WriteBytes(out_ + "/KeyFile.txt/inside", "a folder of that name");
    EXPECT_TRUE(MayWriteKeyFile(nullptr));
}

// Generating checks in one order, the window's: the crypto routine, the key's size, what
// stands at "KeyFile.txt", the folder's length; each stop leaves the folder as it was.
TEST_F(KeyGeneratorTest, GeneratingStopsAtTheFirstCheckThatFails) {
    struct Case {
        const char* what;
        bool crypto;
        // When set, the key's size follows from it and request.size is passed over: 1000 gives
        // 1024. When empty, request.size is taken as it is, so 17 stays 17 and is not rounded up
        // to 32.
        std::optional<std::uint32_t> forDataLength;
        bool keyFileStands;
        bool replace;
        bool folderTooLong;
        KeyGenerationStop stop;
        std::uint32_t size;  // the key's size, once known
    };
    // The early rows would fail later checks as well, which is what shows the order: the first has
    // an oversized input and a key file in the way, yet stops at the crypto routine with size 0.
    const Case cases[] = {
        {"no crypto routine before all else", false, 0x80000000u, true, false, false,
         KeyGenerationStop::kNoCrypto, 0},
        {"the size before the key file there", true, 0x80000000u, true, false, false,
         KeyGenerationStop::kInputTooLarge, 0},
        {"a key file there, not to be replaced", true, 1000, true, false, false,
         KeyGenerationStop::kExists, 1024},
        {"a folder too long", true, 1000, false, false, true, KeyGenerationStop::kFolderTooLong,
         1024},
        {"a key file there, replaced", true, 1000, true, true, false,
         KeyGenerationStop::kWriteTried, 1024},
        {"a size given", true, std::nullopt, false, false, false, KeyGenerationStop::kWriteTried,
         17},
    };
    const std::string longFolder = out_ + "/" + std::string(600, 'f');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the last case would find the 1024-byte key of the case before it and, with
        // replace false, stop at kExists.
        std::filesystem::remove_all(out_);
        if (c.keyFileStands)
            WriteBytes(keyPath_, "an older key");
        platform::crypto_faults::FailAcquire(!c.crypto);
        KeyGenerationRequest request;
        request.outputDir = c.folderTooLong ? longFolder : out_;
        request.forDataLength = c.forDataLength;
        request.size = 17;
        request.replace = c.replace;
        const KeyGeneration generation = GenerateKeyFile(request);
        platform::crypto_faults::FailAcquire(false);
        EXPECT_EQ(generation.stop, c.stop);
        EXPECT_EQ(generation.size, c.size);
        if (c.stop == KeyGenerationStop::kWriteTried) {
            // kWriteTried says that all checks were passed and writing began; whether it worked is
            // told apart from that, in written.result.
            EXPECT_EQ(generation.written.result, KeyFileWrite::kWritten);
            EXPECT_EQ(ReadBytes(keyPath_).size(), c.size);
        } else {
            EXPECT_EQ(Exists(keyPath_) ? ReadBytes(keyPath_) : "",
                      c.keyFileStands ? "an older key" : "");
        }
        if (c.stop == KeyGenerationStop::kExists) {
            EXPECT_EQ(generation.target, keyPath_);
        }
    }
}

}  // namespace
}  // namespace tandrix
