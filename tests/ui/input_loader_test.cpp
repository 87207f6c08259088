// Choosing an input as the window loads it (the presenter over engine's ReadInput): plain
// files and containers, what each leaves in the window's state, the prompts of failed loads,
// and the key measured again at the end.

#include "engine/input_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/container_test_support.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/window/headless/driver.h"
#include "ui/app_state.h"
#include "ui/input_presenter.h"

namespace tandrix {
namespace {

using test::BuildContainer;
using test::Combine;
using test::SampleContainer;
using test::TempDir;
using test::WriteBytes;

// The expected prompts are whole texts with their closing newline, because Load returns everything
// written to stderr and the tests compare it for equality. An extra or repeated prompt fails a
// test just as a wrong one does.
constexpr char kVersionPrompt[] =
    "Tandrix file version error. You need to use the same version of Tandrix that encrypted "
    "the file.\n";
constexpr char kUnusableNamePrompt[] =
    "Tandrix file error. The file name stored in the file is not usable.\n";
constexpr char kTooShortPrompt[] =
    "Tandrix file error. The file is shorter than its header, so it is damaged or incomplete.\n";
constexpr char kTooLargePrompt[] =
    "Tandrix file error. The file is 4 GB or larger, which is too large to DeCrypt.\n";

std::string ReadErrorPrompt(const std::string& path) {
    return "File Read Error with \"" + path + "\"\n";
}

// The shift is made on a 64-bit value, as shifting a 32-bit one by 32 is undefined. This is the
// first size whose low 32 bits are all zero, so a length cut to 32 bits would read as 0.
constexpr std::uint64_t k4GiB = 1ull << 32;

// LoadInput works on the process-wide state behind App(), not on a member of this fixture. Tests
// that run a table of cases therefore reset that state before each load, so that a value left by
// one case cannot satisfy the next.
class InputLoaderTest : public test::WindowlessTest {
  protected:
    // Loads without a window and answers what the prompts wrote.
    static std::string Load(const std::string& path) {
        ::testing::internal::CaptureStderr();
        // With a null window the prompts go to stderr, so an empty result means that the load
        // asked and reported nothing. It does not by itself mean success: plain files of unusable
        // size are refused silently, which is why tests also look at inputLoaded.
        LoadInput(path.c_str(), nullptr);
        return ::testing::internal::GetCapturedStderr();
    }

    // A file of the given size that takes no room on disk; false when the file system
    // cannot make one.
    static bool MakeSparse(const std::string& path, std::string_view start, std::uint64_t size) {
        // The file has to exist before resize_file can extend it. The bytes in start stay at the
        // front and the rest reads as zeros, so a real header can lead a file of 4 GiB. The
        // overload with an error code reports failure as a result instead of throwing, which lets
        // callers skip.
        WriteBytes(path, start);
        std::error_code error;
        std::filesystem::resize_file(path, size, error);
        return !error;
    }

