// Files and folders dropped on the main window.
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace tandrix::test {
namespace {

// Feeds paths to the main window as drops and checks where each one lands, both in the controls'
// text and in the App() state behind them. A loaded input sets nextDropIsKey, so the next file
// dropped becomes the key file, and a taken key clears it again. A path without a dot goes to the
// output folder field instead and leaves that turn alone. Tests call Open first, since it sets the
// window_ that every drop needs.
class MainWindowDropTest : public MainWindowTest {
  protected:
    void Drop(const std::vector<std::string>& paths) {
        // DropFiles is called directly, not through this helper, where a prompt is expected,
        // because the prompt has to be answered before Settle.
        ASSERT_TRUE(hl::DropFiles(window_, paths));
        hl::Settle();
    }
};

TEST_F(MainWindowDropTest, DropsAlternateBetweenInputAndKeyFile) {
    Open();
    const std::string first = WriteBytes("data/a.txt", "first input");
    const std::string key = WriteBytes("keys/k.bin", std::string(64, 'k'));
    const std::string second = WriteBytes("data/b.txt", "second input");

    Drop({first});
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), first);
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().nextDropIsKey.load(), 1u);
    // An input alone is not enough to start a job: the go button stays off until the key arrives.
    EXPECT_FALSE(hl::IsEnabled(window_, GoButton));

    Drop({key});
    EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), key);
    EXPECT_EQ(App().keySource, kKeySourceFile);
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, DriveKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_UNCHECKED);
    EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
    EXPECT_EQ(App().nextDropIsKey.load(), 0u);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), first);

    // The third drop is an input again: it replaces the first one and leaves the key file in
    // place.
    Drop({second});
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), second);
    EXPECT_EQ(App().inputPath.View(), second);
    EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), key);
}

TEST_F(MainWindowDropTest, AKeyDroppedFromTheStringSourceSwitchesToFile) {
    Open();
    Drop({WriteBytes("data/a.txt", "input")});
    ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
    ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
    // The first drop left nextDropIsKey at 1 and the two clicks must not disturb it, so this file
    // is taken as the key although the String source is ticked.
    Drop({WriteBytes("keys/k.bin", std::string(64, 'k'))});
    EXPECT_EQ(App().keySource, kKeySourceFile);
    EXPECT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_FALSE(hl::IsEnabled(window_, KeyStringEdit));
    EXPECT_TRUE(hl::IsEnabled(window_, ChooseKeyFileButton));
}

TEST_F(MainWindowDropTest, AnInputThatFailsToLoadKeepsTheNextDropAnInput) {
    Open();
    // An empty file is not accepted as an input, and a notice says so.
    ASSERT_TRUE(hl::DropFiles(window_, {WriteBytes("data/empty.txt", "")}));
    EXPECT_EQ(AnswerPrompt(1), "The file is empty: there is nothing to EnCrypt.");
    hl::Settle();
    EXPECT_EQ(App().inputLoaded, 0u);
    // The flag moves on only when an input has really loaded; otherwise the retry below would be
    // taken as a key.
    EXPECT_EQ(App().nextDropIsKey.load(), 0u);
    const std::string input = WriteBytes("data/a.txt", "input");
    Drop({input});
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), input);
}

TEST_F(MainWindowDropTest, APathWithoutADotIsAFolder) {
    // The temporary folder's own path holds no dot.
    ASSERT_EQ(dir_.find('.'), std::string::npos);
    Open();
    const std::string folder = Path("out");
    Drop({folder});
    // With no input loaded, a dropped folder is ignored and the output folder stays at the
    // desktop.
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), desktop_);
    EXPECT_EQ(App().inputLoaded, 0u);

    Drop({WriteBytes("data/a.txt", "input")});
    Drop({folder});
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), folder);
    // A folder is no key file: the next file dropped is still the key.
    EXPECT_EQ(App().nextDropIsKey.load(), 1u);

    // A file without an extension in a folder path without dots counts as a folder too.
    const std::string readme = WriteBytes("data/README", "read me");
    Drop({readme});
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), readme);
    EXPECT_TRUE(hl::TextOf(window_, KeyFileEdit).empty());
    EXPECT_EQ(App().inputPath.View(), Path("data/a.txt"));
}

TEST_F(MainWindowDropTest, OnlyTheFirstOfSeveralFilesCounts) {
    Open();
    const std::string first = WriteBytes("data/a.txt", "first");
    const std::string second = WriteBytes("data/b.txt", "second");
    const std::string third = WriteBytes("data/c.txt", "third");
    // Were the second file handled too, it would become the key, because the first has just set
    // nextDropIsKey; the empty key field and keyReady at 0 rule that out.
    Drop({first, second, third});
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), first);
    EXPECT_TRUE(hl::TextOf(window_, KeyFileEdit).empty());
    EXPECT_EQ(App().keyReady, 0u);
}

TEST_F(MainWindowDropTest, ATooLongPathIsRefusedNotCut) {
    Open();
    // Cut to 599 characters this path would name the existing file below.
    const std::string existing = WriteBytes("data/a.txt", "input");
    // Pads the path to exactly 700 characters: a 40-character path gets 660 of them. The existing
    // path must be shorter than 700, or the unsigned subtraction wraps.
    std::string tooLong = existing + std::string(700 - existing.size(), 'x');
    ASSERT_TRUE(hl::DropFiles(window_, {tooLong}));
    EXPECT_NE(AnswerPrompt(1).find("File Path Error"), std::string::npos);
    hl::Settle();
    EXPECT_EQ(App().inputLoaded, 0u);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
}

}  // namespace
}  // namespace tandrix::test
