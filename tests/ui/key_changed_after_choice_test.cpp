// A key file that the window checked and measured, then changed before "Go" was pressed: the
// name now leads to another file (a link put in its place, another file renamed over it) or
// the file holds other bytes. The job refuses it and writes nothing; an untouched key works.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/container_test_support.h"
#include "engine/job.h"
#include "main_window_fixture.h"

namespace tandrix::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeySize = 4000;

class KeyChangedAfterChoiceTest : public MainWindowTest {
  public:
    // A secret of the user's, as long as the key, which a swapped name would lead to.
    std::string Secret() const { return Path("home/.ssh/id_rsa"); }
};

// How the key was chosen: each puts an input and its key in the window, answers the key
// file's path.
struct Source {
    const char* name;
    std::function<std::string(KeyChangedAfterChoiceTest&)> choose;
};

// What happened to the key file after it was chosen; null for nothing.
struct Change {
    const char* name;
    void (*apply)(const std::string& key, const std::string& secret);
};

void LinkToSecret(const std::string& key, const std::string& secret) {
    fs::remove(key);
    fs::create_symlink(secret, key);
}

void RenameOtherFileOverIt(const std::string& key, const std::string&) {
    const std::string other = key + ".other";
    test::WriteBytes(other, std::string(kKeySize, 'o'));
    fs::rename(other, key);
}

void AppendToIt(const std::string& key, const std::string&) {
    std::ofstream(key, std::ios::binary | std::ios::app) << "more";
}

// Other bytes of the same length in the same file. A rewrite within one tick of the file
// system's clock after the measurement would keep the file's time; any later one moves it,
// as the stamp here does.
void RewriteInPlace(const std::string& key, const std::string&) {
    const fs::file_time_type measured = fs::last_write_time(key);
    std::fstream(key, std::ios::binary | std::ios::in | std::ios::out) << "rewritten";
    fs::last_write_time(key, measured + std::chrono::seconds(2));
}

TEST_F(KeyChangedAfterChoiceTest, AKeyFileChangedAfterItWasChosenWritesNothing) {
    test::WriteBytes(Secret(), std::string(kKeySize, 's'));
    const Source sources[] = {
        {"a key file chosen in its dialog",
         [](KeyChangedAfterChoiceTest& t) {
             t.Open();
             const std::string key = t.WriteBytes("keys/k.bin", std::string(kKeySize, 'k'));
             t.Drop(t.WriteBytes("docs/a.txt", std::string(1000, 'a')));
             t.ChooseKeyFile(key);
             return key;
         }},
        // A container in a shared folder naming a key file beside it, which needs no question.
        {"a container's stored key beside it",
         [](KeyChangedAfterChoiceTest& t) {
             t.Open();
             const std::string key = t.WriteBytes("share/key.bin", std::string(kKeySize, 'k'));
             test::SampleContainer sample;
             sample.keyName = key;
             t.Drop(t.WriteBytes("share/c.tdx", test::BuildContainer(sample)));
             return key;
         }},
        {"a key ring entry on a stick",
         [](KeyChangedAfterChoiceTest& t) {
             const std::string key =
                 t.WriteBytes("stick/keys/office.bin", std::string(kKeySize, 'k'));
             t.WriteBytes("stick/KeyRing.txt", "Office key\r\nkeys\\office.bin\r\n");
             ::setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + t.Path("stick") + ":removable").c_str(),
                      1);
             t.Open();
             t.Drop(t.WriteBytes("docs/a.txt", std::string(1000, 'a')));
             return key;
         }},
    };
    const Change changes[] = {
        {"untouched", nullptr},
        {"replaced by a link to another file", LinkToSecret},
        {"another file renamed over it", RenameOtherFileOverIt},
        {"appended to", AppendToIt},
        {"rewritten in place", RewriteInPlace},
    };
    for (const Source& source : sources) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(source.name) + ", " + change.name);
            const std::string key = source.choose(*this);
            ASSERT_EQ(App().keyReady, 1u);
            ASSERT_EQ(App().keyLength, kKeySize);
            ASSERT_TRUE(hl::IsEnabled(window_, GoButton));
            const std::string keySpec(App().keySpec.View());
            if (change.apply != nullptr)
                change.apply(key, Secret());
            const test::Snapshot before = test::TakeSnapshot(dir_);

            ASSERT_TRUE(hl::Click(window_, GoButton));
            const std::string report = FinishJobAndAnswer();
            const test::Snapshot after = test::TakeSnapshot(dir_);
            if (change.apply == nullptr) {
                EXPECT_EQ(report.rfind("Finished XORing in ", 0), 0u) << report;
                EXPECT_EQ(after.size(), before.size() + 1);
            } else {
                EXPECT_EQ(report, "Key File Error with \"" + keySpec +
                                      "\": it no longer holds the bytes that were measured. "
                                      "Nothing was written.");
                EXPECT_EQ(App().jobResult.load(), kJobNoKey);
                EXPECT_TRUE(after == before) << test::SnapshotDifferences(before, after);
            }
            CloseForNextCase();
            for (const char* folder : {"keys", "docs", "share", "stick"})
                fs::remove_all(Path(folder));
        }
    }
}

}  // namespace
}  // namespace tandrix::test