    TempDir dir_;
};

TEST_F(InputLoaderTest, LastFourCharactersInAnyCaseDecideContainerOrPlainFile) {
    struct Case {
        const char* name;
        bool container;
    };
    // The near misses each break one part of the rule: "report.tdx " ends in "tdx " with its
    // blank, "report_tdx" has no dot, "report.tdxx" ends in "tdxx", and "report.tdx.bak" has the
    // ending in the wrong place. A name that is nothing but ".tdx" still counts.
    const Case cases[] = {
        {"report.tdx", true}, {"Report.TDX", true},      {"a.Tdx", true},
        {".tdx", true},       {"report.tdx.bak", false}, {"report.tdxx", false},
        {"tdx", false},       {"report.tdx ", false},    {"report_tdx", false},
    };
    // Every case writes these same valid container bytes, so a different result can come from the
    // name alone. Under a plain name the header is ordinary data, and dataLength then covers the
    // whole file.
    const std::string bytes = BuildContainer(SampleContainer{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        const std::string path = dir_.File(c.name);
        WriteBytes(path, bytes);

        EXPECT_EQ(Load(path), "");
        const AppState& app = App();
        EXPECT_EQ(app.inputLoaded, 1u);
        EXPECT_EQ(app.inputPath, path);
        EXPECT_EQ(app.outputDir, dir_.Dir());
        EXPECT_EQ(app.nextDropIsKey.load(), 1u);
        if (c.container) {
            EXPECT_EQ(app.encrypting, 0u);
            EXPECT_EQ(app.containerMode, 1u);
            // 336 is the header with neither optional field. A description and a key name add 300
            // bytes each, which gives the other lengths in these tests: 636 with one of them and
            // 936 with both.
            EXPECT_EQ(app.headerLength, 336u);
            EXPECT_EQ(app.sourceName, "report.doc");
            EXPECT_EQ(app.dataLength, 0u);  // a job measures a container itself
        } else {
            EXPECT_EQ(app.encrypting, 1u);
            EXPECT_EQ(app.containerMode, 0u);
            EXPECT_EQ(app.headerLength, 0u);
            EXPECT_TRUE(app.sourceName.Empty());
            EXPECT_EQ(app.dataLength, bytes.size());
        }
    }
}

TEST_F(InputLoaderTest, ContainerFieldsGoIntoTheState) {
    const std::string key = dir_.File("pad.bin");
    // The length 1234 turns up again as keyLength, which shows that the key file named in the
    // container was really measured and not just its name copied.
    WriteBytes(key, std::string(1234, 'k'));
    SampleContainer sample;
    sample.storedName = "Minutes 12.odt";
    sample.description = "Board meeting";
    sample.keyName = key;
    sample.attributes = 0xFFFF;
    WriteBytes(dir_.File("m.tdx"), BuildContainer(sample));
    // All bits are set beforehand because the container supplies 0xFFFF. If loading replaced the
    // low half alone, the old high half would remain and the value would still be 0xFFFFFFFF.
    App().attributes = 0xFFFFFFFFu;

    EXPECT_EQ(Load(dir_.File("m.tdx")), "");
    const AppState& app = App();
    EXPECT_EQ(app.sourceName, "Minutes 12.odt");
    EXPECT_EQ(app.useDescription, 1u);
    EXPECT_TRUE(app.description.Empty());  // the description goes to the window only
    EXPECT_EQ(app.saveKeyName, 1u);
    EXPECT_EQ(app.keySpec, key);
    EXPECT_EQ(app.keyReady, 1u);
    EXPECT_EQ(app.keyLength, 1234u);
    // 336 for the fixed part, 300 for the description and 300 for the key name.
    EXPECT_EQ(app.headerLength, 936u);
    EXPECT_EQ(Combine(app.createdTime.dwLowDateTime, app.createdTime.dwHighDateTime),
              sample.created);
    EXPECT_EQ(Combine(app.accessedTime.dwLowDateTime, app.accessedTime.dwHighDateTime),
              sample.accessed);
    EXPECT_EQ(Combine(app.writtenTime.dwLowDateTime, app.writtenTime.dwHighDateTime),
              sample.written);
    EXPECT_EQ(app.attributes, 0xFFFFu);  // high half 0
}

// tandrix-cli reads its inputs into records of its own: what is read goes there alone, never
// into the window's state.
TEST_F(InputLoaderTest, AnInputIsReadIntoTheRecordsItIsHandedAlone) {
    // One object derives from both record types, so it can be handed to ReadInput as the job and
    // as the key selection, and its fields can be checked in one place.
    struct Records : JobState, KeySelection {};
    const std::string key = dir_.File("pad.bin");
    WriteBytes(key, "kkkk");
    SampleContainer sample;
    sample.keyName = key;
    WriteBytes(dir_.File("m.tdx"), BuildContainer(sample));
    WriteBytes(dir_.File("plain.txt"), "twelve bytes");
    const struct {
        const char* name;
        bool container;
    } cases[] = {{"plain.txt", false}, {"m.tdx", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New records for each case start from value-initialised fields, so the plain file's path
        // and length cannot carry over into the container's checks.
        const auto records = std::make_unique<Records>();
        const InputOutcome outcome = ReadInput(*records, *records, dir_.File(c.name).c_str());
        ASSERT_EQ(outcome.refusal, InputRefusal::kNone);
        EXPECT_EQ(records->inputPath, dir_.File(c.name));
        EXPECT_EQ(std::string(records->outputDir.View()), outcome.outputDir);
        EXPECT_EQ(records->dataLength, c.container ? 0u : 12u);
        EXPECT_EQ(records->keySpec, c.container ? key : "");
        // ReadInput is called directly here, without LoadInput, so the shared state must still be
        // as the fixture left it. That is also why this loop needs no reset between its cases.
        const AppState& app = App();
        EXPECT_TRUE(app.inputPath.Empty());
        EXPECT_TRUE(app.outputDir.Empty());
        EXPECT_TRUE(app.keySpec.Empty());
        EXPECT_EQ(app.dataLength, 0u);
        EXPECT_EQ(app.inputLoaded, 0u);
    }
}

TEST_F(InputLoaderTest, HeaderLengthAndKeyFollowTheStoredFields) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, "0123456789");
    // The two key files differ in length, 3 bytes against 10, so keyLength tells which of them was
    // measured.
    const std::string previousKey = dir_.File("previous.key");
    WriteBytes(previousKey, "abc");
    struct Case {
        const char* name;
        bool description;
        std::optional<std::string> keyName;
        std::uint32_t headerLength;
        std::string keySpec;
        std::uint32_t keyReady;
        std::uint32_t keyLength;
    };
    // A container without a key name leaves the earlier key in place, while one that names a key
    // replaces it. If the named file is gone, the key ends up empty and not ready: loading does
    // not fall back to the previous key, although that file still exists.
    const Case cases[] = {
        {"neither: the previous key is measured again", false, std::nullopt, 336, previousKey, 1,
         3},
        {"description only", true, std::nullopt, 636, previousKey, 1, 3},
        {"key name only, the key exists", false, key, 636, key, 1, 10},
        {"both, the key exists", true, key, 936, key, 1, 10},
        {"a stored key that is gone is cleared", false, dir_.File("gone.bin"), 636, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().keySpec = previousKey;
        SampleContainer sample;
        if (c.description)
            sample.description = "d";
        // An empty optional leaves the key name out of the container altogether, which is
        // different from storing an empty name: the header stays 300 bytes shorter and saveKeyName
        // stays 0.
        sample.keyName = c.keyName;
        WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));

        EXPECT_EQ(Load(dir_.File("c.tdx")), "");
        EXPECT_EQ(App().inputLoaded, 1u);
        EXPECT_EQ(App().headerLength, c.headerLength);
        EXPECT_EQ(App().useDescription, c.description ? 1u : 0u);
        EXPECT_EQ(App().saveKeyName, c.keyName ? 1u : 0u);
        EXPECT_EQ(App().keySpec, c.keySpec);
        EXPECT_EQ(App().keyReady, c.keyReady);
        EXPECT_EQ(App().keyLength, c.keyLength);
    }
}

TEST_F(InputLoaderTest, StoredFlagByteIsKeptAsItIs) {
    // Made with its description rather than given one: GCC 12 warns falsely
    // (-Wmaybe-uninitialized) about assigning to the empty optional.
    SampleContainer sample{.description = "d"};
    std::string bytes = BuildContainer(sample);
    // Byte 308 holds the description flag. The value 5 must reach useDescription unchanged, and as
    // it is not zero the description still counts towards the header: 336 + 300 = 636.
    bytes[308] = '\5';
    WriteBytes(dir_.File("c.tdx"), bytes);
    EXPECT_EQ(Load(dir_.File("c.tdx")), "");
    EXPECT_EQ(App().useDescription, 5u);
    EXPECT_EQ(App().headerLength, 636u);
}

TEST_F(InputLoaderTest, StoredNameWithoutZeroByteIsTakenWhole) {
    SampleContainer sample;
    // 300 characters fill the name field to its last byte, so no zero byte ends the text. Reading
    // has to stop at the field's width, or it would run on into the header bytes behind it.
    sample.storedName = std::string(300, 'n');
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    EXPECT_EQ(Load(dir_.File("c.tdx")), "");
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().sourceName, std::string(300, 'n'));
}

