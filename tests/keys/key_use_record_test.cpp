// The key-use record's file as later uses find it: whatever state an earlier process left,
// the next use is entered after what was kept and reads back.
#include "keys/key_use_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "keys_fixture.h"

namespace tandrix::test {
namespace {

class KeyUseRecordTest : public KeysTest {};

struct FoundRecord {
    const char* name;
    bool present;
    std::string bytes;  // the record file's bytes when present
    std::size_t kept;   // entries kept of it
    bool setAside;
};

TEST_F(KeyUseRecordTest, TheNextUseIsEnteredAfterWhatWasKept) {
    KeyUseEntry earlier;
    earlier.key[0] = 7;
    earlier.time = 1766300000;
    std::vector<std::uint8_t> whole = KeyUseRecordHeader();
    AppendKeyUseEntry(earlier, whole);
    const std::string wholeText(whole.begin(), whole.end());
    const FoundRecord cases[] = {
        {"no record yet", false, "", 0, false},
        {"an empty file", true, "", 0, false},
        {"a header alone", true, wholeText.substr(0, kKeyUseHeaderSize), 0, false},
        {"one entry", true, wholeText, 1, false},
        {"an entry cut short", true, wholeText.substr(0, wholeText.size() - 1), 0, true},
        {"a foreign file", true, "#!/bin/sh\n", 0, true},
    };
    for (const FoundRecord& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_ + "/state-" + std::to_string(&c - cases);
        std::filesystem::create_directories(folder);
        if (c.present)
            WriteBytes(folder + "/key-uses", c.bytes);
        {
            KeyUseRecord record(folder);
            ASSERT_TRUE(record.Usable());
            EXPECT_EQ(record.SetAsidePath().empty(), !c.setAside);
            EXPECT_EQ(record.Entries().size(), c.kept);
            KeyUseEntry next;
            next.key[0] = 9;
            ASSERT_TRUE(record.Append(next));
        }
        const KeyUseRecord reopened(folder);
        EXPECT_TRUE(reopened.SetAsidePath().empty());
        ASSERT_EQ(reopened.Entries().size(), c.kept + 1);
        EXPECT_EQ(reopened.Entries().back().key[0], 9);
        EXPECT_GT(reopened.Entries().back().time, 0);
    }
}

}  // namespace
}  // namespace tandrix::test
