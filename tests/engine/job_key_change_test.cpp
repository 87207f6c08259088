// A key file that changed between being measured and the job: the job uses the bytes that
// were measured or writes nothing. Never a key padded with zeros, never the plaintext.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/job_internal.h"
#include "job_record.h"
#include "key_stream_test_support.h"
#include "keys/key_file.h"
#include "support/files.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Random;
using test::RunReference;
using test::TestKey;

// Small enough that a 700-byte key fits within one chunk and a 2500-byte key spans three.
constexpr std::uint32_t kChunk = 1000;

std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The key file a running job's progress callback cuts short, for the case of a key that
// changes while the job reads it.
std::string keyToCut;
// The callback is given just a progress value, so the path comes from the global. Clearing it
// makes later calls do nothing; the file is cut once, at the first report, when the job has
// already opened its key.
void CutKeyAtFirstProgress(std::int32_t) {
    if (!keyToCut.empty())
        fs::resize_file(keyToCut, 10);
    keyToCut.clear();
}

class JobKeyChangeTest : public test::TempFolderTest, public test::JobRecordHolder {
  public:
    JobKeyChangeTest() : TempFolderTest("keychange") {}

    // Bare names, without subfolders. A temporary file left behind by the job would appear here.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// For each row the key is measured and the settings are captured first, then the file is changed,
// then the job runs. The settings therefore still describe the file as it was measured.
TEST_F(JobKeyChangeTest, AKeyFileThatNoLongerHoldsItsMeasuredBytesWritesNothing) {
    struct Case {
        const char* name;
        std::uint32_t measured;  // of less than a chunk, or several chunks
        // Changes the key file at keyPath after it was measured.
        std::function<void(const std::string& keyPath)> change;
        bool succeeds;
        // Defaulted, so that just the row which needs the callback has to name it.
        bool cutWhileRunning = false;
    };
    // The size is captured by value because the returned function runs after this call has ended.
    // Resizing keeps the same file, so here the size and the contents change but not the inode.
    const auto shrink = [](std::uint32_t size) {
        return [size](const std::string& key) { fs::resize_file(key, size); };
    };
    // Removing first makes the name lead to a newly created file instead of rewriting the measured
    // one.
    const auto replaceWith = [](std::uint32_t size) {
        return [size](const std::string& key) {
            fs::remove(key);
            test::WriteBytes(key, std::string(size, 'r'));
        };
    };
    // Reads from /dev/zero do not run out, so a job that merely waited for a short read would
    // notice nothing and take zero bytes as its key.
    const auto linkToZero = [](const std::string& key) {
        fs::remove(key);
        fs::create_symlink("/dev/zero", key);
    };
    // The old contents are read before the write begins, so the measured bytes stay in front: 700
    // bytes become 1200. The job is still expected to refuse the file.
    const auto grow = [](const std::string& key) {
        test::WriteBytes(key, test::ReadBytes(key) + std::string(500, 'g'));
    };
    // Another file of the measured length: its size says nothing.
    const auto linkToSameLength = [](std::uint32_t size) {
        return [size](const std::string& key) {
            test::WriteBytes(key + ".other", std::string(size, 'o'));
            fs::remove(key);
            fs::create_symlink(key + ".other", key);
        };
    };
    // Here the name leads to a regular file of the right length, with no link to notice. What
    // tells it from the measured one is the file's identity.
    const auto renameSameLengthOver = [](std::uint32_t size) {
        return [size](const std::string& key) {
            test::WriteBytes(key + ".other", std::string(size, 'o'));
            fs::rename(key + ".other", key);
        };
    };
    // Serves the two rows that must succeed and the row whose key is cut later by the callback.
    const auto untouched = [](const std::string&) {};
    const Case cases[] = {
        {"short key shrunk by a byte", 700, shrink(699), false},
        {"long key shrunk", 2500, shrink(1800), false},
        {"short key emptied", 700, shrink(0), false},
        {"long key emptied", 2500, shrink(0), false},
        {"short key replaced by a link to /dev/zero", 700, linkToZero, false},
        {"long key replaced by a link to /dev/zero", 2500, linkToZero, false},
        {"long key replaced by a shorter file", 2500, replaceWith(2000), false},
        {"short key replaced by a shorter file", 700, replaceWith(10), false},
        {"long key cut while the job reads it", 2500, untouched, false, true},
        {"short key replaced by a link to a file of its length", 700, linkToSameLength(700), false},
        {"long key replaced by a link to a file of its length", 2500, linkToSameLength(2500),
         false},
        {"short key with a file of its length renamed over it", 700, renameSameLengthOver(700),
         false},
        {"long key with a file of its length renamed over it", 2500, renameSameLengthOver(2500),
         false},
        // Past its measured length the stream reads what the file holds when the job runs.
        {"short key grown", 700, grow, false},
        {"long key grown", 2500, grow, false},
        {"short key untouched", 700, untouched, true},
        {"long key untouched", 2500, untouched, true},
    };
    Random random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // Clears links and ".other" files of the row before. A link is removed itself; what it
        // points to is not followed.
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        const Bytes data = random.Fill(5 * kChunk + 17);
        const Bytes keyBytes = random.Fill(c.measured);
        WriteBytes(Path("in.bin"), AsText(data));
        WriteBytes(Path("key.bin"), AsText(keyBytes));
        // An output from before gives failing rows something to preserve, and a job that succeeds
        // has to replace it.
        WriteBytes(Path("XOR in.bin"), "an older output");
        test::JobRecord& app = Job();
        app.inputPath = Path("in.bin");
        app.outputDir = dir_;
        app.encrypting = 1;
        app.key = KeySource::File(Path("key.bin"));
        PrepareKeyFile(Job(), Path("key.bin").c_str(), KeyUseOf(Job()));
        ASSERT_EQ(app.keyLength, c.measured);
        // Has to come before the change; captured afterwards, the settings could not be relied on
        // to describe the measured file.
        const JobSettings settings = CaptureJobSettings(Job(), Job());
        c.change(Path("key.bin"));
        // Taken after the change, so that a ".other" file made by the row counts as already
        // present.
        const std::set<std::string> before = Listing();

        JobTuning tuning{kChunk, 300, nullptr};
        if (c.cutWhileRunning) {
            keyToCut = Path("key.bin");
            tuning.onProgress = CutKeyAtFirstProgress;
        }
        RunJobWith(settings, tuning, Job(), Job());
        // Disarms the cut in case the job ended before its first progress report.
        keyToCut.clear();

        // Holds for both outcomes: "XOR in.bin" existed already, so replacing it adds no name.
        EXPECT_EQ(Listing(), before);
        if (c.succeeds) {
            EXPECT_EQ(app.jobResult.load(), kJobOk);
            EXPECT_EQ(app.failedKeyFile.View(), "");
            // The reference uses the bytes generated for the key, not the file as it stands now,
            // so a match means that the measured bytes were used.
            EXPECT_TRUE(ReadBytes(Path("XOR in.bin")) ==
                        AsText(RunReference(data, TestKey::File(keyBytes), kChunk).output));
        } else {
            EXPECT_EQ(app.jobResult.load(), kJobNoKey);
            EXPECT_EQ(ReadBytes(Path("XOR in.bin")), "an older output");
            EXPECT_EQ(app.failedKeyFile.View(), Path("key.bin"));
        }
    }
}

