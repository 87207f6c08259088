// keystore status, fill and take: the key store's bytes move as the window's KeyStore
// button moves them, and its questions become refusals unless an option accepts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"

namespace tandrix::test {
namespace {

class CliKeyStoreTest : public CliTest {
  public:
    std::string Store() const { return Path("data/Orvantek/Random/keyblock.txt"); }
    std::string Pad() const { return Path("data/Orvantek/Tockwell/PAD.txt"); }
    static bool HasLine(const ProgramRun& run, const std::string& line) {
        const std::vector<std::string> lines = Lines(run.err);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(CliKeyStoreTest, FillSetsUpTheStoreAndTakeCutsKeysFromItsFront) {
    const std::string pad = Varied(2000, 5);
    WriteBytes(Pad(), pad);
    const ProgramRun before = Cli({"keystore", "status"});
    EXPECT_EQ(before.status, 2);
    EXPECT_TRUE(HasLine(
        before, std::string(kStoreSetUpQuestion) + " (tandrix-cli keystore fill sets it up)"))
        << before.err;

    const ProgramRun fill = Cli({"keystore", "fill"});
    EXPECT_EQ(fill.status, 0) << fill.err;
    EXPECT_EQ(fill.out, "KeyStore holds 2000 bytes: " + Store() + "\n");
    EXPECT_EQ(ReadBytes(Store()), pad);
    EXPECT_EQ(ReadBytes(Pad()), "");

    // An input of 1,000 bytes takes a key of 1,024, the store's first bytes.
    WriteBytes(Path("docs/report.doc"), Varied(1000, 6));
    const ProgramRun take =
        Cli({"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys")});
    EXPECT_EQ(take.status, 0) << take.err;
    EXPECT_EQ(take.out, Path("keys/KeyFile.txt") + "\n");
    EXPECT_TRUE(HasLine(take, kStoreEnoughQuestion)) << take.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), pad.substr(0, 1024));
    EXPECT_EQ(ReadBytes(Store()), pad.substr(1024));

    // What is left is below 1,024 bytes: the store counts as empty.
    const ProgramRun again =
        Cli({"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("more"), "-q"});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(HasLine(again, KeyStoreLevelNotice(10))) << again.err;
    EXPECT_FALSE(Exists(Path("more/KeyFile.txt")));
    EXPECT_EQ(ReadBytes(Store()), pad.substr(1024));
}

TEST_F(CliKeyStoreTest, AStoreTooSmallOrAnExistingKeyFileIsRefusedUnlessAccepted) {
    const std::string store = Varied(2048, 8);
    WriteBytes(Store(), store);
    WriteBytes(Path("docs/big.doc"), Varied(3000, 9));  // a key of 4,096 bytes
    const std::vector<std::string> take = {"keystore",           "take", "--for",
                                           Path("docs/big.doc"), "-o",   Path("keys")};

    const ProgramRun small = Cli(take);
    EXPECT_EQ(small.status, 2);
    EXPECT_TRUE(HasLine(small, std::string(kStoreTooSmallQuestion) +
                                   " (refused; --accept-small-store takes the smaller key)"))
        << small.err;
    EXPECT_FALSE(Exists(Path("keys/KeyFile.txt")));
    EXPECT_EQ(ReadBytes(Store()), store);

    WriteBytes(Path("keys/KeyFile.txt"), "an older key");
    std::vector<std::string> accepted = take;
    accepted.push_back("--accept-small-store");
    const ProgramRun exists = Cli(accepted);
    EXPECT_EQ(exists.status, 4);
    EXPECT_TRUE(HasLine(exists, std::string(kKeyFileExistsText) + " \"" + Path("keys/KeyFile.txt") +
                                    "\" (refused; --force replaces it)"))
        << exists.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), "an older key");
    EXPECT_EQ(ReadBytes(Store()), store);

    accepted.push_back("--force");
    const ProgramRun forced = Cli(accepted);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), store);
    EXPECT_EQ(ReadBytes(Store()), "");
}

// keyStoreLevel saturates at 4 GiB; what the command tells is the store's real size. The store
// is sparse, which status, reading no bytes, does not mind.
TEST_F(CliKeyStoreTest, StatusTellsTheSizeOfAStoreOf4GiBOrMore) {
    WriteBytes(Store(), "");
    std::filesystem::resize_file(Store(), 5ull << 30);
    const ProgramRun status = Cli({"keystore", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "KeyStore holds 5368709120 bytes: " + Store() + "\n");
}

}  // namespace
}  // namespace tandrix::test
