// The main window's own commands: output folder buttons, mode and key-source radios, the
// description box, help, the file and folder dialogs, and commands given while the start-up
// thread is still at work.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/shell.h"
#include "ui/notice_texts.h"

namespace tandrix::test {
namespace {

// Clicks and types in the main window and checks what its commands leave in the controls and in
// App(). Open comes before the first click, and tests that need an input then choose one with
// LoadPlain. File and folder dialogs are answered in advance: the answer is set before the click
// that opens the dialog, and FileDialogs or FolderDialogs tell afterwards how it was opened. The
// tests at the end hold the start-up thread before its first step to see which commands wait for
// it.
class MainWindowCommandsTest : public MainWindowTest {
  protected:
    // A plain file chosen as the input; answers its path.
    std::string LoadPlain(const std::string& name = "docs/report.doc") {
        const std::string path = WriteBytes(name, "twelve bytes");
        ChooseInput(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(App().inputLoaded, 1u);
        return path;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on to
    // its own checks.
    void SetText(int id, const std::string& text) {
        // Clearing may fail on a field that has nothing in it, so an empty field is accepted as
        // well. Text left behind stops the helper, since the field would then not hold the typed
        // text alone.
        ASSERT_TRUE(hl::ClearText(window_, id) || hl::TextOf(window_, id).empty());
        ASSERT_TRUE(hl::Type(window_, id, text));
    }
};

// Each click works on the field as it stands, so repeating it goes one level deeper: out, then
// out/report, then out/report/report.
TEST_F(MainWindowCommandsTest, AddNameAppendsTheInputsNameWithoutExtension) {
    Open();
    LoadPlain();
    SetText(OutputDirEdit, Path("out"));
    ASSERT_TRUE(hl::Click(window_, AddNameButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("out/report"));
    // The button updates the stored folder together with the field, which the Desktop button does
    // not.
    EXPECT_EQ(App().outputDir.View(), Path("out/report"));
    ASSERT_TRUE(hl::Click(window_, AddNameButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("out/report/report"));
}

// Only the last extension is dropped, so archive.tar.gz gives archive.tar, and the slash already
// typed is not doubled.
TEST_F(MainWindowCommandsTest, AddNameKeepsASeparatorAlreadyThere) {
    Open();
    LoadPlain("docs/archive.tar.gz");
    SetText(OutputDirEdit, Path("out/"));
    ASSERT_TRUE(hl::Click(window_, AddNameButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("out/archive.tar"));
}

TEST_F(MainWindowCommandsTest, SameAndDesktopSetTheOutputFolder) {
    Open();
    LoadPlain();
    // Choosing the input has already put its own folder in the field, so another one is typed to
    // give the Same button something to change.
    SetText(OutputDirEdit, Path("elsewhere"));
    ASSERT_TRUE(hl::Click(window_, SameDirButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("docs/"));
    EXPECT_EQ(App().outputDir.View(), Path("docs/"));
    ASSERT_TRUE(hl::Click(window_, DesktopDirButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), desktop_);
    // Desktop changes only the field.
    EXPECT_EQ(App().outputDir.View(), Path("docs/"));
}

TEST_F(MainWindowCommandsTest, XorModeSwitchesTheStringSourceToFile) {
    Open();
    LoadPlain();
    // XOR mode keeps the String radio disabled, so Classic has to be on before it can be clicked.
    ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
    EXPECT_EQ(App().containerMode, 1u);
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Go Tandrix!");
    ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
    EXPECT_EQ(App().keySource, kKeySourceString);
    EXPECT_TRUE(hl::IsEnabled(window_, KeyStringEdit));
    // No string has been typed yet: with the String source an input is enough to enable the go
    // button.
    EXPECT_TRUE(hl::IsEnabled(window_, GoButton));

    // Going back to XOR has to move the source as well, or the selection would stay on a radio
    // that this mode disables. The stored source, both radio ticks and the string field must all
    // agree afterwards.
    ASSERT_TRUE(hl::Click(window_, XorModeRadio));
    EXPECT_EQ(App().containerMode, 0u);
    EXPECT_EQ(App().keySource, kKeySourceFile);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_UNCHECKED);
    EXPECT_FALSE(hl::IsEnabled(window_, KeyStringEdit));
    EXPECT_FALSE(hl::IsEnabled(window_, StringKeyRadio));
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Go!");
}

TEST_F(MainWindowCommandsTest, FileRadioAfterStringSelectsTheFileSource) {
    Open();
    LoadPlain();
    ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
    ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
    ASSERT_TRUE(hl::Click(window_, FileKeyRadio));
    EXPECT_EQ(App().keySource, kKeySourceFile);
    // The file controls come back although no key file has been chosen yet.
    EXPECT_TRUE(hl::IsEnabled(window_, ChooseKeyFileButton));
    EXPECT_FALSE(hl::IsEnabled(window_, KeyStringEdit));
}

TEST_F(MainWindowCommandsTest, UseDescriptionTogglesTheDescriptionField) {
    Open();
    LoadPlain();
    // The description check box is enabled only in Classic mode, so the mode is switched first.
    ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
    EXPECT_FALSE(hl::IsEnabled(window_, DescriptionEdit));
    ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
    EXPECT_EQ(App().useDescription, 1u);
    EXPECT_TRUE(hl::IsEnabled(window_, DescriptionEdit));
    ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
    EXPECT_EQ(App().useDescription, 0u);
    EXPECT_FALSE(hl::IsEnabled(window_, DescriptionEdit));
}

TEST_F(MainWindowCommandsTest, HelpOpensTheReadMe) {
    WriteBytes("program/ReadMe.htm", "<html></html>");
    Open();
    ASSERT_TRUE(hl::Click(window_, HelpButton));
    const std::vector<std::string> opened = hl::ShellOpened();
    // Guards the back() below, which is undefined on an empty list.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), Path("program/ReadMe.htm"));
}

// Without a program to show it, xdg-open starts nothing: the user is told where the guide is.
TEST_F(MainWindowCommandsTest, HelpSaysWhenNoProgramCanShowTheReadMe) {
    WriteBytes("program/ReadMe.htm", "<html></html>");
    Open();
    // Makes each open fail until it is switched off again below, so that the failure does not
    // reach opens made later.
    hl::FailShellOpens(true);
    ASSERT_TRUE(hl::Click(window_, HelpButton));
    HWND box = nullptr;
    EXPECT_EQ(PromptText(&box),
              "The ReadMe could not be opened: no program to show it was found. It is at " +
                  Path("program/ReadMe.htm") + ".");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(hl::OwnerOf(box), window_);
    EXPECT_EQ(hl::TextOf(box, PromptButton1), "OK");
    // There is nothing to choose in this notice, so its second button is hidden.
    EXPECT_FALSE(hl::IsVisible(box, PromptButton2));
    hl::FailShellOpens(false);
    AnswerPrompt(1);
    // The window has to take commands again once the notice it owns has been answered.
    EXPECT_TRUE(hl::IsDialogEnabled(window_));
}

TEST_F(MainWindowCommandsTest, InputDialogStartsInDocumentsWithTheSharedRequest) {
    Open();
    const std::string path = LoadPlain();
    const std::vector<hl::FileDialogSeen> seen = FileDialogs();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, window_);
    EXPECT_EQ(seen[0].title, "Choose the file to EnCrypt or DeCrypt");
    // "None Selected" does not open, so the dialog starts in the documents folder.
    EXPECT_EQ(seen[0].startPath, documents_);
    EXPECT_EQ(seen[0].filterNames, (std::vector<std::string>{"All Files", "Tandrix Files"}));
    EXPECT_EQ(seen[0].filterPatterns, (std::vector<std::string>{"*.*", "*.Tdx"}));
    // Filters are counted from 1, as in the Windows file dialog, so this is All Files.
    EXPECT_EQ(seen[0].filterIndex, 1u);
    EXPECT_EQ(seen[0].flags, platform::OFN_EXPLORER | platform::OFN_LONGNAMES |
                                 platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST |
                                 platform::OFN_HIDEREADONLY);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), path);
    EXPECT_EQ(App().inputPath.View(), path);
}

TEST_F(MainWindowCommandsTest, NextFileDialogStartsWithTheFilterPickedLast) {
    Open();
    const std::string input = LoadPlain();
    // The key file is picked under the second filter, so its name must match it.
    const std::string key = WriteBytes("keys/pad.TDX", std::string(64, 'k'));
    // The 2 picks Tandrix Files. Its pattern is *.Tdx, so pad.TDX matches only when case is
    // ignored.
    hl::AnswerNextFileDialog(key, 2);
    ASSERT_TRUE(hl::Click(window_, ChooseKeyFileButton));
    EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), key);
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_TRUE(hl::IsEnabled(window_, GoButton));

