// The writers of "KeyFile.txt" (Create and the generator, the key store's take) refuse a link
// of another account in a sticky folder others may write to, and say which link and whose:
// the key goes nowhere, the store keeps every byte, and no temporary or journal stays.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "keys/key_file.h"
#include "keys/key_store.h"
#include "keys_fixture.h"
#include "support/second_account.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;

class KeyFileLinkTest : public test::KeysTest {
  public:
    void SetUp() override {
        KeysTest::SetUp();
        account_ = test::SecondAccount();
        if (!account_)
            GTEST_SKIP() << "needs root to plant links as another account";
        share_ = Path("share");
        victim_ = Path("victim");
        store_ = appData_ + "/Orvantek/Random/keyblock.txt";
    }
    void FreshFolders() {
        for (const std::string& folder : {share_, victim_}) fs::remove_all(folder);
        test::MakeFolderWithMode(share_, 01777);
        WriteInFolder("victim/precious.txt", "precious");
        WriteBytes(store_, Pattern(4096));
    }
    // Everything in the test's folder but the store's lock file, which a take may make.
    test::Snapshot Everything() const {
        test::Snapshot all = test::TakeSnapshot(dir_);
        all.erase("data/Orvantek/Random/keyblock.lock");
        return all;
    }

    std::optional<test::Account> account_;
    std::string share_;
    std::string victim_;
    std::string store_;
};

TEST_F(KeyFileLinkTest, NoWriterOfAKeyFileFollowsALinkOfAnotherAccount) {
    struct Writer {
        const char* name;
        // Writes the key file into outputDir; answers the refused link's path and owner.
        std::function<platform::RefusedLink(const std::string& keyPath)> write;
    };
    const Writer writers[] = {
        {"Create",
         [](const std::string&) {
             const WrittenKeyFile written = WriteKeyFileBytes(App().outputDir.View(), "a key", 5);
             EXPECT_EQ(written.result, KeyFileWrite::kLinkRefused);
             return written.refusedLink.value_or(platform::RefusedLink{});
         }},
        {"the generator",
         [](const std::string&) {
             const WrittenKeyFile written = WriteKeyFileFrom(
                 App().outputDir.View(),
                 [](std::span<std::byte> block) {
                     std::fill(block.begin(), block.end(), std::byte{7});
                     return true;
                 },
                 64);
             EXPECT_EQ(written.result, KeyFileWrite::kLinkRefused);
             return written.refusedLink.value_or(platform::RefusedLink{});
         }},
        {"the key store's take",
         [](const std::string&) {
             KeyTakeRequest request;
             request.folder = std::string(App().outputDir.View());
             request.dataLength = 1024;
             request.replace = true;
             const KeyTake take = TakeKey(App(), request);
             EXPECT_EQ(take.result, KeyTakeResult::kLinkRefused);
             return take.refusedLink.value_or(platform::RefusedLink{});
         }},
    };
    struct Link {
        const char* name;
        // Plants the link; answers the output folder.
        std::function<std::string(KeyFileLinkTest&)> plant;
        std::string refused;
    };
    const Link links[] = {
        {"at the name, to a file of the user's",
         [](KeyFileLinkTest& t) {
             test::PlantLinkAs(*t.account_, t.victim_ + "/precious.txt", t.share_ + "/KeyFile.txt");
             return t.share_;
         },
         share_ + "/KeyFile.txt"},
        {"at the name, dangling",
         [](KeyFileLinkTest& t) {
             test::PlantLinkAs(*t.account_, t.victim_ + "/key.txt", t.share_ + "/KeyFile.txt");
             return t.share_;
         },
         share_ + "/KeyFile.txt"},
        {"the output folder",
         [](KeyFileLinkTest& t) {
             test::PlantLinkAs(*t.account_, t.victim_, t.share_ + "/keys");
             return t.share_ + "/keys";
         },
         share_ + "/keys"},
    };
    for (const Writer& writer : writers) {
        for (const Link& link : links) {
            SCOPED_TRACE(std::string(writer.name) + ", " + link.name);
            test::ResetForNextCase();
            FreshFolders();
            App().outputDir = link.plant(*this);
            const test::Snapshot before = Everything();
            const platform::RefusedLink refused =
                writer.write(std::string(App().outputDir.View()) + "/KeyFile.txt");
            EXPECT_EQ(refused.path, link.refused);
            EXPECT_EQ(refused.owner, "nobody");
            EXPECT_EQ(test::SnapshotDifferences(before, Everything()), "");
        }
    }
}

}  // namespace
}  // namespace tandrix
