// The job as the window runs it: the overwrite question, the running state, the timer's
// report for every result, the return to idle, and one job at a time.
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/job.h"
#include "main_window_fixture.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "platform/testing/hooks.h"

namespace tandrix::test {
namespace {

class JobControlTest : public MainWindowTest {
  public:
    // An input and a key file dropped in XOR mode: the go button is ready.
    void LoadInputAndKey(const std::string& input = "docs/a.txt",
                         const std::string& bytes = "the input's bytes") {
        input_ = WriteBytes(input, bytes);
        key_ = WriteBytes("keys/k.bin", std::string(200, '\x5a'));
        ASSERT_TRUE(hl::DropFiles(window_, {input_}));
        ASSERT_TRUE(hl::DropFiles(window_, {key_}));
        hl::Settle();
        ASSERT_TRUE(hl::IsEnabled(window_, GoButton));
    }
    void SetText(int id, const std::string& text) {
        hl::ClearText(window_, id);
        ASSERT_TRUE(hl::Type(window_, id, text));
    }
    std::string input_;
    std::string key_;
};

TEST_F(JobControlTest, DeclinedOverwriteStartsNothingAndLeavesTheFile) {
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "Classic" : "XOR");
        Open();
        LoadInputAndKey();
        if (classic) {
            ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
        }
        // The desktop path has no trailing separator; the question must still find the file.
        ASSERT_TRUE(hl::Click(window_, DesktopDirButton));
        const std::string existing = desktop_ + (classic ? "/a.tdx" : "/XOR a.txt");
        WriteBytes(existing.substr(dir_.size() + 1), "keep me");

        ASSERT_TRUE(hl::Click(window_, GoButton));
        HWND box = nullptr;
        EXPECT_EQ(PromptText(&box), "Output File name already exists.");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(hl::OwnerOf(box), window_);
        EXPECT_EQ(hl::TextOf(box, PromptButton1), "Overwrite file with new one?");
        EXPECT_EQ(hl::TextOf(box, PromptButton2), "Abort XOR");
        AnswerPrompt(2);
        hl::Settle();

        EXPECT_EQ(ReadBytes(existing), "keep me");
        EXPECT_TRUE(hl::Timers(window_).empty());
        EXPECT_FALSE(JobActive());
        EXPECT_FALSE(hl::IsVisible(window_, ProgressBar));
        EXPECT_TRUE(hl::IsVisible(window_, HelpButton));
        EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
        EXPECT_EQ(App().abortRequested, 0u);
        // The job's title stays until a later job's end.
        EXPECT_EQ(hl::Title(window_), classic ? "EnCrypting a.txt" : "Processing a.txt");
        ASSERT_TRUE(hl::Click(window_, CloseButton));
        EXPECT_EQ(ClosedStatus(), 0);
        window_ = nullptr;
        test::ResetForNextCase();
        App().programDir = dir_ + "/program/";
        std::filesystem::remove(existing);
    }
}

TEST_F(JobControlTest, AcceptedOverwriteReplacesTheFile) {
    Open();
    LoadInputAndKey();
    ASSERT_TRUE(hl::Click(window_, DesktopDirButton));
    const std::string existing = desktop_ + "/XOR a.txt";
    WriteBytes("home/Desktop/XOR a.txt", "old bytes, longer than the new ones");
    ASSERT_TRUE(hl::Click(window_, GoButton));
    AnswerPrompt(1);
    EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
    const std::string written = ReadBytes(existing);
    EXPECT_EQ(written.size(), std::string("the input's bytes").size());
    EXPECT_NE(written, "the input's bytes");
}

