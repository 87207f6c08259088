/*
 * Runs whole jobs on real files in a temporary folder and compares their output with RunReference,
 * an independent computation of the same key stream. A test fills the record through StringKeyJob
 * or FileKeyJob, adjusts it, and calls Run, which captures the settings at that moment and passes
 * them to RunJobWith together with a small chunk size. Results come back in the same record, so
 * they are read after the run, and fields that a helper does not set carry over until NextCase.
 * The later tests cover changes made while a job runs, the order in which results are published,
 * and failures, which must leave the folder unchanged.
 */
#include "engine/job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "core/host_path.h"
#include "engine/container.h"
#include "engine/input_loader.h"
#include "engine/job_internal.h"
#include "job_record.h"
#include "key_stream_test_support.h"
#include "keys/key_file.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/files.h"

namespace tandrix {
namespace {

using test::BuildContainer;
using test::Bytes;
using test::Random;
using test::RunReference;
using test::SampleContainer;
using test::TestKey;

constexpr std::uint32_t kSmallChunk = 1000;
// With chunks of 1000 bytes, inputs of a few kilobytes already cross several chunk boundaries.
const JobTuning kSmall{kSmallChunk, 300, nullptr};
// A drive path on purpose: it has meaning only after HostPath has resolved it through
// TANDRIX_DRIVES.
const char* const kOutputFolder = "E:\\a\\b";

// The helpers are public because the arrange functions of FailureCase call them from outside the
// class.
class JobTest : public test::TempFolderTest, public test::JobRecordHolder {
  protected:
    JobTest() : TempFolderTest("job") {}

  public:
    // Closes what Hold opened, also when a failed ASSERT has ended the test early.
    void TearDown() override {
        for (platform::HANDLE h : held_) platform::CloseHandle(h);
    }