TEST_F(InputLoaderTest, PlainFilesOfNoBytesOrOf4GiBAndMoreAreRefusedSilently) {
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint32_t dataLength;  // the low 32 bits stay
    };
    // A refused size still leaves its low 32 bits in dataLength: 4 GiB gives 0, and 4 GiB + 3
    // gives 3. That number looks like a valid small file, so inputLoaded is what tells whether the
    // input can be used.
    const Case cases[] = {
        {"empty", 0, 0},
        {"exactly 4 GiB", k4GiB, 0},
        {"4 GiB and 3 bytes", k4GiB + 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        // Values from an earlier input are planted so that the checks below can tell "left alone"
        // from "cleared". A refused plain file must change neither the path nor the folder.
        App().inputPath = "/previous/input.txt";
        App().outputDir = "/previous/";
        const std::string path = dir_.File("x.txt");
        if (!MakeSparse(path, "", c.size))
            GTEST_SKIP() << "no sparse files here";

        EXPECT_EQ(Load(path), "");
        EXPECT_EQ(App().inputLoaded, 0u);
        EXPECT_EQ(App().dataLength, c.dataLength);
        EXPECT_EQ(App().inputPath, "/previous/input.txt");
        EXPECT_EQ(App().outputDir, "/previous/");
        EXPECT_EQ(App().nextDropIsKey.load(), 0u);
        std::filesystem::remove(path);
    }
}

