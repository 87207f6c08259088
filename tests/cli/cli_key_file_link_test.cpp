// generate and keystore take refuse a KeyFile.txt that is a link of another account in a
// sticky folder others may write to, forced or not, with a line naming the link and its owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/second_account.h"

namespace tandrix::test {
namespace {

TEST_F(CliTest, KeyFileWritersRefuseALinkOfAnotherAccount) {
    const std::optional<Account> account = SecondAccount();
    if (!account)
        GTEST_SKIP() << "needs root to plant links as another account";
    const std::string store = Varied(4096, 3);
    WriteBytes(Path("data/Orvantek/Random/keyblock.txt"), store);
    WriteBytes(Path("docs/in.doc"), Varied(1000, 4));
    WriteBytes(Path("victim/precious.txt"), "precious");
    MakeFolderWithMode(Path("share"), 01777);
    PlantLinkAs(*account, Path("victim/precious.txt"), Path("share/KeyFile.txt"));
    const std::vector<std::vector<std::string>> commands = {
        {"generate", "64", "-o", Path("share"), "--force"},
        {"keystore", "take", "--for", Path("docs/in.doc"), "-o", Path("share"), "--force"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const ProgramRun run = Cli(command);
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_NE(run.err.find("The output's path leads through \"" + Path("share/KeyFile.txt") +
                               "\", a link of another account (nobody) in a folder others may "
                               "write to: Tandrix does not write through it."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(Path("victim/precious.txt")), "precious");
        EXPECT_EQ(ReadBytes(Path("data/Orvantek/Random/keyblock.txt")), store);
        EXPECT_TRUE(std::filesystem::is_symlink(Path("share/KeyFile.txt")));
    }
}

}  // namespace
}  // namespace tandrix::test