    void Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives empty bytes, the same as an empty file. Tests that expect
    // an empty output therefore check Exists as well.
    Bytes Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
    // A file's size and first bytes (enough to see a change without reading a huge file), or
    // "folder".
    std::string Snapshot(const std::string& name) const {
        if (std::filesystem::is_directory(Path(name)))
            return "folder";
        std::ifstream in(Path(name), std::ios::binary);
        // A file shorter than the buffer makes the read fail at its end, but gcount still tells
        // how many bytes arrived, and the text is cut to that. The full size stands in front, so a
        // change of length shows even beyond the first 65536 bytes.
        std::string head(65536, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        return std::to_string(std::filesystem::file_size(Path(name))) + ":" + head;
    }
    // Names in the folder, its subfolders included.
    std::set<std::string> Listing() const {
        // Paths are relative to the folder, so a file in a subfolder is listed as "out/report.doc"
        // next to its folder "out".
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
            names.insert(std::filesystem::relative(entry.path(), dir_).string());
        return names;
    }
    // Another handle that holds the file without sharing until the test ends.
    void Hold(const std::string& name) {
        // The share mode of 0 is what makes a later opening by the job fail for as long as this
        // handle stays open.
        const platform::HANDLE h = platform::CreateFileA(Path(name).c_str(), platform::GENERIC_READ,
                                                         0, platform::OPEN_EXISTING, 0);
        ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
        held_.push_back(h);
    }

    // An XOR job on the input with a key string; the output folder is the input's, given
    // without its trailing separator.
    void StringKeyJob(const std::string& input, const std::string& keyString) {
        // Sets just these fields in the current record. Others, such as headerLength and
        // sourceName, keep the values of an earlier job unless NextCase has come between.
        test::JobRecord& app = Job();
        app.inputPath = Path(input);
        app.outputDir = dir_;
        UseKeySource(app, app, KeySource::String(keyString));
        app.containerMode = 0;
        app.encrypting = 1;
    }
    void FileKeyJob(const std::string& input, const std::string& keyFile, std::uint32_t keyLength) {
        // Sets the paths and modes; its key string is replaced by the key file further down.
        StringKeyJob(input, "");
        // Measured as a key is chosen, so that the job finds the file it was chosen as; the
        // length and a missing file are then the case's own.
        PrepareKeyFile(Job(), Path(keyFile).c_str(), KeyUseOf(Job()));
        UseKeySource(Job(), Job(), KeySource::File(Path(keyFile)));
        // Set after measuring, so that the case's values win over what was found: a length may be
        // lowered, as 2300 for a file of 2600 bytes, and a missing file may still be marked ready.
        Job().keyReady = 1;
        Job().keyLength = keyLength;
    }
    void Run(const JobTuning& tuning = kSmall) {
        // The settings are captured here and not when the helpers run, so changes that a test
        // makes to Job() in between take effect.
        RunJobWith(CaptureJobSettings(Job(), Job()), tuning, Job(), Job());
    }

    std::vector<platform::HANDLE> held_;
};

TEST_F(JobTest, OutputNames) {
    // The one input here that exists on disk. The table's names need no files; the attribute check
    // at the end does.
    Write("report.doc", {1});
    struct Case {
        std::uint32_t encrypting;
        std::uint32_t containerMode;
        std::string inputName;
        std::string storedName;  // sourceName before naming
        std::string sourceName;
        std::string outputName;
    };
    // Only the last extension is replaced, so "archive.tar.gz" becomes "archive.tar.tdx". In
    // ".profile" the first character already starts the extension, and nothing is left before
    // ".tdx". Decrypting a container takes the stored name, whereas XOR mode overwrites sourceName
    // with the input's own name.
    const Case cases[] = {
        {1, 0, "report.doc", "", "report.doc", "XOR report.doc"},
        {1, 1, "report.doc", "", "report.doc", "report.tdx"},
        {1, 1, "archive.tar.gz", "", "archive.tar.gz", "archive.tar.tdx"},
        {1, 1, ".profile", "", ".profile", ".tdx"},
        {1, 1, "name", "", "name", "name.tdx"},
        {0, 1, "report.tdx", "report.doc", "report.doc", "report.doc"},
        // A container taken in XOR mode is combined as it is.
        {0, 0, "report.tdx", "report.doc", "report.tdx", "XOR report.tdx"},
    };
    for (const Case& c : cases) {
        NextCase();
        test::JobRecord& app = Job();
        app.encrypting = c.encrypting;
        app.containerMode = c.containerMode;
        app.inputPath = Path(c.inputName);
        app.sourceName = c.storedName;
        // A marker value, to show whether naming the output replaces the attributes already in the
        // record.
        app.attributes = 0x1234;
        MakeOutputName(Job());
        EXPECT_EQ(app.sourceName, c.sourceName) << c.inputName;
        EXPECT_EQ(app.outputName, c.outputName) << c.inputName;
        if (c.encrypting == 0 && c.containerMode == 1) {
            EXPECT_EQ(app.attributes, 0x1234u) << "decrypting keeps the stored attributes";
        }
    }
    NextCase();
    Job().inputPath = Path("report.doc");
    MakeOutputName(Job());
    EXPECT_EQ(Job().attributes, platform::GetFileAttributesA(Path("report.doc").c_str()));
    Job().inputPath = Path("missing.doc");
    MakeOutputName(Job());
    // A missing input does not stop the naming. The failure value of GetFileAttributesA goes into
    // the record as it is.
    EXPECT_EQ(Job().attributes, platform::INVALID_FILE_ATTRIBUTES);
}

TEST_F(JobTest, XorJobWithKeyStringRoundTripsAcrossChunks) {
    Random random(1);
    // 3500 bytes: three full chunks and one of 500, so both a full and a partial last step are
    // covered.
    const Bytes data = random.Fill(3 * kSmallChunk + 500);
    Write("in.bin", data);
    StringKeyJob("in.bin", "");
    Run();

    const test::JobRecord& app = Job();
    EXPECT_EQ(app.jobResult.load(), kJobOk);
    EXPECT_EQ(app.jobProgress.load(), 200);
    EXPECT_EQ(app.nextDropIsKey.load(), 0u);
    EXPECT_EQ(app.keyLength, 45u);
    EXPECT_EQ(app.dataLength, data.size());
    // The folder was given without its separator; the job writes the completed form back to the
    // record.
    EXPECT_EQ(app.outputDir, dir_ + "/");
    EXPECT_EQ(app.outputName, "XOR in.bin");
    EXPECT_TRUE(Read("XOR in.bin") == RunReference(data, TestKey::String(""), kSmallChunk).output);
    // The exact listing also shows that no temporary file remains after success.
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.bin", "XOR in.bin"}));

    // XOR with the same key stream undoes itself, so a second job on the output has to give the
    // first input again. Its output gets the prefix a second time.
    StringKeyJob("XOR in.bin", "");
    Run();
    EXPECT_EQ(Job().jobResult.load(), kJobOk);
    EXPECT_TRUE(Read("XOR XOR in.bin") == data);
}

TEST_F(JobTest, KeyFilesAreReadAsTheKeyBufferWouldHoldThem) {
    struct Case {
        const char* name;
        std::uint32_t keyLength;
        std::uint32_t fileSize;
    };
    // The middle row uses the first 2300 bytes of a 2600-byte file, so the stream must stop at the
    // given length and not at the end of the file. The last row ends exactly on a chunk boundary,
    // with no partial chunk after it.
    const Case cases[] = {
        {"key of less than a chunk", 700, 700},
        {"key of several chunks, lowered", 2300, 2600},
        {"key of exactly two chunks", 2000, 2000},
    };
    Random random(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = random.Fill(5 * kSmallChunk + 17);
        const Bytes keyBytes = random.Fill(c.fileSize);
        Write("in.bin", data);
        Write("key.bin", keyBytes);
        FileKeyJob("in.bin", "key.bin", c.keyLength);
        Run();
        EXPECT_EQ(Job().jobResult.load(), kJobOk);
        TestKey key = TestKey::File(keyBytes);
        // Gives the reference the same lowered length as the job; otherwise it would go by the
        // file's full size.
        key.keyLength = c.keyLength;
        EXPECT_TRUE(Read("XOR in.bin") == RunReference(data, key, kSmallChunk).output);
        // The key file must come through the job unchanged.
        EXPECT_TRUE(Read("key.bin") == keyBytes);
    }
}

TEST_F(JobTest, RealChunkSizeWithALongKeyFile) {
    Random random(3);
    // Ten bytes past one chunk, so a second, very short chunk has to continue the key stream where
    // the first left it.
    const Bytes data = random.Fill(kChunkSize + 10);
    const Bytes keyBytes = random.Fill(30'000'000);
    Write("in.bin", data);
    Write("key.bin", keyBytes);
    FileKeyJob("in.bin", "key.bin", 30'000'000);
    // A default JobTuning stands for the chunk size of real jobs; the reference is given
    // kChunkSize to match.
    Run(JobTuning{});
    EXPECT_EQ(Job().jobResult.load(), kJobOk);
    EXPECT_TRUE(Read("XOR in.bin") ==
                RunReference(data, TestKey::File(keyBytes), kChunkSize).output);
}

// Names that look like paths on another system stay names: the output folder was given as a
// drive path and resolved once, and the output name is joined to it as one literal name.
TEST_F(JobTest, CraftedNamesStayInTheOutputFolder) {
    const std::string stick = Path("stick");
    // Makes drive E the folder "stick" inside the temporary folder. It must be set before HostPath
    // is called, since that is where the drive letter is resolved.
    setenv("TANDRIX_DRIVES", ("E=" + stick + ":removable;C=/:fixed").c_str(), 1);
    // On Linux a backslash is an ordinary character, so this is one file name and not a path.
    const std::string escaped = "..\\..\\escaped.txt";
    WriteBytes(stick + "/x/" + escaped, "plain bytes");
    SampleContainer crafted;
    crafted.storedName = "..\\..\\x";
    WriteBytes(stick + "/x/crafted.tdx", BuildContainer(crafted));
    std::filesystem::create_directories(stick + "/a/b");
    struct Case {
        const char* what;
        std::string input;
        std::uint32_t containerMode;
        std::string output;  // in E:\a\b
    };
    // In the first two rows the backslashes come from a real file name and stay in the output's
    // name; Classic mode changes only the extension. In the third the name comes from inside a
    // container, and just the part after the last backslash, "x", is used.
    const Case cases[] = {
        {"XOR mode", escaped, 0, "XOR " + escaped},
        {"Classic mode", escaped, 1, "..\\..\\escaped.tdx"},
        {"a container whose stored name climbs", "crafted.tdx", 1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase();
        // Two levels above stick/a/b is stick itself, which this snapshot of the whole temporary
        // folder covers, so an output that climbed out would show as a difference.
        const test::Snapshot before = test::TakeSnapshot(dir_);
        if (ReadInput(Job(), Job(), (stick + "/x/" + c.input).c_str()).container)
            EnterContainerMode(Job());
        ASSERT_EQ(Job().inputLoaded, 1u);
        test::JobRecord& app = Job();
        // Set after loading, so that the row decides the mode and not what loading left in the
        // record.
        app.containerMode = c.containerMode;
        app.outputDir = HostPath(kOutputFolder);
        UseKeySource(app, app, KeySource::String("k"));
        Run();
        EXPECT_EQ(app.jobResult.load(), kJobOk);
        test::Snapshot after = test::TakeSnapshot(dir_);
        const std::string written = "stick/a/b/" + c.output;
        EXPECT_EQ(after.count(written), 1u);
        // With the expected output taken out, the two snapshots must be equal: one file was added,
        // and nothing else was created or changed.
        after.erase(written);
        EXPECT_EQ(test::SnapshotDifferences(before, after), "");
        std::filesystem::remove(Path(written));
    }
    // The environment belongs to the process and would otherwise reach the tests that run after
    // this one.
    unsetenv("TANDRIX_DRIVES");
}

TEST_F(JobTest, ClassicModeWritesAContainerAndDecryptsItWithItsTimes) {
    Random random(4);
    const Bytes data = random.Fill(2 * kSmallChunk + 3);
    const Bytes keyBytes = random.Fill(1500);
    Write("report.doc", data);
    Write("key.bin", keyBytes);
    FileKeyJob("report.doc", "key.bin", 1500);
    Job().containerMode = 1;
    Run();
    ASSERT_EQ(Job().jobResult.load(), kJobOk);
    const Bytes container = Read("report.tdx");
    // Neither a description nor a key name is saved, so the header has its shortest form: 336
    // bytes, then 2003 of data.
    ASSERT_EQ(container.size(), kContainerHeaderBase + data.size());
    EXPECT_EQ(std::string(container.begin(), container.begin() + 8), "TNDX1300");
    // The header is stored in the clear, and the key stream starts at the first data byte. The
    // reference therefore runs over the data alone, not over the whole container.
    EXPECT_TRUE(Bytes(container.begin() + kContainerHeaderBase, container.end()) ==
                RunReference(data, TestKey::File(keyBytes), kSmallChunk).output);

    // Decrypt into a new folder, as loading the container would set it up.
    test::JobRecord& app = Job();
    // The key selection in the record is still the one set by FileKeyJob, so the container is
    // decrypted with the key that made it.
    app.inputPath = Path("report.tdx");
    // This folder does not exist yet. The job creates a single missing folder, whereas
    // "no/such/folder" in the failure table, with its parents missing too, is an error.
    app.outputDir = Path("out");
    app.encrypting = 0;
    app.containerMode = 1;
    app.headerLength = kContainerHeaderBase;
    app.sourceName = "report.doc";
    // Set by hand instead of read from the header, so the times found on the output can only have
    // come from the record.
    app.writtenTime = platform::FILETIME{0x2345'6780u, 0x01D0'0000u};
    app.accessedTime = platform::FILETIME{0x1111'0000u, 0x01D1'0000u};
    Run();
    ASSERT_EQ(Job().jobResult.load(), kJobOk);
    // Counts the data without the header: 2003, although the input file has 2339 bytes.
    EXPECT_EQ(Job().dataLength, data.size());
    const platform::HANDLE out = platform::CreateFileA(
        Path("out/report.doc").c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    ASSERT_NE(out, platform::INVALID_HANDLE_VALUE);
    platform::FILETIME accessed;
    platform::FILETIME written;
    platform::GetFileTime(out, nullptr, &accessed, &written);
    platform::CloseHandle(out);
    EXPECT_EQ(written.dwHighDateTime, 0x01D0'0000u);
    EXPECT_EQ(written.dwLowDateTime, 0x2345'6780u);
    EXPECT_EQ(accessed.dwHighDateTime, 0x01D1'0000u);
    // Read only now: reading moves the access time.
    EXPECT_TRUE(Read("out/report.doc") == data);
    EXPECT_EQ(Listing(), (std::set<std::string>{"report.doc", "key.bin", "report.tdx", "out",
                                                "out/report.doc"}));
}

TEST_F(JobTest, EmptyDataGivesAnEmptyOutput) {
    // A container that holds only its header, and an empty plain input.
    Write("only.tdx", Bytes(kContainerHeaderBase, 0));
    Write("empty.bin", {});
    test::JobRecord& app = Job();
    StringKeyJob("only.tdx", "k");
    app.encrypting = 0;
    app.containerMode = 1;
    app.headerLength = kContainerHeaderBase;
    app.sourceName = "restored.txt";
    Run();
    EXPECT_EQ(app.jobResult.load(), kJobOk);
    // Needed beside the check for emptiness, since Read gives empty bytes for a missing file too.
    EXPECT_TRUE(Exists("restored.txt"));
    EXPECT_TRUE(Read("restored.txt").empty());

    // Switches the same record back to XOR mode. headerLength keeps its earlier value, and it must
    // not be taken off the empty input's length there.
    StringKeyJob("empty.bin", "k");
    Run();
    EXPECT_EQ(app.jobResult.load(), kJobOk);
    EXPECT_TRUE(Exists("XOR empty.bin"));
    EXPECT_TRUE(Read("XOR empty.bin").empty());
}

TEST_F(JobTest, ReplacesAnExistingOutputWhole) {
    Write("in.bin", Bytes(10, 7));
    // Longer than the new output: writing over it in place would leave 4990 old bytes at the end.
    Write("XOR in.bin", Bytes(5000, 1));
    StringKeyJob("in.bin", "key");
    Run();
    EXPECT_EQ(Job().jobResult.load(), kJobOk);
    EXPECT_EQ(Read("XOR in.bin").size(), 10u);
}

// The window may change the state while a job runs; the job goes on with what it took.
test::JobRecord* changeDuringJob = nullptr;
// Spoils the input, the key, the lengths and the folder in the record. A job that went back to any
// of them after its start would fail or give other bytes.
void ChangeSettings(std::int32_t) {
    changeDuringJob->inputPath = "/nowhere/else";
    UseKeySource(*changeDuringJob, *changeDuringJob, KeySource::File("other key"));
    changeDuringJob->keyLength = 3;
    changeDuringJob->dataLength = 10;
    changeDuringJob->outputDir = "/nowhere";
}
std::vector<std::int32_t> progressSeen;
void RecordProgress(std::int32_t value) {
    progressSeen.push_back(value);
    ChangeSettings(value);
}

TEST_F(JobTest, WorksOnItsOwnCopiesOfTheSettings) {
    Random random(5);
    const Bytes data = random.Fill(2 * kSmallChunk + 1);
    Write("in.bin", data);
    StringKeyJob("in.bin", "secret");
    // The callback gets no context of its own, so the record has to be set here before the run.
    changeDuringJob = &Job();
    progressSeen.clear();
    Run(JobTuning{kSmallChunk, 300, RecordProgress});
    EXPECT_EQ(Job().jobResult.load(), kJobOk);
    // The values agree with 100 + 100 * done / total in whole numbers: 100000 / 2001 gives 49 and
    // 200000 / 2001 gives 99. The chunk with the final byte adds no report.
    EXPECT_EQ(progressSeen, (std::vector<std::int32_t>{149, 199}));
    // A match with "secret" shows that the key source put in place by the callback was not used.
    EXPECT_TRUE(Read("XOR in.bin") ==
                RunReference(data, TestKey::String("secret"), kSmallChunk).output);
}

// The record arrives as the thread's untyped argument and must outlive the thread.
platform::DWORD JobThread(void* record) {
    test::JobRecord& job = *static_cast<test::JobRecord*>(record);
    RunJob(job, job);
    return 0;
}

// As the window runs a job: on a thread of its own, watched until jobProgress is 200. By then
// the result and every field the report reads are final.
TEST_F(JobTest, PublishesItsResultsBeforeItsEnd) {
    // A successful job and one that fails at its input have to keep the same order of publishing.
    for (const bool inputPresent : {true, false}) {
        NextCase();
        Write("in.bin", Bytes(5000, 3));
        if (!inputPresent)
            std::filesystem::remove(Path("in.bin"));
        StringKeyJob("in.bin", "key");
        const platform::HANDLE thread = platform::CreateThread(JobThread, &Job(), nullptr);
        ASSERT_NE(thread, nullptr);
        const test::JobRecord& app = Job();
        // Once 200 is seen, the plain fields below are read without waiting for the thread. That
        // is sound only if the job writes them before it stores 200.
        while (app.jobProgress.load() != 200) {
        }
        EXPECT_EQ(app.jobResult.load(), inputPresent ? kJobOk : kJobInputUnreadable);
        EXPECT_EQ(app.outputName, "XOR in.bin");
        EXPECT_EQ(app.keyLength, 33u);
        // The thread must have ended before the next round, because NextCase destroys the record
        // it works on.
        EXPECT_EQ(platform::WaitForSingleObject(thread, platform::INFINITE),
                  platform::WAIT_OBJECT_0);
        platform::CloseHandle(thread);
        EXPECT_EQ(app.nextDropIsKey.load(), 0u);
    }
}

struct FailureCase {
    const char* name;
    // Called after a working string-key job has been set up, so it needs to make just the one
    // change that causes the failure.
    std::function<void(JobTest&)> arrange;
    std::int32_t result;
    // It is 0 in the rows that end with kJobNoKey or kJobNoMemory. Elsewhere the key's length is
    // already recorded when the job fails, even if it is the input that cannot be read.
    std::uint32_t keyLength;  // the record's keyLength after the job
};

// Every failure leaves the folder as it was: no partial output, no temporary file, an
// existing file of the output's name untouched. The target "XOR in.bin" exists beforehand.
TEST_F(JobTest, FailedJobsLeaveTheFolderAsItWas) {
    using platform::faults::FailNth;
    using platform::faults::Operation;
    // With the leading slash this makes 591 characters before the output's name is added.
    const std::string longDir(590, 'd');
    const FailureCase cases[] = {
        {"input missing", [](JobTest& t) { std::filesystem::remove(t.Job().inputPath.c_str()); },
         kJobInputUnreadable, 45},
        {"input held by another handle", [](JobTest& t) { t.Hold("in.bin"); }, kJobInputUnreadable,
         45},
        {"read fails during the job", [](JobTest&) { FailNth(Operation::Read, 3); },
         kJobInputUnreadable, 45},
        {"input of 4 GiB or more",
         [](JobTest& t) {
             // Ten bytes past 4 GiB: a check of the low 32 bits alone would take this for a file
             // of 10 bytes.
             std::filesystem::resize_file(t.Path("in.bin"), (std::uint64_t{1} << 32) + 10);
         },
         kJobInputUnreadable, 45},
        {"key file is the input",
         [](JobTest& t) {
             auto& f = t;
             // The key length of 100 in the result shows that the key was accepted first and that
             // the failure came when the job turned to the same file as its input.
             f.FileKeyJob("in.bin", "in.bin", 100);
         },
         kJobInputUnreadable, 100},
        {"key file not ready",
         [](JobTest& t) {
             auto& f = t;
             f.FileKeyJob("in.bin", "key.bin", 100);
             // Has to follow FileKeyJob, which marks the key as ready.
             t.Job().keyReady = 0;
         },
         kJobNoKey, 0},
        {"key file gone",
         [](JobTest& t) {
             auto& f = t;
             // No file of this name is created; FileKeyJob still marks it ready, so it is the job
             // that has to find it missing.
             f.FileKeyJob("in.bin", "gone.bin", 100);
         },
         kJobNoKey, 0},
        {"key file held by another handle",
         [](JobTest& t) {
             auto& f = t;
             f.FileKeyJob("in.bin", "key.bin", 100);
             // Held only after FileKeyJob has measured the key, so that the opening which fails is
             // the job's own.
             f.Hold("key.bin");
         },
         kJobNoKey, 0},
        {"empty key file",
         [](JobTest& t) {
             auto& f = t;
             f.Write("empty.key", {});
             f.FileKeyJob("in.bin", "empty.key", 0);
         },
         kJobNoKey, 0},
        {"no memory", [](JobTest&) { FailNth(Operation::Alloc, 1); }, kJobNoMemory, 0},
        {"output folder cannot be created",
         [](JobTest& t) { t.Job().outputDir = t.Path("no/such/folder"); }, kJobOutputFailed, 45},
        {"output held by another handle", [](JobTest& t) { t.Hold("XOR in.bin"); },
         kJobOutputFailed, 45},
        {"temporary output cannot be created",
         [](JobTest&) { FailNth(Operation::Create, 2); },  // after the target's probe
         kJobOutputFailed, 45},
        {"disk full", [](JobTest&) { platform::faults::FailWriteAfterBytes(1500); },
         kJobOutputFailed, 45},
        {"disk full, no earlier output",
         [](JobTest& t) {
             // The input has 2100 bytes, so a limit of 1500 is reached after some output has been
             // written. With no earlier output, nothing at all may remain under that name.
             std::filesystem::remove(t.Path("XOR in.bin"));
             platform::faults::FailWriteAfterBytes(1500);
         },
         kJobOutputFailed, 45},
        {"input missing, no earlier output: nothing is left created empty",
         [](JobTest& t) {
             std::filesystem::remove(t.Path("XOR in.bin"));
             std::filesystem::remove(t.Path("in.bin"));
         },
         kJobInputUnreadable, 45},
        {"first write fails", [](JobTest&) { FailNth(Operation::Write, 1); }, kJobOutputFailed, 45},
        {"container header cannot be written",
         [](JobTest& t) {
             auto& f = t;
             f.Write("in.tdx", Bytes(3, 3));  // the Classic output's target
             t.Job().containerMode = 1;
             // The first write succeeds and the second fails, so the job has to discard an output
             // it has already begun.
             FailNth(Operation::Write, 2);
         },
         kJobOutputFailed, 45},
        {"input grown since it was loaded past what a container can hold",
         [](JobTest& t) {
             auto& f = t;
             f.Write("in.tdx", Bytes(3, 3));  // the Classic output's target
             t.Job().containerMode = 1;
             t.Job().useDescription = 1;
             // With a description the header takes 336 + 300 = 636 bytes, so the container would
             // come to exactly 4 GiB, one more than 32 bits can hold. The input alone is still
             // below that limit.
             std::filesystem::resize_file(f.Path("in.bin"), (std::uint64_t{1} << 32) - 636);
             // Were the job to go on, it would stop soon instead of writing 4 GiB.
             platform::faults::FailWriteAfterBytes(std::uint64_t{1} << 20);
         },
         kJobInputUnreadable, 45},
        {"rename fails", [](JobTest&) { FailNth(Operation::Rename, 1); }, kJobOutputFailed, 45},
        {"output path too long", [longDir](JobTest& t) { t.Job().outputDir = "/" + longDir; },
         kJobOutputFailed, 45},
        {"output is the key file",
         [](JobTest& t) {
             auto& f = t;
             // The output's name leads to the key file, so replacing it would destroy the key.
             f.FileKeyJob("in.bin", "XOR in.bin", 100);
         },
         kJobOutputFailed, 100},
        {"output is the input, through a second name",
         [](JobTest& t) {
             auto& f = t;
             std::filesystem::remove(f.Path("XOR in.bin"));
             // Both names lead to one file. Comparing the paths would not show it; the files
             // themselves have to be compared.
             std::filesystem::create_hard_link(f.Path("in.bin"), f.Path("XOR in.bin"));
         },
         kJobOutputFailed, 45},
        {"container cut shorter than its header since it was loaded",
         [](JobTest& t) {
             auto& f = t;
             // With 100 bytes in the file and a header length of 336, subtracting would fall below
             // zero, so the length must be checked first.
             f.Write("cut.tdx", Bytes(100, 7));
             f.StringKeyJob("cut.tdx", "");
             // These follow StringKeyJob, which sets the record to an XOR job.
             t.Job().encrypting = 0;
             t.Job().containerMode = 1;
             t.Job().headerLength = 336;
             t.Job().sourceName = "restored.bin";
         },
         kJobInputUnreadable, 45},
        {"output is the input: a container storing its own name",
         [](JobTest& t) {
             auto& f = t;
             f.StringKeyJob("XOR in.bin", "");
             t.Job().encrypting = 0;
             t.Job().containerMode = 1;
             t.Job().headerLength = 336;
             // The stored name equals the input's name and the folder is the same, so decrypting
             // would replace the container it is reading.
             t.Job().sourceName = "XOR in.bin";
         },
         kJobOutputFailed, 45},
    };
    Random random(6);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // Done before the folder is emptied, and the list is cleared so that TearDown does not
        // close the same handles again.
        for (platform::HANDLE h : held_) platform::CloseHandle(h);
        held_.clear();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);

        const Bytes data = random.Fill(2 * kSmallChunk + 100);
        const Bytes target = random.Fill(4000);
        const Bytes keyBytes = random.Fill(100);
        Write("in.bin", data);
        Write("XOR in.bin", target);
        Write("key.bin", keyBytes);
        // The starting point for all rows. A row that needs another input or key calls a helper
        // again from its arrange function.
        StringKeyJob("in.bin", "");
        c.arrange(*this);
        // Taken after arrange, whose own changes belong to the starting state. Listing and
        // Snapshot use the standard library and not the platform calls, so they do not use up the
        // count of an armed fault.
        const std::set<std::string> before = Listing();
        std::vector<std::string> snapshots;
        for (const std::string& name : before) snapshots.push_back(Snapshot(name));

        Run();
        EXPECT_EQ(Job().jobResult.load(), c.result);
        // Failure also ends at 200, so whoever watches the progress is not left waiting.
        EXPECT_EQ(Job().jobProgress.load(), 200);
        EXPECT_EQ(Job().keyLength, c.keyLength);
        // Disarms a fault that did not fire, before it can reach the next row.
        platform::faults::Reset();
        EXPECT_EQ(Listing(), before);
        // Both loops go through the same sorted set, so the index matches each name with its own
        // snapshot.
        std::size_t i = 0;
        for (const std::string& name : before)
            EXPECT_TRUE(Snapshot(name) == snapshots[i++]) << name << " changed";
    }
}

}  // namespace
}  // namespace tandrix
