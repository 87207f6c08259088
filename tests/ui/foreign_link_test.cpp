// Links another account plants where the program writes. The real batch run, tandrix-cli and
// the headless window never write through one in a sticky folder others may write to, and
// follow the links that the rule leaves alone, asking first where the window asks.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_messages.h"
#include "main_window_fixture.h"
#include "support/program_runner.h"
#include "support/second_account.h"

namespace tandrix::test {
namespace {

namespace fs = std::filesystem;

const std::string kInput = "the input's bytes, which must never reach another account";

enum class FrontEnd { kBatch, kCli, kWindow };

class ForeignLinkTest : public MainWindowTest {
  public:
    void SetUp() override {
        MainWindowTest::SetUp();
        account_ = test::SecondAccount();
        if (!account_)
            GTEST_SKIP() << "needs root to plant links as another account";
        share_ = Path("share");
        own_ = Path("own");
        victim_ = Path("victim");
        input_ = WriteBytes("docs/a.txt", kInput);
        key_ = WriteBytes("keys/k.bin", std::string(200, '\x5a'));
    }

    // Fresh folders: share_ sticky and writable by all, as /tmp; own_ the user's, writable by
    // all but not sticky; victim_ with a file of the user's that a link may point to.
    void FreshFolders() {
        for (const std::string& folder : {share_, own_, victim_}) fs::remove_all(folder);
        test::MakeFolderWithMode(share_, 01777);
        test::MakeFolderWithMode(own_, 0777);
        WriteInFolder("victim/precious.txt", "precious");
    }
    test::Snapshot Folders() const {
        test::Snapshot all;
        for (const std::string& folder : {share_, own_, victim_}) {
            for (const auto& [name, bytes] : test::TakeSnapshot(folder))
                all[folder + "/" + name] = bytes;
        }
        return all;
    }
    void PlantAsOther(const std::string& target, const std::string& link) const {
        test::PlantLinkAs(*account_, target, link);
    }

    // What one front end said and answered.
    struct Outcome {
        int status = -1;   // the exit status; the window's is 0 once a job ran, 4 when refused
        std::string text;  // stderr, or the window's prompts one after another
    };

    Outcome Batch(const std::string& folder) const {
        const test::ProgramRun run =
            test::RunProgram(TANDRIX_EXE, {"/i=" + input_, "/f=" + key_, "/o=" + folder});
        return {run.status, run.err};
    }
    Outcome Cli(const std::string& folder, bool force) const {
        std::vector<std::string> args = {"xor", input_, "-k", key_, "-o", folder};
        if (force)
            args.push_back("--force");
        const test::ProgramRun run = test::RunProgram(TANDRIX_CLI_EXE, args);
        return {run.status, run.err};
    }
    // Go with the output folder typed in; a question about the existing name is answered
    // "Overwrite".
    Outcome Window(const std::string& folder) {
        Outcome outcome;
        Open();
        if (HasFatalFailure())
            return outcome;
        EXPECT_TRUE(hl::DropFiles(window_, {input_}));
        EXPECT_TRUE(hl::DropFiles(window_, {key_}));
        hl::ClearText(window_, OutputDirEdit);
        EXPECT_TRUE(hl::Type(window_, OutputDirEdit, folder));
        hl::Settle();
        EXPECT_TRUE(hl::Click(window_, GoButton));
        // The refusal's notice, or the question, whose "Overwrite" starts the job.
        outcome.text = AnswerPrompt(1);
        hl::Settle();
        if (JobActive()) {
            outcome.text += "\n" + FinishJobAndAnswer();
            hl::Settle();
        }
        outcome.status = outcome.text.find("Finished XORing in ") != std::string::npos ? 0 : 4;
        CloseForNextCase();
        return outcome;
    }

