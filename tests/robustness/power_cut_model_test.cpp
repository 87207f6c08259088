// The power-cut model's rules, each on the smallest run of real platform calls that shows it:
// which states it must offer after a power cut, and which it must never build.
#include "power_cut_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file_log.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/unique_handle.h"
#include "support/files.h"

namespace tandrix::robustness {
namespace {

using Files = std::map<std::string, std::string>;

// Runs real platform calls in a temporary folder with the call log on, then has the model build
// the states a power cut could leave. The tests compare those states as maps from a file's name in
// the folder to its bytes.
class PowerCutModelTest : public test::TempFolderTest {
  public:
    PowerCutModelTest() : TempFolderTest("power-cut") {}

    // The share mode is 0, which asks for sole use of the file. WriteAt and Flush therefore close
    // their own handle before they return, and a case that keeps a handle open works through that
    // one.
    platform::UniqueHandle Open(const std::string& name, platform::DWORD disposition) const {
        return platform::UniqueHandle(platform::CreateFileA(
            Path(name).c_str(), platform::GENERIC_READ | platform::GENERIC_WRITE, 0, disposition,
            platform::FILE_ATTRIBUTE_NORMAL));
    }
    // OPEN_EXISTING makes no new name, so a case using this adds changes of data and size only. A
    // failed assertion leaves just this function; the rest of the case still runs.
    void WriteAt(const std::string& name, std::uint64_t at, const std::string& bytes) const {
        const platform::UniqueHandle file = Open(name, platform::OPEN_EXISTING);
        platform::DWORD written = 0;
        ASSERT_TRUE(platform::WriteFileAt(file.get(), at, bytes.data(),
                                          static_cast<platform::DWORD>(bytes.size()), &written));
    }
    void Flush(const std::string& name) const {
        // The flush goes through a handle other than the writer's, which is enough because it
        // covers the file, not the handle. The unnamed handle lives until the call has returned.
        ASSERT_TRUE(platform::FlushFileBuffers(Open(name, platform::OPEN_EXISTING).get()));
    }