TEST_F(JobControlTest, RunningStateAndReturnToIdle) {
    Open();
    LoadInputAndKey();
    ASSERT_TRUE(hl::Click(window_, GoButton));
    hl::Settle();

    // Running: the job's fields are locked, the bar replaces the help button.
    EXPECT_TRUE(JobActive());
    EXPECT_EQ(hl::Title(window_), "Processing a.txt");
    EXPECT_EQ(hl::Timers(window_), std::vector<platform::UINT_PTR>{kJobTimer});
    EXPECT_EQ(hl::TimerPeriod(window_, kJobTimer), 500u);
    EXPECT_FALSE(hl::IsVisible(window_, HelpButton));
    EXPECT_TRUE(hl::IsVisible(window_, ProgressBar));
    for (const int id : {FileKeyRadio, XorModeRadio, ClassicModeRadio, DriveKeyRadio, KeyBytesEdit,
                         ChooseKeyFileButton, KeyFileEdit, OutputDirEdit, BrowseOutputButton,
                         AnalyseButton, GoButton})
        EXPECT_FALSE(hl::IsEnabled(window_, id)) << id;
    for (const int id : {InputPathEdit, ChooseInputButton, CloseButton, AboutButton})
        EXPECT_TRUE(hl::IsEnabled(window_, id)) << id;
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(App().inputLoaded, 0u);

    // Only the job's own timer counts.
    ASSERT_NE(platform::SetTimer(window_, 7, 1000, nullptr), 0u);
    ASSERT_TRUE(WaitUntil([] { return !JobThreadRunning(); }));
    ASSERT_TRUE(hl::FireTimer(window_, 7));
    EXPECT_EQ(hl::TopDialog(), window_);
    EXPECT_TRUE(JobActive());
    platform::KillTimer(window_, 7);

    // The about box waits for the job's end.
    ASSERT_TRUE(hl::Click(window_, AboutButton));
    EXPECT_EQ(hl::TopDialog(), window_);

    FinishJob();
    HWND report = nullptr;
    EXPECT_EQ(PromptText(&report).rfind("Finished XORing in ", 0), 0u);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(hl::TextOf(report, PromptButton1), "OK");
    EXPECT_EQ(hl::TextOf(report, PromptButton2), "Quit Tandrix");
    // While the report is open the bar shows the whole job and the timer is gone.
    EXPECT_EQ(hl::ProgressOf(window_, ProgressBar), 100);
    EXPECT_TRUE(hl::Timers(window_).empty());
    AnswerPrompt(1);
    hl::Settle();

    EXPECT_FALSE(JobActive());
    EXPECT_EQ(hl::Title(window_), "Tandrix 1.4");
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
    EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), "");
    EXPECT_EQ(hl::TextOf(window_, KeyBytesEdit), "0");
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), desktop_);
    EXPECT_FALSE(hl::IsVisible(window_, ProgressBar));
    EXPECT_EQ(hl::ProgressOf(window_, ProgressBar), 0);
    EXPECT_TRUE(hl::IsVisible(window_, HelpButton));
    EXPECT_FALSE(hl::IsEnabled(window_, GoButton));
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Go!");
    EXPECT_FALSE(hl::IsEnabled(window_, OutputDirEdit));
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, XorModeRadio), platform::BST_CHECKED);
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_EQ(App().jobProgress.load(), 0);
    EXPECT_EQ(App().nextDropIsKey.load(), 0u);
    EXPECT_TRUE(Exists(Path("docs/XOR a.txt")));

    // After the job the about box opens again.
    ASSERT_TRUE(hl::Click(window_, AboutButton));
    const HWND about = hl::WaitForDialog(kAboutDialogTemplate);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(hl::Click(about, 1));
    EXPECT_TRUE(hl::WaitUntilClosed(about));
}