    // Cancelled because the dialog is opened just to see how it starts; the input chosen earlier
    // has to survive it.
    hl::CancelNextFileDialog();
    ASSERT_TRUE(hl::Click(window_, ChooseInputButton));
    const std::vector<hl::FileDialogSeen> seen = FileDialogs();
    // The three are the input dialog from LoadPlain, the key dialog and the cancelled one, in that
    // order.
    ASSERT_EQ(seen.size(), 3u);
    // Each dialog says what it is for.
    EXPECT_EQ(seen[1].title, "Choose the key file");
    EXPECT_EQ(seen[2].title, "Choose the file to EnCrypt or DeCrypt");
    // LoadPlain picked no other filter, so the key dialog still starts with the first.
    EXPECT_EQ(seen[1].filterIndex, 1u);
    // The key dialog started in documents: KeyFileEdit was empty.
    EXPECT_EQ(seen[1].startPath, documents_);
    // The last filter is shared by the two kinds of dialog: the 2 picked for the key file comes
    // back when choosing an input.
    EXPECT_EQ(seen[2].filterIndex, 2u);
    // The input field's path opens, so the dialog starts from it.
    EXPECT_EQ(seen[2].startPath, input);
    // Cancelling changed nothing.
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), input);
    EXPECT_EQ(App().inputLoaded, 1u);
}

