// The measurement of a key file that a container or a key ring named, as tandrix-cli and the
// window take it: only the very file whose place was checked is selected, whatever its name
// leads to by the time it is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/container_test_support.h"
#include "keys/key_file.h"
#include "keys/key_place.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;

class PlacedKeyFileTest : public test::ProcessStateTest {
  protected:
    TempDir dir_;
};

TEST_F(PlacedKeyFileTest, OnlyTheFileWhosePlaceWasCheckedIsSelected) {
    const std::string key = dir_.File("box/key.bin");
    const std::string secret = dir_.File("home/.ssh/id_rsa");
    struct Case {
        const char* name;
        void (*change)(const std::string& key, const std::string& secret);
        bool selected;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&, const std::string&) {}, true},
        {"its bytes rewritten in place",
         [](const std::string& k, const std::string&) {
             std::ofstream(k, std::ios::binary | std::ios::in) << "other";
         },
         true},
        {"swapped for a link to a secret",
         [](const std::string& k, const std::string& s) {
             fs::remove(k);
             fs::create_symlink(s, k);
         },
         false},
        {"another file renamed over it",
         [](const std::string& k, const std::string&) {
             WriteBytes(k + ".new", std::string(40, 'n'));
             fs::rename(k + ".new", k);
         },
         false},
        {"removed", [](const std::string& k, const std::string&) { fs::remove(k); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        fs::remove_all(dir_.File("box"));
        WriteBytes(key, std::string(40, 'k'));
        WriteBytes(secret, std::string(42, 's'));
        App().keySpec.Assign(key);
        const KeyPlace place = PlaceInFolder(key, dir_.File("box"));
        ASSERT_EQ(place.kind, KeyPlaceKind::kHome);
        RecordKeyPlace(App(), place);

        c.change(key, secret);
        const PreparedKeyFile prepared = PreparePlacedKeyFile(App(), KeyUseOf(App()));
        if (!c.selected) {
            EXPECT_EQ(prepared.check, KeyFileCheck::kMissing);
            EXPECT_EQ(App().keyReady, 0u);
            EXPECT_TRUE(App().keySpec.Empty());
            EXPECT_FALSE(App().keyIdentity.known);
            // Nothing placed is left to measure later either.
            EXPECT_TRUE(App().placedKeyName.Empty());
            continue;
        }
        EXPECT_EQ(prepared.check, KeyFileCheck::kUsable);
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_EQ(App().keyLength, 40u);
        EXPECT_EQ(App().keySpec.View(), key);
    }
}

// A name that led nowhere when its place was checked is no key later either, whatever has
// been put there since.
TEST_F(PlacedKeyFileTest, NameThatNamedNothingWhenPlacedStaysMissing) {
    const std::string key = dir_.File("box/key.bin");
    fs::create_directories(dir_.File("box"));
    App().keySpec.Assign(key);
    RecordKeyPlace(App(), PlaceInFolder(key, dir_.File("box")));
    WriteBytes(key, std::string(40, 'k'));
    EXPECT_EQ(PreparePlacedKeyFile(App(), KeyUseOf(App())).check, KeyFileCheck::kMissing);
    EXPECT_EQ(App().keyReady, 0u);
}

// The user's own choice is measured as it is, and ends what was placed before.
TEST_F(PlacedKeyFileTest, KeyTheUserChoosesForgetsThePlacedOne) {
    const std::string placed = dir_.File("box/key.bin");
    const std::string mine = dir_.File("mine/key.bin");
    WriteBytes(placed, std::string(40, 'k'));
    WriteBytes(mine, std::string(41, 'm'));
    App().keySpec.Assign(placed);
    RecordKeyPlace(App(), PlaceInFolder(placed, dir_.File("box")));
    EXPECT_EQ(PrepareKeyFile(App(), mine.c_str(), KeyUseOf(App())).check, KeyFileCheck::kUsable);
    EXPECT_TRUE(App().placedKeyName.Empty());
    EXPECT_EQ(App().keyLength, 41u);
}

}  // namespace
}  // namespace tandrix