TEST_F(JobControlTest, ReportForEveryResult) {
    struct Case {
        const char* what;
        std::function<void(JobControlTest&)> arrange;
        std::uint32_t elapsed;  // 0: as measured
        std::string expected;   // the whole text, or its start when it ends with "*"
    };
    const Case cases[] = {
        {"success, 5 hundredths", {}, 5, "Finished XORing in 0.05 seconds."},
        {"success, 100 hundredths", {}, 100, "Finished XORing in 1.00 seconds."},
        {"success, 1205 hundredths", {}, 1205, "Finished XORing in 12.05 seconds."},
        {"an input that does not open",
         [](JobControlTest& t) { t.SetText(InputPathEdit, t.Path("docs/gone.txt")); }, 0,
         "File Read Error with \"\""},
        {"a key file gone since it was chosen",
         [](JobControlTest& t) { std::filesystem::remove(t.key_); }, 0, "File Too Big"},
        {"no memory for the job",
         [](JobControlTest&) { platform::faults::FailNth(platform::faults::Operation::Alloc, 1); },
         0, "Memory Allocation Error. Try closing a few programs and try again."},
        {"an output folder that cannot be made",
         [](JobControlTest& t) {
             t.WriteBytes("blocked", "a file where the folder would be");
             t.SetText(OutputDirEdit, t.Path("blocked"));
         },
         0, "File Write Error with \"XOR a.txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        LoadInputAndKey();
        if (c.arrange)
            c.arrange(*this);
        ASSERT_TRUE(hl::Click(window_, GoButton));
        ASSERT_TRUE(WaitUntil([] { return !JobThreadRunning(); }));
        if (c.elapsed != 0)
            App().jobElapsed = c.elapsed;
        ASSERT_TRUE(hl::FireTimer(window_, kJobTimer));
        std::string expected = c.expected;
        // The read error names the path the input field held at the job start.
        if (expected == "File Read Error with \"\"")
            expected = "File Read Error with \"" + Path("docs/gone.txt") + "\"";
        EXPECT_EQ(AnswerPrompt(1), expected);
        hl::Settle();
        EXPECT_FALSE(JobActive());
        EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
        EXPECT_EQ(hl::Title(window_), "Tandrix 1.4");
        ASSERT_TRUE(hl::Click(window_, CloseButton));
        EXPECT_EQ(ClosedStatus(), 0);
        window_ = nullptr;
        test::ResetForNextCase();
        App().programDir = dir_ + "/program/";
        std::error_code ignored;
        std::filesystem::remove_all(Path("docs"), ignored);
        std::filesystem::remove_all(Path("blocked"), ignored);
    }
}

// A container of 4 GiB or more could never be opened again. Sealing an input that would make
// one is refused when Go is pressed, before the overwrite question and before anything is
// written; an input the window cannot take at all is refused with a notice as it is chosen.
// The inputs are sparse: 4 GiB on the file system's books, nothing on its blocks, and no case
// reads them whole.
TEST_F(JobControlTest, AnInputNoContainerCouldHoldIsRefusedWithANotice) {
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    const std::string tooLargeToSeal =
        "The file is too large to EnCrypt in Classic mode: with its header the Tandrix file "
        "would reach 4 GB, too large to DeCrypt. XOR mode can EnCrypt it.";
    enum class Outcome { kRefusedWhenChosen, kRefusedAtGo, kStarts };
    struct Case {
        const char* what;
        std::uint64_t size;
        bool classic;
        bool description;
        Outcome outcome;
        std::string notice;
    };
    const Case cases[] = {
        {"Classic, one byte below the limit", k4GiB - 337, true, false, Outcome::kStarts, ""},
        {"Classic, with its header 4 GiB", k4GiB - 336, true, false, Outcome::kRefusedAtGo,
         tooLargeToSeal},
        {"Classic, 4 GiB less one", k4GiB - 1, true, false, Outcome::kRefusedAtGo, tooLargeToSeal},
        {"Classic with a description, one byte below", k4GiB - 637, true, true, Outcome::kStarts,
         ""},
        {"Classic with a description, 4 GiB", k4GiB - 636, true, true, Outcome::kRefusedAtGo,
         tooLargeToSeal},
        {"XOR, 4 GiB less one", k4GiB - 1, false, false, Outcome::kStarts, ""},
        {"XOR, 4 GiB", k4GiB, false, false, Outcome::kRefusedWhenChosen,
         "The file is 4 GB or larger, which is too large to EnCrypt."},
        {"empty", 0, false, false, Outcome::kRefusedWhenChosen,
         "The file is empty: there is nothing to EnCrypt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        const std::string input = WriteBytes("docs/big.bin", "");
        std::filesystem::resize_file(input, c.size);
        ASSERT_TRUE(hl::DropFiles(window_, {input}));
        if (c.outcome == Outcome::kRefusedWhenChosen) {
            HWND box = nullptr;
            EXPECT_EQ(PromptText(&box), c.notice);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(hl::OwnerOf(box), window_);
            EXPECT_EQ(hl::TextOf(box, PromptButton1), "OK");
            EXPECT_EQ(hl::TextOf(box, PromptButton2), "Quit Tandrix");
            AnswerPrompt(1);
            hl::Settle();
            EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
            EXPECT_EQ(App().inputLoaded, 0u);
            EXPECT_FALSE(hl::IsEnabled(window_, GoButton));
        }
        if (c.outcome != Outcome::kRefusedWhenChosen) {
            hl::Settle();
            EXPECT_EQ(hl::TextOf(window_, InputPathEdit), input);
            if (c.classic) {
                // Classic mode takes a key string, so no key file has to be as large.
                ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
                ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
                SetText(KeyStringEdit, "k");
            } else {
                const std::string key = WriteBytes("keys/big.key", "");
                std::filesystem::resize_file(key, k4GiB - 1);
                Drop(key);
            }
            if (c.description) {
                ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
                SetText(DescriptionEdit, "big");
            }
            ASSERT_TRUE(hl::IsEnabled(window_, GoButton));
        }
        if (c.outcome == Outcome::kRefusedAtGo) {
            // An older output of the name: the refusal comes before the overwrite question.
            WriteBytes("docs/big.tdx", "keep me");
            ASSERT_TRUE(hl::Click(window_, GoButton));
            EXPECT_EQ(AnswerPrompt(1), c.notice);
            hl::Settle();
            EXPECT_FALSE(JobActive());
            EXPECT_TRUE(hl::Timers(window_).empty());
            EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
            EXPECT_EQ(ReadBytes(Path("docs/big.tdx")), "keep me");
        }
        if (c.outcome == Outcome::kStarts) {
            // The job starts; its first write fails, so that nothing of 4 GiB is written.
            platform::faults::FailNth(platform::faults::Operation::Write, 1);
            ASSERT_TRUE(hl::Click(window_, GoButton));
            EXPECT_EQ(FinishJobAndAnswer().rfind("File Write Error with \"", 0), 0u);
            EXPECT_FALSE(Exists(Path(c.classic ? "docs/big.tdx" : "docs/XOR big.bin")));
        }
        CloseForNextCase();
        std::filesystem::remove_all(Path("docs"));
        std::filesystem::remove_all(Path("keys"));
    }
}

TEST_F(JobControlTest, QuitTandrixInTheReportEndsTheProgram) {
    Open();
    LoadInputAndKey();
    ASSERT_TRUE(hl::Click(window_, GoButton));
    FinishJobAndAnswer(2);
    EXPECT_EQ(ClosedStatus(), 0);
}

TEST_F(JobControlTest, AnInputChosenDuringAJobWaitsForTheReport) {
    Open();
    LoadInputAndKey("docs/a.txt", "first input");
    ASSERT_TRUE(hl::Click(window_, GoButton));
    hl::Settle();

    // The input button and the drop target stay active during the job.
    const std::string chosen = WriteBytes("docs/b.txt", "second input");
    ChooseInput(chosen);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), chosen);
    EXPECT_EQ(App().inputPath.View(), input_);
    EXPECT_EQ(App().inputLoaded, 0u);
    EXPECT_FALSE(hl::IsEnabled(window_, GoButton));
    // A second start is refused, by the button and by the command itself.
    EXPECT_FALSE(hl::Click(window_, GoButton));
    platform::SendMessageA(window_, platform::WM_COMMAND, GoButton, 0);
    hl::Settle();
    EXPECT_EQ(hl::Title(window_), "Processing a.txt");
    EXPECT_EQ(App().inputPath.View(), input_);
    // A drop during the job is held the same way, and the later one wins.
    const std::string dropped = WriteBytes("docs/c.txt", "third input");
    ASSERT_TRUE(hl::DropFiles(window_, {dropped}));
    hl::Settle();
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), dropped);
    EXPECT_TRUE(hl::TextOf(window_, KeyFileEdit) == key_);

    const std::string report = FinishJobAndAnswer();
    EXPECT_EQ(report.rfind("Finished XORing in ", 0), 0u) << report;
    hl::Settle();
    // The job combined the first input only.
    EXPECT_EQ(ReadBytes(Path("docs/XOR a.txt")).size(), std::string("first input").size());
    EXPECT_FALSE(Exists(Path("docs/XOR c.txt")));
    // After the report the held input is loaded like any chosen one.
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), dropped);
    EXPECT_EQ(App().inputPath.View(), dropped);
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_TRUE(hl::IsEnabled(window_, ChooseKeyFileButton));
    // The key file must be chosen again.
    EXPECT_FALSE(hl::IsEnabled(window_, GoButton));
}