TEST_F(MainWindowCommandsTest, BrowseSetsTheOutputFieldOnlyWhenAFolderIsChosen) {
    Open();
    LoadPlain();
    std::filesystem::create_directories(Path("chosen"));
    hl::AnswerNextFolderDialog(Path("chosen"));
    ASSERT_TRUE(hl::Click(window_, BrowseOutputButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("chosen"));
    // A cancelled dialog has to leave the folder chosen just before, neither clearing the field
    // nor going back to the input's folder.
    hl::CancelNextFolderDialog();
    ASSERT_TRUE(hl::Click(window_, BrowseOutputButton));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("chosen"));
    const std::vector<hl::FolderDialogSeen> seen = FolderDialogs();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, window_);
    EXPECT_EQ(seen[0].title, "Output Directory:");
    EXPECT_EQ(seen[0].flags, platform::BIF_RETURNONLYFSDIRS | platform::BIF_DONTGOBELOWDOMAIN |
                                 platform::BIF_EDITBOX);
    // Each starts in the output folder shown at the time.
    EXPECT_EQ(seen[0].startPath, Path("docs/"));
    EXPECT_EQ(seen[1].startPath, Path("chosen"));
}

// A file or folder chosen in a dialog whose path is longer than its field is no choice, and
// the user is told why instead of seeing nothing happen.
TEST_F(MainWindowCommandsTest, AChosenPathTooLongForItsFieldGivesTheTooLongNotice) {
    Open();
    const std::string input = LoadPlain();
    // The path is built from folders with names of 60 letters, since a single name of 650 would
    // pass the usual limit of 255 bytes and could not be created. Each turn of the loop adds 61
    // characters until the path has at least 650.
    std::string deep = Path("deep");
    while (deep.size() < 650) deep += "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    // WriteBytes takes a name relative to the test's folder, so that prefix is cut from the
    // complete path.
    const std::string file = WriteBytes(deep.substr(Path("").size()) + "/letter.txt", "bytes");
    // Makes sure the path really is over the limit, or the cases below would test ordinary
    // choices.
    ASSERT_GT(file.size(), 599u);

    struct Case {
        const char* name;
        int button;
        std::string chosen;
    };
    const Case cases[] = {
        {"input", ChooseInputButton, file},
        {"key file", ChooseKeyFileButton, file},
        {"output folder", BrowseOutputButton, deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be set for the kind of dialog the button opens: a folder dialog for
        // the output, a file dialog for the other two.
        if (c.button == BrowseOutputButton)
            hl::AnswerNextFolderDialog(c.chosen);
        else
            hl::AnswerNextFileDialog(c.chosen);
        ASSERT_TRUE(hl::Click(window_, c.button));
        EXPECT_EQ(AnswerPrompt(1), "File Path Error. The path is longer than 599 characters: \"" +
                                       ShortenedPath(c.chosen) + "\"");
        hl::Settle();
        // Nothing was taken.
        EXPECT_EQ(hl::TextOf(window_, InputPathEdit), input);
        // This is the folder that choosing the input had set.
        EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("docs/"));
    }
}

