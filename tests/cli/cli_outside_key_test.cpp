// Keys that someone else's file names, through tandrix-cli: a container's stored key path
// outside its folder and a key ring entry off its medium are refused unless the user accepts
// them, and rings marks such entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tandrix::test {
namespace {

namespace fs = std::filesystem;

constexpr char kRefused[] = " (refused; --accept-outside-key accepts it)";

class CliOutsideKeyTest : public CliTest {
  public:
    void SetUp() override {
        CliTest::SetUp();
        WriteBytes(Path("f/in.txt"), Varied(1000));
        WriteBytes(Path("f/key.bin"), Varied(2000, 7));
        WriteBytes(Path("f/keys/sub.bin"), Varied(2000, 8));
        WriteBytes(Path("outside.bin"), Varied(2000, 9));
        WriteBytes(Path("home/.ssh/id_rsa"), Varied(2000, 10));
        WriteBytes(Path("stick/keys/office.bin"), Varied(2000, 11));
        WriteBytes(Path("stick/stick.key"), Varied(2000, 12));
        WriteBytes(Path("stick2/beside.key"), Varied(2000, 13));
        fs::create_symlink(Path("outside.bin"), Path("f/away.key"));
        fs::create_symlink(Path("home/.ssh/id_rsa"), Path("stick/homelink.key"));
    }
    std::string Resolved(const std::string& name) const {
        return fs::canonical(Path(name)).string();
    }
    // What a run said: its status and whether a stderr line is the one expected.
    static bool HasLine(const ProgramRun& run, const std::string& line) {
        for (const std::string& l : Lines(run.err))
            if (l == line)
                return true;
        return false;
    }
};

TEST_F(CliOutsideKeyTest, StoredKeyOutsideTheContainersFolderIsRefusedUnlessAccepted) {
    struct Case {
        const char* name;
        std::string key;    // the key sealed with, its path stored
        std::string asked;  // the path the refusal names; empty: used as it is
    };
    const Case cases[] = {
        {"in its folder", Path("f/key.bin"), ""},
        {"in a subfolder", Path("f/keys/sub.bin"), ""},
        {"in the parent, by ..", Path("f/../outside.bin"), Resolved("outside.bin")},
        {"a link in its folder to a file outside", Path("f/away.key"), Resolved("outside.bin")},
        {"on a key stick", "E:/stick.key", Resolved("stick/stick.key")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string back = Path("back" + std::to_string(n++));
        ASSERT_EQ(Cli({"seal", Path("f/in.txt"), "-k", c.key, "--store-key-name", "-f"}).status, 0);
        const ProgramRun stored = Cli({"open", Path("f/in.tdx"), "--stored-key", "-o", back});
        if (c.asked.empty()) {
            EXPECT_EQ(stored.status, 0) << stored.err;
            EXPECT_EQ(ReadBytes(back + "/in.txt"), ReadBytes(Path("f/in.txt")));
            continue;
        }
        EXPECT_EQ(stored.status, 2);
        EXPECT_TRUE(HasLine(stored, "This file names its key file \"" + c.asked +
                                        "\", outside its folder. Use it as the key?" + kRefused))
            << stored.err;
        EXPECT_FALSE(Exists(back));

        const ProgramRun accepted =
            Cli({"open", Path("f/in.tdx"), "--stored-key", "--accept-outside-key", "-o", back});
        EXPECT_EQ(accepted.status, 0) << accepted.err;
        EXPECT_EQ(ReadBytes(back + "/in.txt"), ReadBytes(Path("f/in.txt")));

        // Named by the user, the same file is simply the key.
        const ProgramRun named = Cli({"open", Path("f/in.tdx"), "-k", c.asked, "-o", back, "-f"});
        EXPECT_EQ(named.status, 0) << named.err;
    }
}

TEST_F(CliOutsideKeyTest, RingEntryOffItsMediumIsRefusedUnlessAcceptedAndMarked) {
    WriteBytes(Path("stick/KeyRing.txt"),
               "Office\r\nkeys/office.bin\r\nShell\r\n/bin/sh\r\nClimb\r\n../outside.bin\r\n"
               "Home link\r\nhomelink.key\r\nBeside\r\n../stick2/beside.key\r\nFolder\r\nkeys\r\n");
    struct Case {
        const char* name;
        std::string keyFile;  // what the entry selects
        std::string asked;    // the path the refusal names; empty: used as it is
        int status;           // without --accept-outside-key
    };
    const Case cases[] = {
        {"Office", "E:/keys/office.bin", "", 0},
        {"Shell", "/bin/sh", fs::canonical("/bin/sh").string(), 2},
        {"Climb", "E:/../outside.bin", Resolved("outside.bin"), 2},
        {"Home link", "E:/homelink.key", Resolved("home/.ssh/id_rsa"), 2},
        // Beside the medium's root, in a folder whose name begins with the root's.
        {"Beside", "E:/../stick2/beside.key", Resolved("stick2/beside.key"), 2},
        // A folder is no key file: the entry is taken unchanged, a name that names nothing.
        {"Folder", "keys", "", 2},
    };
    std::string table;
    std::string json = "{\"drives\":[{\"drive\":\"E\",\"entries\":[";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ring = std::string("E:") + c.name;
        const ProgramRun run = Cli({"xor", Path("f/in.txt"), "--ring", ring, "-f"});
        table += ring + "\t" + c.keyFile;
        if (json.back() == '}')
            json += ",";
        json += "{\"name\":\"" + std::string(c.name) + "\",\"keyFile\":\"" + c.keyFile + "\"";
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.asked.empty()) {
            table += "\n";
            json += ",\"outside\":false}";
            continue;
        }
        table += "\toutside its medium: " + c.asked + "\n";
        json += ",\"outside\":true,\"resolved\":\"" + c.asked + "\"}";
        EXPECT_TRUE(HasLine(run, "The key ring entry \"" + std::string(c.name) + "\" points to \"" +
                                     c.asked + "\", outside its medium. Use it as the key?" +
                                     kRefused))
            << run.err;
        const ProgramRun accepted =
            Cli({"xor", Path("f/in.txt"), "--ring", ring, "--accept-outside-key", "-f"});
        EXPECT_EQ(accepted.status, 0) << accepted.err;
    }
    json += "]}]}\n";

    const ProgramRun rings = Cli({"rings"});
    EXPECT_EQ(rings.status, 0) << rings.err;
    EXPECT_EQ(rings.out, table);
    const ProgramRun asJson = Cli({"rings", "--json"});
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(asJson.out, json);
}

}  // namespace
}  // namespace tandrix::test