TEST_F(JobControlTest, KeyStringAndDescriptionAreCutToTheirFields) {
    Open();
    ASSERT_TRUE(hl::DropFiles(window_, {WriteBytes("docs/a.txt", "input")}));
    ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
    ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
    ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
    std::string keyString;
    for (int i = 0; keyString.size() < 400; ++i) keyString += std::to_string(i) + ",";
    const std::string description(350, 'd');
    // Typed whole: the fields themselves hold more than a job takes.
    SetText(KeyStringEdit, keyString);
    SetText(DescriptionEdit, description);
    ASSERT_TRUE(hl::Click(window_, GoButton));
    EXPECT_EQ(App().keySpec.View(), keyString.substr(0, 289));
    EXPECT_EQ(App().key.kind, KeySource::Kind::kString);
    EXPECT_EQ(std::string_view(App().key.spec), keyString.substr(0, 289));
    EXPECT_EQ(App().description.View(), description.substr(0, 299));
    EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
}

TEST_F(JobControlTest, AnOutputFolderTooLongIsRefusedNotCut) {
    Open();
    LoadInputAndKey();
    // Cut to 599 characters this would be the existing folder below.
    const std::string folder = Path("out");
    std::filesystem::create_directories(folder);
    SetText(OutputDirEdit, folder + "/" + std::string(650, 'x'));
    ASSERT_TRUE(hl::Click(window_, GoButton));
    EXPECT_EQ(
        AnswerPrompt(1).rfind("File Path Error. The path is longer than 599 characters: \"", 0),
        0u);
    hl::Settle();
    EXPECT_FALSE(JobActive());
    EXPECT_TRUE(hl::Timers(window_).empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(JobControlTest, AKeyFilePathLongerThanAKeyStringIsUsedWhole) {
    Open();
    const std::string input = WriteBytes("docs/a.txt", "some input bytes");
    // A key file path well over 289 characters, and a file at the path cut to 289 that must
    // not be taken in its place.
    std::string deep = "keys";
    while (deep.size() < 330) deep += "/folder-of-keys";
    const std::string key = WriteBytes(deep + "/k.bin", std::string(64, '\x33'));
    ASSERT_GT(key.size(), 289u);
    ASSERT_TRUE(hl::DropFiles(window_, {input}));
    ASSERT_TRUE(hl::DropFiles(window_, {key}));
    ASSERT_TRUE(hl::Click(window_, GoButton));
    EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
    EXPECT_EQ(App().keySpec.View(), key);
}

// "Abandon Job and Quit" while the job has written part of its output: the folder is as it
// was, whether the output was an unnamed temporary or a named one, and the held job cannot
// put its output in place afterwards.
TEST_F(JobControlTest, CloseDuringAJobLeavesTheFolderAsItWas) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        const std::string hold = Path("hold-" + std::to_string(named));
        ::setenv("TANDRIX_TEST_JOB_HOLD", hold.c_str(), 1);
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        struct Release {
            ~Release() {
                ::unsetenv("TANDRIX_TEST_JOB_HOLD");
                ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
                platform::ReleaseJobHoldsForTest();
            }
        } release;
        Open();
        LoadInputAndKey();
        WriteBytes("docs/XOR a.txt", "an older output");
        const std::string folder = Path("docs");
        const test::Snapshot before = test::TakeSnapshot(folder);
        ASSERT_TRUE(hl::Click(window_, GoButton));
        AnswerPrompt(1);  // overwrite
        ASSERT_TRUE(WaitUntil([&] { return test::Exists(hold); }));
        if (named) {
            // The partial output is there while the job runs.
            EXPECT_EQ(test::TakeSnapshot(folder).size(), before.size() + 1);
        }

        ASSERT_TRUE(hl::Click(window_, CloseButton));
        EXPECT_EQ(ClosedStatus(), 0);
        window_ = nullptr;
        EXPECT_EQ(test::SnapshotDifferences(before, test::TakeSnapshot(folder)), "");

        platform::ReleaseJobHoldsForTest();
        ASSERT_TRUE(WaitUntil([] { return !JobThreadRunning(); }));
        EXPECT_EQ(App().jobResult.load(), kJobOutputFailed);
        EXPECT_EQ(test::SnapshotDifferences(before, test::TakeSnapshot(folder)), "");
        test::ResetForNextCase();
        App().programDir = dir_ + "/program/";
    }
}