    std::optional<test::Account> account_;
    std::string share_;
    std::string own_;
    std::string victim_;
    std::string input_;
    std::string key_;
};

TEST_F(ForeignLinkTest, ALinkOfAnotherAccountInASharedFolderIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        // Plants the links; answers the output folder.
        std::function<std::string(ForeignLinkTest&)> arrange;
        // The link refused, or empty when the links are followed.
        std::string refused;
        // Followed: the file that gets the output.
        std::string written;
    };
    const Case cases[] = {
        {"at the output's name, to a file of the user's",
         [](ForeignLinkTest& t) {
             t.PlantAsOther(t.victim_ + "/precious.txt", t.share_ + "/XOR a.txt");
             return t.share_;
         },
         share_ + "/XOR a.txt", ""},
        {"at the output's name, dangling",
         [](ForeignLinkTest& t) {
             t.PlantAsOther(t.victim_ + "/made.txt", t.share_ + "/XOR a.txt");
             return t.share_;
         },
         share_ + "/XOR a.txt", ""},
        {"the output folder, a link to a folder of the user's",
         [](ForeignLinkTest& t) {
             t.PlantAsOther(t.victim_, t.share_ + "/out");
             return t.share_ + "/out";
         },
         share_ + "/out", ""},
        {"the second of a chain of two links",
         [](ForeignLinkTest& t) {
             fs::create_symlink(t.share_ + "/second", t.share_ + "/XOR a.txt");
             t.PlantAsOther(t.victim_ + "/precious.txt", t.share_ + "/second");
             return t.share_;
         },
         share_ + "/second", ""},
        {"in a folder of the user's that is not sticky",
         [](ForeignLinkTest& t) {
             t.PlantAsOther(t.victim_ + "/precious.txt", t.own_ + "/XOR a.txt");
             return t.own_;
         },
         "", victim_ + "/precious.txt"},
        {"the user's own dangling link in the shared folder",
         [](ForeignLinkTest& t) {
             fs::create_symlink(t.victim_ + "/made.txt", t.share_ + "/XOR a.txt");
             return t.share_;
         },
         "", victim_ + "/made.txt"},
    };
    for (const FrontEnd front : {FrontEnd::kBatch, FrontEnd::kCli, FrontEnd::kWindow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (front == FrontEnd::kBatch ? ", batch run"
                                                : front == FrontEnd::kCli ? ", tandrix-cli"
                                                                          : ", window"));
            FreshFolders();
            const std::string folder = c.arrange(*this);
            const test::Snapshot before = Folders();
            if (front == FrontEnd::kCli && c.refused.empty()) {
                // A name in use is replaced only when forced, even where the link leads.
                const Outcome unforced = Cli(folder, false);
                EXPECT_EQ(unforced.status, 4);
                EXPECT_NE(unforced.text.find(kOutputExistsText), std::string::npos)
                    << unforced.text;
                EXPECT_EQ(test::SnapshotDifferences(before, Folders()), "");
            }
            const Outcome outcome = front == FrontEnd::kBatch ? Batch(folder)
                                    : front == FrontEnd::kCli ? Cli(folder, true)
                                                              : Window(folder);
            if (!c.refused.empty()) {
                EXPECT_EQ(outcome.status, 4) << outcome.text;
                // The window shortens a long path in the middle; stderr has it whole.
                const std::string told =
                    front == FrontEnd::kWindow
                        ? "\", a link of another account (nobody) in a folder others may "
                          "write to: Tandrix does not write through it."
                        : "The output's path leads through \"" + c.refused +
                              "\", a link of another account (nobody) in a folder others may "
                              "write to: Tandrix does not write through it.";
                EXPECT_NE(outcome.text.find(told), std::string::npos) << outcome.text;
                EXPECT_EQ(outcome.text.find(kOutputExistsText), std::string::npos) << outcome.text;
                EXPECT_EQ(test::SnapshotDifferences(before, Folders()), "");
            } else {
                EXPECT_EQ(outcome.status, 0) << outcome.text;
                if (front == FrontEnd::kWindow) {
                    EXPECT_EQ(outcome.text.rfind(kOutputExistsText, 0), 0u) << outcome.text;
                }
                const std::string written = ReadBytes(c.written);
                EXPECT_EQ(written.size(), kInput.size());
                EXPECT_NE(written, kInput);
                EXPECT_TRUE(fs::is_symlink(folder + "/XOR a.txt"));
            }
        }
    }
}

}  // namespace
}  // namespace tandrix::test