// The job compares the file it opens with the one its settings say was measured: a file other
// than that one, or none recorded, is no key, whatever the name leads to.
TEST_F(JobKeyChangeTest, AKeyFileOtherThanTheSettingsRecordedWritesNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*alter)(platform::FileIdentity& identity);
        bool succeeds;
    };
    // Apart from the first two rows, each alters a single field by one, so a comparison that left
    // that field out would let its row succeed. With size, the settings say 899 while the file
    // holds 900.
    const Case cases[] = {
        {"the file measured", [](platform::FileIdentity&) {}, true},
        {"none recorded", [](platform::FileIdentity& identity) { identity = {}; }, false},
        {"another file", [](platform::FileIdentity& identity) { ++identity.inode; }, false},
        {"on another device", [](platform::FileIdentity& identity) { ++identity.device; }, false},
        {"of another size", [](platform::FileIdentity& identity) { --identity.size; }, false},
        {"written at another time", [](platform::FileIdentity& identity) { --identity.modified; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        WriteBytes(Path("in.bin"), std::string(900, 'i'));
        WriteBytes(Path("key.bin"), std::string(900, 'k'));
        // The first row succeeds and leaves an output; without this removal the exact listing
        // expected of failing rows would not hold.
        std::filesystem::remove(Path("XOR in.bin"));
        test::JobRecord& app = Job();
        app.inputPath = Path("in.bin");
        app.outputDir = dir_;
        app.key = KeySource::File(Path("key.bin"));
        PrepareKeyFile(Job(), Path("key.bin").c_str(), KeyUseOf(Job()));
        ASSERT_EQ(app.keyReady, 1u);
        JobSettings settings = CaptureJobSettings(Job(), Job());
        // The settings are altered and the file is left alone, so a refusal can come only from
        // comparing the two.
        c.alter(settings.keyIdentity);

        RunJobWith(settings, JobTuning{kChunk, 300, nullptr}, Job(), Job());
        if (c.succeeds) {
            EXPECT_EQ(app.jobResult.load(), kJobOk);
            EXPECT_TRUE(Exists(Path("XOR in.bin")));
        } else {
            EXPECT_EQ(app.jobResult.load(), kJobNoKey);
            EXPECT_EQ(app.failedKeyFile.View(), Path("key.bin"));
            // Neither an output nor a temporary file may remain, even though no earlier output was
            // there to protect.
            EXPECT_EQ(Listing(), (std::set<std::string>{"in.bin", "key.bin"}));
        }
    }
}

}  // namespace
}  // namespace tandrix