TEST_F(InputLoaderTest, ContainerOfAnotherFormatGivesTheVersionPromptButMovesTheOutputFolder) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last case is 408 bytes long, more than the smallest header of 336, so its refusal can
    // only come from the version. The shorter ones show the order of the checks: a file that lacks
    // the right first eight bytes gets the version prompt, not the one about being too short.
    const Case cases[] = {
        {"plain text", "Dear diary, today nothing happened.\n"},
        {"empty", ""},
        {"shorter than eight bytes", "TNDX130"},
        {"another version", "TNDX1200" + std::string(400, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().outputDir = "/previous/";
        App().sourceName = "previous.doc";
        const std::string path = dir_.File("x.tdx");
        WriteBytes(path, c.bytes);

        EXPECT_EQ(Load(path), kVersionPrompt);
        EXPECT_EQ(App().inputLoaded, 0u);
        // The path and output folder are taken before the format is checked, so they already name
        // the refused file. Direction, mode and stored name are set after that check and keep
        // their old values.
        EXPECT_EQ(App().inputPath, path);
        EXPECT_EQ(App().outputDir, dir_.Dir());
        EXPECT_EQ(App().encrypting, 1u);
        EXPECT_EQ(App().containerMode, 0u);
        EXPECT_EQ(App().sourceName, "previous.doc");
    }
}

TEST_F(InputLoaderTest, FileThatCannotBeOpenedGivesTheReadErrorPrompt) {
    std::filesystem::create_directory(dir_.File("folder"));
    std::filesystem::create_directory(dir_.File("folder.tdx"));
    WriteBytes(dir_.File("held.txt"), "held");
    WriteBytes(dir_.File("held.tdx"), BuildContainer(SampleContainer{}));
    struct Case {
        const char* name;
        bool container;
    };
    // Each way of failing is tried with a plain name and with a container name, because the two
    // kinds differ in what they leave in inputPath. A folder counts as a file that cannot be
    // opened, even when its name ends in .tdx.
    const Case cases[] = {
        {"missing.txt", false}, {"missing.tdx", true}, {"folder", false},
        {"folder.tdx", true},   {"held.txt", false},   {"held.tdx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().inputPath = "/previous/input.txt";
        App().outputDir = "/previous/";
        const std::string path = dir_.File(c.name);
        // Another program holding the file without sharing makes it count as missing.
        const platform::HANDLE holder =
            platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                                  platform::FILE_ATTRIBUTE_NORMAL);

        EXPECT_EQ(Load(path), ReadErrorPrompt(path));
        EXPECT_EQ(App().inputLoaded, 0u);
        // A container's path is taken before it is opened.
        EXPECT_EQ(App().inputPath, c.container ? path : "/previous/input.txt");
        // The folder moves only once the file is open, so here it stays for containers too, unlike
        // after a version refusal.
        EXPECT_EQ(App().outputDir, "/previous/");
        // The handle has to stay open across the load for the sharing conflict to occur. Missing
        // files give no handle, so there is nothing to close for them.
        if (holder != platform::INVALID_HANDLE_VALUE)
            platform::CloseHandle(holder);
    }
}

TEST_F(InputLoaderTest, FailedLoadLeavesTheDirectionAsItWas) {
    WriteBytes(dir_.File("c.tdx"), BuildContainer(SampleContainer{}));
    // A successful container load turns encrypting to 0, the opposite of its value after a reset.
    // Only from there can the test see whether a failed plain load wrongly switches it back to 1.
    EXPECT_EQ(Load(dir_.File("c.tdx")), "");
    ASSERT_EQ(App().encrypting, 0u);
    Load(dir_.File("missing.txt"));
    EXPECT_EQ(App().encrypting, 0u);
    EXPECT_EQ(App().inputLoaded, 0u);
    WriteBytes(dir_.File("empty.txt"), "");
    Load(dir_.File("empty.txt"));
    EXPECT_EQ(App().encrypting, 0u);
}

TEST_F(InputLoaderTest, ReadFailingInsideTheHeaderGivesTheReadErrorPrompt) {
    const std::string path = dir_.File("c.tdx");
    WriteBytes(path, BuildContainer(SampleContainer{}));
    // The file itself is valid, so each failure comes from the injected fault. Loading this header
    // makes at least five reads; if it made fewer, the last rounds would meet no fault and the
    // load would succeed. Anyone who merges reads in the loader has to lower this bound.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        test::ResetForNextCase();
        platform::faults::FailNth(platform::faults::Operation::Read, n);
        EXPECT_EQ(Load(path), ReadErrorPrompt(path));
        EXPECT_EQ(App().inputLoaded, 0u);
    }
}