// A file that may be written but not read is still an existing output: the window asks
// before replacing it, and the new file keeps its mode.
TEST_F(JobControlTest, AWriteOnlyOutputIsAskedAboutAndKeepsItsMode) {
    Open();
    LoadInputAndKey();
    ASSERT_TRUE(hl::Click(window_, DesktopDirButton));
    const std::string existing = WriteBytes("home/Desktop/XOR a.txt", "old bytes");
    std::filesystem::permissions(existing, std::filesystem::perms::owner_write);
    ASSERT_TRUE(hl::Click(window_, GoButton));
    EXPECT_EQ(AnswerPrompt(1), "Output File name already exists.");
    EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
    EXPECT_EQ(std::filesystem::status(existing).permissions(), std::filesystem::perms::owner_write);
    std::filesystem::permissions(existing, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadBytes(existing).size(), std::string("the input's bytes").size());
}

// A key file path of exactly length characters, in folders short enough for any file system.
// It has a dot, so that a drop takes it as a file.
std::string KeyPathOfLength(const std::string& base, std::size_t length) {
    std::string path = base;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "/" + std::string(...).
    while (length - path.size() - 5 > 200) {
        path += '/';
        path.append(100, 'f');
    }
    path += '/';
    path.append(length - path.size() - 4, 'k');
    path += ".bin";
    return path;
}