// Keeps the start-up thread before its first step until the test lets it go.
std::atomic<bool> startupHeld{false};
// Runs on the start-up thread while the test's thread changes the flag, which is why the flag is
// atomic.
void HoldStartup() {
    WaitUntil([] { return !startupHeld.load(); });
}

// Start-up is held from SetUp until a test clears startupHeld, or until TearDown does so for a
// test that never lets it go.
class StartupGateTest : public MainWindowCommandsTest {
  protected:
    void SetUp() override {
        MainWindowCommandsTest::SetUp();
        // Raised before the hook is installed, so a thread that reaches the hook cannot find the
        // flag still down and run through.
        startupHeld = true;
        SetStartupThreadHoldForTesting(HoldStartup);
    }
    void TearDown() override {
        // Lowered before the base class clears up, so that a thread still held, as after
        // CloseDoesNotWait, can go on and end.
        startupHeld = false;
        MainWindowCommandsTest::TearDown();
    }
};

TEST_F(StartupGateTest, CommandsAndDropsWaitForTheStartupThread) {
    // The false leaves out the wait for start-up, which could not end while the thread is held.
    Open({}, false);
    const std::string input = WriteBytes("docs/a.txt", "input bytes");
    const std::string key = WriteBytes("keys/k.bin", std::string(100, 'k'));
    hl::AnswerNextFileDialog(input);
    ASSERT_TRUE(hl::Click(window_, ChooseInputButton));
    ASSERT_TRUE(hl::DropFiles(window_, {key}));
    // Lets the window work through what is pending, so a command that failed to wait would have
    // run by the time of the checks.
    hl::Settle();
    // Held: no dialog ran, nothing loaded, and the start-up thread has not ticked anything.
    EXPECT_TRUE(FileDialogs().empty());
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
    EXPECT_EQ(App().inputLoaded, 0u);
    EXPECT_FALSE(StartupFinished());

    startupHeld = false;
    WaitForStartup();
    // They ran in their order once it had finished: the input, then the key file.
    EXPECT_EQ(FileDialogs().size(), 1u);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), input);
    EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), key);
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, XorModeRadio), platform::BST_CHECKED);
}

// The flag stays up for the whole test, so the window has to close with status 0 while start-up
// has not taken its first step.
TEST_F(StartupGateTest, CloseDoesNotWait) {
    Open({}, false);
    ASSERT_TRUE(hl::Click(window_, CloseButton));
    EXPECT_EQ(ClosedStatus(), 0);
}

}  // namespace
}  // namespace tandrix::test