    // The files of each state the model builds, by their names in the folder.
    std::vector<Files> StatesAfter(const std::function<void()>& calls) const {
        // The model has to be built before the calls: it takes what stands in the folder now as on
        // the disk, so a case's starting files count as durable without a flush.
        PowerCutModel model(dir_);
        platform::file_log::Start();
        calls();
        model.Replay(platform::file_log::Stop());
        // A call the model could not replay would leave its effect out of the states. EXPECT is
        // used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(model.Unmodelled().empty());
        // A fixed seed draws the same subsets in each run, so a failure can be repeated.
        std::mt19937 random(1);
        std::vector<Files> states;
        for (const DiskState& state : model.States(32, random)) {
            Files files;
            // Cuts the folder and the slash after it: with dir_ "/tmp/x", "/tmp/x/a" becomes "a".
            // The state's folders are not compared.
            for (const auto& [path, bytes] : state.files)
                files[path.substr(dir_.size() + 1)] = bytes;
            states.push_back(files);
        }
        return states;
    }
};

TEST_F(PowerCutModelTest, KeepsWhatWasFlushedAndOffersEitherOfWhatWasNot) {
    struct Case {
        const char* name;
        Files before;
        std::function<void(const PowerCutModelTest&)> calls;
        // States that must be among those built; others may appear too, unless never lists them.
        // An empty list checks nothing, while {{}} is one state, a folder without files.
        std::vector<Files> offered;
        std::vector<Files> never;
    };
    // In the append case, "more" at offset 3 grows the size from 3 to 7. The size without the
    // bytes reads as "old" and four zeros, the bytes without the size as "old". The explicit
    // length 7 keeps those zeros in the expected string.
    const Case cases[] = {
        {"a write not flushed is kept or lost",
         {{"a", "old"}},
         [](const PowerCutModelTest& t) { t.WriteAt("a", 0, "new"); },
         {{{"a", "old"}}, {{"a", "new"}}},
         {}},
        {"a flushed write is kept",
         {{"a", "old"}},
         [](const PowerCutModelTest& t) {
             t.WriteAt("a", 0, "new");
             t.Flush("a");
         },
         {{{"a", "new"}}},
         {{{"a", "old"}}}},
        {"a size may reach the disk without the bytes, and read as zeros",
         {{"a", "old"}},
         [](const PowerCutModelTest& t) { t.WriteAt("a", 3, "more"); },
         {{{"a", "old"}}, {{"a", std::string("old\0\0\0\0", 7)}}, {{"a", "oldmore"}}},
         {}},
        {"a flushed file is lost with its name until its folder is flushed",
         {},
         [](const PowerCutModelTest& t) {
             const platform::UniqueHandle file = t.Open("b", platform::CREATE_NEW);
             platform::DWORD written = 0;
             ASSERT_TRUE(platform::WriteFile(file.get(), "data", 4, &written));
             // From here the data is durable but the name is not: b is either missing or complete,
             // never empty.
             ASSERT_TRUE(platform::FlushFileBuffers(file.get()));
         },
         {{}, {{"b", "data"}}},
         {{{"b", ""}}}},
        {"a name whose folder was flushed is kept",
         {},
         [](const PowerCutModelTest& t) {
             // The returned handle is dropped at the end of this statement, so the file is closed
             // before its folder is flushed.
             t.Open("b", platform::CREATE_NEW);
             ASSERT_TRUE(platform::FlushFolderOfFile(t.Path("b").c_str()));
         },
         {{{"b", ""}}},
         {{}}},
        {"a rename that replaces leaves the old file or the new one at the name",
         {{"a", "old"}, {"c", "new"}},
         [](const PowerCutModelTest& t) {
             // The never list holds the two halves of a torn rename: a gone with c still there,
             // and the new file at both names.
             ASSERT_TRUE(platform::MoveFileExA(t.Path("c").c_str(), t.Path("a").c_str(),
                                               platform::MOVEFILE_REPLACE_EXISTING));
         },
         {{{"a", "old"}, {"c", "new"}}, {{"a", "new"}}},
         {{{"c", "new"}}, {{"a", "new"}, {"c", "new"}}}},
        {"a rename kept moves the file it moved, also where the name's making was lost",
         {{"j", "old"}, {"n", "stale"}},
         [](const PowerCutModelTest& t) {
             // Three name changes end up pending: n removed, n made again, n renamed to j. If only
             // the last is kept, j must hold "new" and the stale n stays. Replaying the rename by
             // name instead of by file would put "stale" at j.
             ASSERT_TRUE(platform::DeleteFileA(t.Path("n").c_str()));
             const platform::UniqueHandle file = t.Open("n", platform::CREATE_NEW);
             platform::DWORD written = 0;
             ASSERT_TRUE(platform::WriteFile(file.get(), "new", 3, &written));
             ASSERT_TRUE(platform::FlushFileBuffers(file.get()));
             ASSERT_TRUE(platform::MoveFileExA(t.Path("n").c_str(), t.Path("j").c_str(),
                                               platform::MOVEFILE_REPLACE_EXISTING));
         },
         {{{"j", "old"}, {"n", "stale"}}, {{"j", "new"}}, {{"j", "new"}, {"n", "stale"}}},
         {{{"j", "stale"}}}},
        {"a copied range is kept or lost, with the bytes it copied",
         {{"s", "source"}, {"t", "target"}},
         [](const PowerCutModelTest& t) {
             const platform::UniqueHandle source = t.Open("s", platform::OPEN_EXISTING);
             const platform::UniqueHandle target = t.Open("t", platform::OPEN_EXISTING);
             std::uint64_t copied = 0;
             // Copies 4 bytes from offset 2 of "source", "urce", to offset 6, the end of "target",
             // which gives "targeturce".
             platform::CopyFileRangeEx(source.get(), 2, target.get(), 6, 4, &copied);
             ASSERT_EQ(copied, 4u);
         },
         {{{"s", "source"}, {"t", "target"}}, {{"s", "source"}, {"t", "targeturce"}}},
         {}},
        {"a zeroed range not flushed is kept or lost",
         {{"a", std::string(8192, 'x')}},
         [](const PowerCutModelTest& t) {
             const platform::UniqueHandle file = t.Open("a", platform::OPEN_EXISTING);
             ASSERT_TRUE(platform::ZeroFileRange(file.get(), 4096, 4096));
         },
         {{{"a", std::string(8192, 'x')}},
          {{"a", std::string(4096, 'x') + std::string(4096, '\0')}}},
         {}},
        {"a collapse not flushed is kept or lost",
         {{"a", std::string(8192, 'x') + "tail"}},
         [](const PowerCutModelTest& t) {
             const platform::UniqueHandle file = t.Open("a", platform::OPEN_EXISTING);
             // Takes the first 4096 of 8196 bytes away, so 4096 x and the tail remain; the tail
             // shows that the rest moved forward.
             ASSERT_TRUE(platform::CollapseFileFront(file.get(), 4096));
         },
         {{{"a", std::string(8192, 'x') + "tail"}}, {{"a", std::string(4096, 'x') + "tail"}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, and states are compared whole, so a file left by an earlier
        // case would make each comparison fail.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(entry.path());
        for (const auto& [name, bytes] : c.before) WriteBytes(Path(name), bytes);
        const std::vector<Files> states = StatesAfter([&] { c.calls(*this); });
        for (const Files& files : c.offered)
            EXPECT_NE(std::find(states.begin(), states.end(), files), states.end());
        for (const Files& files : c.never)
            EXPECT_EQ(std::find(states.begin(), states.end(), files), states.end());
    }
}

}  // namespace
}  // namespace tandrix::robustness