TEST_F(JobControlTest, AKeyNameTooLongForTheContainerIsAskedAbout) {
    struct Case {
        const char* name;
        std::size_t length;
        bool ticked;  // Save File Name
        int answer;   // 0: no question
        bool sealed;
        bool stored;
    };
    const Case cases[] = {
        {"299 characters fit the field", 299, true, 0, true, true},
        {"300 characters, sealed without it", 300, true, 1, true, false},
        {"300 characters, cancelled", 300, true, 2, false, false},
        {"300 characters without Save File Name", 300, false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const std::string input = WriteBytes("docs/a.txt", "the input's bytes");
        const std::string key = KeyPathOfLength(Path("keys"), c.length);
        ASSERT_EQ(key.size(), c.length);
        test::WriteBytes(key, std::string(200, '\x5a'));
        ASSERT_TRUE(hl::DropFiles(window_, {input}));
        ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
        ASSERT_TRUE(hl::DropFiles(window_, {key}));
        hl::Settle();
        ASSERT_EQ(hl::CheckOf(window_, SaveKeyNameCheck), platform::BST_CHECKED);
        if (!c.ticked) {
            ASSERT_TRUE(hl::Click(window_, SaveKeyNameCheck));
        }
        const std::string output = Path("docs/a.tdx");

        ASSERT_TRUE(hl::Click(window_, GoButton));
        if (c.answer != 0) {
            HWND box = nullptr;
            EXPECT_EQ(PromptText(&box),
                      "The key file's path is too long to be stored in the container. Seal the "
                      "file without it?");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(hl::OwnerOf(box), window_);
            EXPECT_EQ(hl::TextOf(box, PromptButton1), "Seal without it");
            EXPECT_EQ(hl::TextOf(box, PromptButton2), "Cancel");
            AnswerPrompt(c.answer);
            hl::Settle();
        }
        if (c.sealed) {
            EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
            const platform::HANDLE file =
                platform::CreateFileA(output.c_str(), platform::GENERIC_READ, 0,
                                      platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
            ASSERT_NE(file, platform::INVALID_HANDLE_VALUE);
            ContainerHeader header;
            EXPECT_EQ(ReadContainerHeader(platform::FileOfHandle(file), header), HeaderRead::kOk);
            platform::CloseHandle(file);
            EXPECT_EQ(header.keyNameFlag != 0, c.stored);
            EXPECT_EQ(header.keyName.View(), c.stored ? key : "");
        } else {
            // Back to the window as it was: no job, nothing written.
            EXPECT_FALSE(Exists(output));
            EXPECT_FALSE(JobActive());
            EXPECT_TRUE(hl::Timers(window_).empty());
            EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
            EXPECT_EQ(App().abortRequested, 0u);
        }
        ASSERT_TRUE(hl::Click(window_, CloseButton));
        EXPECT_EQ(ClosedStatus(), 0);
        window_ = nullptr;
        test::ResetForNextCase();
        App().programDir = dir_ + "/program/";
        std::filesystem::remove_all(Path("docs"));
        std::filesystem::remove_all(Path("keys"));
    }
}

}  // namespace
}  // namespace tandrix::test