TEST_F(InputLoaderTest, PlainFileAfterContainerKeepsClassicMode) {
    // Made with its description rather than given one: GCC 12 warns falsely
    // (-Wmaybe-uninitialized) about assigning to the empty optional.
    SampleContainer sample{.description = "d"};
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    WriteBytes(dir_.File("letter.txt"), "Dear Sir");
    EXPECT_EQ(Load(dir_.File("c.tdx")), "");
    ASSERT_EQ(App().useDescription, 1u);

    EXPECT_EQ(Load(dir_.File("letter.txt")), "");
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().encrypting, 1u);
    // The plain file turns the direction back to encrypting and clears useDescription, but the
    // mode set by the container stays.
    EXPECT_EQ(App().containerMode, 1u);
    EXPECT_EQ(App().useDescription, 0u);
    EXPECT_EQ(App().headerLength, 636u);  // kept, unused for encrypting
    EXPECT_EQ(App().dataLength, 8u);
    EXPECT_EQ(App().inputPath, dir_.File("letter.txt"));
}

TEST_F(InputLoaderTest, KeyIsMeasuredAgainUnlessItIsAString) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, "12345");
    WriteBytes(dir_.File("letter.txt"), "Dear Sir");
    WriteBytes(dir_.File("c.tdx"), BuildContainer(SampleContainer{}));
    struct Case {
        const char* name;
        std::uint32_t keySource;
        std::string keySpec;
        const char* input;
        std::string expectedKeySpec;
        std::uint32_t keyReady;
        std::uint32_t keyLength;
    };
    // For a string source keySpec is the key text itself, not a path. Measuring it as a file would
    // find nothing called "correct horse" and clear it, as happens to the missing file in the
    // second case. The last case shows that the key is measured even when the input fails.
    const Case cases[] = {
        {"drive source, key present", kKeySourceDrive, key, "letter.txt", key, 1, 5},
        {"drive source, key gone", kKeySourceDrive, dir_.File("gone"), "letter.txt", "", 0, 0},
        {"file source without a window", kKeySourceFile, key, "letter.txt", key, 1, 5},
        {"file source, container without a key name", kKeySourceFile, key, "c.tdx", key, 1, 5},
        {"string source: the text is left alone", kKeySourceString, "correct horse", "letter.txt",
         "correct horse", 0, 0},
        {"a failed load measures the key too", kKeySourceDrive, key, "missing.txt", key, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().keySource = c.keySource;
        App().keySpec = c.keySpec;
        Load(dir_.File(c.input));
        EXPECT_EQ(App().keySpec, c.expectedKeySpec);
        EXPECT_EQ(App().keyReady, c.keyReady);
        EXPECT_EQ(App().keyLength, c.keyLength);
    }
}

// A container comes from outside: its stored name may only name a file in the output folder.
TEST_F(InputLoaderTest, OnlyTheNamePartOfAStoredNameIsUsed) {
    struct Case {
        std::string stored;
        const char* used;  // nullptr: refused
    };
    // What follows the last slash or backslash is used, whichever comes last, so
    // "dir/sub\mixed.txt" gives "mixed.txt" on any platform. The remainder is refused when it is
    // empty, "." or "..", as with "folder/" or "a\..". A name that merely begins with dots, such
    // as "..data", is kept.
    const Case cases[] = {
        {"report.doc", "report.doc"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\Startup\\run.bat", "run.bat"},
        {"C:\\Users\\me\\a.txt", "a.txt"},
        {"dir/sub\\mixed.txt", "mixed.txt"},
        {"..data", "..data"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"folder/", nullptr},
        {"a\\..", nullptr},
        {"../..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::ResetForNextCase();
        App().sourceName = "previous.doc";
        SampleContainer sample;
        sample.storedName = c.stored;
        const std::string path = dir_.File("c.tdx");
        WriteBytes(path, BuildContainer(sample));

        if (c.used != nullptr) {
            EXPECT_EQ(Load(path), "");
            EXPECT_EQ(App().inputLoaded, 1u);
            EXPECT_EQ(App().sourceName, c.used);
        } else {
            EXPECT_EQ(Load(path), kUnusableNamePrompt);
            EXPECT_EQ(App().inputLoaded, 0u);
            EXPECT_EQ(App().encrypting, 1u);
            EXPECT_EQ(App().sourceName, "previous.doc");
        }
    }
}

TEST_F(InputLoaderTest, ContainerShorterThanItsHeaderIsRefused) {
    SampleContainer sample;
    // Without data the built container is its header and nothing else, so the sizes are exactly
    // 336 and 936, and cutting one byte off lands just under the limit.
    sample.data.clear();
    const std::string neither = BuildContainer(sample);
    sample.description = "d";
    sample.keyName = "/k";
    const std::string both = BuildContainer(sample);
    struct Case {
        const char* name;
        std::string bytes;
        const char* prompt;
    };
    // The required length depends on the flags inside the header: 400 bytes would be enough for a
    // container with neither field, but this one has both and needs 936. A header with no data
    // behind it is accepted.
    const Case cases[] = {
        {"the magic alone", "TNDX1300", kTooShortPrompt},
        {"one byte short of 336", neither.substr(0, 335), kTooShortPrompt},
        {"ends inside the description", both.substr(0, 400), kTooShortPrompt},
        {"one byte short of 936", both.substr(0, 935), kTooShortPrompt},
        {"header alone, 336", neither, ""},
        {"header alone, 936", both, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        // 77 is not a length any header can have, so finding it afterwards proves that a refused
        // container did not store its own.
        App().headerLength = 77;
        App().keySpec = "/previous/key";
        const std::string path = dir_.File("c.tdx");
        WriteBytes(path, c.bytes);

        EXPECT_EQ(Load(path), c.prompt);
        const bool accepted = std::string(c.prompt).empty();
        EXPECT_EQ(App().inputLoaded, accepted ? 1u : 0u);
        EXPECT_EQ(App().encrypting, accepted ? 0u : 1u);
        if (!accepted) {
            EXPECT_EQ(App().headerLength, 77u);
            EXPECT_EQ(App().inputPath, path);
            EXPECT_EQ(App().outputDir, dir_.Dir());
        }
    }
}

TEST_F(InputLoaderTest, ContainerOf4GiBOrMoreIsRefused) {
    const std::string header = BuildContainer(SampleContainer{});
    // The second size has 336 as its low 32 bits, exactly the length of this header. A check made
    // on a length cut to 32 bits would accept it, so the full size must be compared.
    for (const std::uint64_t size : {k4GiB, k4GiB + 336}) {
        SCOPED_TRACE(size);
        test::ResetForNextCase();
        const std::string path = dir_.File("big.tdx");
        if (!MakeSparse(path, header, size))
            GTEST_SKIP() << "no sparse files here";
        EXPECT_EQ(Load(path), kTooLargePrompt);
        EXPECT_EQ(App().inputLoaded, 0u);
        EXPECT_EQ(App().encrypting, 1u);
        std::filesystem::remove(path);
    }
    // One byte below 4 GiB is still a container.
    const std::string path = dir_.File("big.tdx");
    // A failure is an error here and not a reason to skip, since the loop above has already shown
    // that sparse files can be made. The size is the largest that fits in 32 bits.
    ASSERT_TRUE(MakeSparse(path, header, k4GiB - 1));
    EXPECT_EQ(Load(path), "");
    EXPECT_EQ(App().inputLoaded, 1u);
}

// Builds dir + nested folders + a file name, exactly length characters long, and creates it.
std::string MakePathOfLength(const std::string& dir, std::size_t length, const char* ending) {
    std::string path = dir;
    const std::size_t endingLength = std::string(ending).size();
    // Folders are added until one file name can fill the rest, which keeps each part of the path
    // short enough for common file systems. With a dir of 20 characters and a length of 599, three
    // rounds of 151 leave 126, filled by 122 letters and ".txt". At least 50 letters always remain
    // for the name. The subtraction is unsigned, so dir must be shorter than length.
    while (length - path.size() > 200 + endingLength) {
        path += std::string(150, 'd');
        // Paths of different lengths share their leading folders. create_directory accepts one
        // that already exists, so later cases can reuse it.
        std::filesystem::create_directory(path);
        path += "/";
    }
    path += std::string(length - path.size() - endingLength, 'f') + ending;
    WriteBytes(path, BuildContainer(SampleContainer{}));
    return path;
}

TEST_F(InputLoaderTest, PathLongerThanItsFieldIsRefusedNotCut) {
    struct Case {
        std::size_t length;
        const char* ending;
        bool accepted;
    };
    // The limit lies between 599 and 600 characters and is the same for plain files and
    // containers.
    const Case cases[] = {
        {599, ".txt", true},  {599, ".tdx", true},  {600, ".txt", false},
        {600, ".tdx", false}, {900, ".tdx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + c.ending);
        test::ResetForNextCase();
        App().inputPath = "/previous/input.txt";
        App().outputDir = "/previous/";
        const std::string path = MakePathOfLength(dir_.Dir(), c.length, c.ending);
        ASSERT_EQ(path.size(), c.length);

        const std::string prompt = Load(path);
        if (c.accepted) {
            EXPECT_EQ(prompt, "");
            EXPECT_EQ(App().inputLoaded, 1u);
            EXPECT_EQ(App().inputPath, path);
        } else {
            EXPECT_EQ(prompt, "File Path Error with \"" + path +
                                  "\". The path is longer than 599 characters.\n");
            EXPECT_EQ(App().inputLoaded, 0u);
            // The length is checked before anything is taken over, so even a container leaves the
            // previous path here, whereas other refused containers have already replaced it.
            EXPECT_EQ(App().inputPath, "/previous/input.txt");
            EXPECT_EQ(App().outputDir, "/previous/");
        }
    }
}

}  // namespace
}  // namespace tandrix
