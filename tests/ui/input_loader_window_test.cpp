// Input loading with the main window: what the controls show, the prompts as the user sees
// them, and the way out they offer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <string>

#include "container_window_support.h"
#include "engine/container_test_support.h"
#include "platform/fault_injection.h"
#include "platform/window/headless/driver.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/input_presenter.h"
#include "ui/notice_texts.h"

namespace tandrix {
namespace {

using test::BuildContainer;
using test::MainDialog;
using test::PromptSeen;
using test::RunAnswering;
using test::SampleContainer;
using test::TempDir;
using test::WriteBytes;

constexpr char kShortKeyWarning[] =
    "For optimum security Key file should be the same size or greater than the file to be "
    "EnCrypted";

class InputLoaderWindowTest : public test::ProcessStateTest {
  protected:
    std::vector<PromptSeen> Load(const std::string& path, std::vector<int> answers = {}) {
        const platform::HWND window = main_.Handle();
        return RunAnswering([&] { LoadInput(path.c_str(), window); }, answers);
    }

    TempDir dir_;
    MainDialog main_;
};

TEST_F(InputLoaderWindowTest, PlainFileShowsItsPathAndFolderAndClearsTheDescription) {
    const std::string path = dir_.File("letter.txt");
    WriteBytes(path, "Dear Sir");
    main_.SetText(DescriptionEdit, "left from before");
    main_.SetCheck(UseDescriptionCheck, true);
    main_.SetCheck(ClassicModeRadio, true);

    EXPECT_TRUE(Load(path).empty());
    EXPECT_EQ(main_.Text(InputPathEdit), path);
    EXPECT_EQ(main_.Text(OutputDirEdit), dir_.Dir());
    EXPECT_EQ(main_.Text(DescriptionEdit), "");
    EXPECT_FALSE(main_.Checked(UseDescriptionCheck));
    // The mode is the user's: a plain file leaves the radios alone.
    EXPECT_TRUE(main_.Checked(ClassicModeRadio));
    EXPECT_FALSE(main_.Checked(XorModeRadio));
}

TEST_F(InputLoaderWindowTest, ContainerShowsItsFieldsAndSelectsClassicMode) {
    const std::string key = dir_.File("pad.bin");
    WriteBytes(key, std::string(2000, 'k'));
    SampleContainer sample;
    sample.description = "Board meeting";
    sample.keyName = key;
    const std::string path = dir_.File("Minutes.TDX");
    WriteBytes(path, BuildContainer(sample));
    main_.SetCheck(XorModeRadio, true);
    App().dataLength = 100;  // the previous input's

    EXPECT_TRUE(Load(path).empty());
    EXPECT_EQ(main_.Text(InputPathEdit), path);
    EXPECT_EQ(main_.Text(OutputDirEdit), dir_.Dir());
    EXPECT_EQ(main_.Text(DescriptionEdit), "Board meeting");
    EXPECT_TRUE(main_.Checked(UseDescriptionCheck));
    EXPECT_EQ(main_.Text(KeyFileEdit), key);
    EXPECT_EQ(main_.Text(KeyBytesEdit), "2000");
    EXPECT_FALSE(main_.Checked(XorModeRadio));
    EXPECT_TRUE(main_.Checked(ClassicModeRadio));
    // Measured again once Classic mode is on, the key's name is to be saved.
    EXPECT_TRUE(main_.Checked(SaveKeyNameCheck));
    EXPECT_TRUE(App().description.Empty());
}

TEST_F(InputLoaderWindowTest, DescriptionWithoutZeroByteIsShownWhole) {
    SampleContainer sample;
    sample.description = std::string(300, 'd');
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    EXPECT_TRUE(Load(dir_.File("c.tdx")).empty());
    EXPECT_EQ(main_.Text(DescriptionEdit), std::string(300, 'd'));
}

TEST_F(InputLoaderWindowTest, ShortStoredKeyIsWarnedAboutWhileXorModeIsStillOn) {
    const std::string key = dir_.File("short.key");
    WriteBytes(key, "0123456789");
    SampleContainer sample;
    sample.keyName = key;
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    App().dataLength = 11;  // the previous input is one byte longer than the key

    const std::vector<PromptSeen> prompts = Load(dir_.File("c.tdx"));
    ASSERT_EQ(prompts.size(), 1u);  // measured again in Classic mode: no second warning
    EXPECT_EQ(prompts[0].text, kShortKeyWarning);
    EXPECT_EQ(prompts[0].caption2, "Open ReadMe");
    EXPECT_EQ(App().keyReady, 1u);
}

TEST_F(InputLoaderWindowTest, ContainerWithoutKeyNameKeepsTheChosenKeyFile) {
    const std::string key = dir_.File("chosen.key");
    WriteBytes(key, "12345");
    App().keySource = kKeySourceFile;
    App().keySpec = key;
    main_.SetText(KeyFileEdit, key);
    WriteBytes(dir_.File("c.tdx"), BuildContainer(SampleContainer{}));

    EXPECT_TRUE(Load(dir_.File("c.tdx")).empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), key);
    EXPECT_EQ(main_.Text(KeyBytesEdit), "5");
    EXPECT_EQ(App().keySpec, key);
    EXPECT_EQ(App().keyReady, 1u);
}

TEST_F(InputLoaderWindowTest, StoredKeyThatIsGoneClearsTheKeyControls) {
    SampleContainer sample;
    sample.keyName = dir_.File("gone.key");
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    App().keySource = kKeySourceFile;
    EXPECT_TRUE(Load(dir_.File("c.tdx")).empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
    EXPECT_EQ(main_.Text(KeyBytesEdit), "0");
    EXPECT_TRUE(App().keySpec.Empty());
    EXPECT_EQ(App().keyReady, 0u);
}

// A container's key path is a suggestion of whoever made the container: taken without a
// question only when, after every link, it stays inside the container's folder.
TEST_F(InputLoaderWindowTest, StoredKeyOutsideTheContainersFolderIsAskedAbout) {
    namespace fs = std::filesystem;
    const std::string box = dir_.File("box");
    const std::string stick = dir_.File("stick");
    fs::create_directories(box + "/keys");
    fs::create_directories(stick);
    ::setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + stick + ":removable").c_str(), 1);
    WriteBytes(box + "/key.bin", std::string(40, 'a'));
    WriteBytes(box + "/keys/sub.bin", std::string(41, 'b'));
    WriteBytes(dir_.File("secret.key"), std::string(42, 'c'));
    WriteBytes(stick + "/stick.key", std::string(43, 'd'));
    WriteBytes(box + "2/beside.key", std::string(44, 'e'));
    fs::create_symlink(dir_.File("secret.key"), box + "/away.key");
    fs::create_symlink(box + "/keys/sub.bin", box + "/near.key");
    const std::string secret = fs::canonical(dir_.File("secret.key")).string();
    struct Case {
        const char* name;
        std::string stored;
        std::string resolved;  // empty: no question
        std::string length;
    };
    const Case cases[] = {
        {"in its folder", box + "/key.bin", "", "40"},
        {"in a subfolder", box + "/keys/sub.bin", "", "41"},
        {"a link in its folder to a file in a subfolder", box + "/near.key", "", "41"},
        {"in the parent, by ..", box + "/../secret.key", secret, "42"},
        {"a complete path elsewhere", dir_.File("secret.key"), secret, "42"},
        {"a link in its folder to a file outside", box + "/away.key", secret, "42"},
        {"in a folder whose name starts with its folder's", box + "2/beside.key",
         fs::canonical(box + "2/beside.key").string(), "44"},
        {"on a key stick", "E:\\stick.key", fs::canonical(stick + "/stick.key").string(), "43"},
    };
    for (const Case& c : cases) {
        for (const int answer : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", answer " + std::to_string(answer));
            test::ResetForNextCase();
            App().keySource = kKeySourceFile;
            main_.SetText(KeyFileEdit, "");
            SampleContainer sample;
            sample.keyName = c.stored;
            WriteBytes(box + "/c.tdx", BuildContainer(sample));

            const std::vector<PromptSeen> prompts = Load(box + "/c.tdx", {answer});
            if (c.resolved.empty()) {
                EXPECT_TRUE(prompts.empty());
                if (answer == 2)
                    continue;
            } else {
                ASSERT_EQ(prompts.size(), 1u);
                EXPECT_EQ(prompts[0].text, "This file names its key file \"" + c.resolved +
                                               "\", outside its folder. Use it as the key?");
                EXPECT_EQ(prompts[0].caption1, "Use it");
                EXPECT_EQ(prompts[0].caption2, "Choose another");
            }
            EXPECT_EQ(App().inputLoaded, 1u);
            if (answer == 2) {
                EXPECT_EQ(main_.Text(KeyFileEdit), "");
                EXPECT_EQ(App().keyReady, 0u);
                EXPECT_TRUE(App().keySpec.Empty());
                continue;
            }
            EXPECT_EQ(App().keyReady, 1u);
            EXPECT_EQ(main_.Text(KeyBytesEdit), c.length);
            // What the user agreed to is what the job opens, wherever the path's links lead
            // later.
            if (!c.resolved.empty()) {
                EXPECT_EQ(main_.Text(KeyFileEdit), c.resolved);
            }
        }
    }

    // A path that names nothing is a missing key file, wherever it points: no question.
    test::ResetForNextCase();
    SampleContainer gone;
    gone.keyName = dir_.File("nothing.key");
    WriteBytes(box + "/c.tdx", BuildContainer(gone));
    EXPECT_TRUE(Load(box + "/c.tdx").empty());
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
}

// A link to a container, made where the user keeps files, does not make that folder the
// container's: its author chose the key path for the folder where the container lies.
TEST_F(InputLoaderWindowTest, StoredKeyIsPlacedAgainstTheFolderTheContainerReallyLiesIn) {
    namespace fs = std::filesystem;
    WriteBytes(dir_.File("home/secret.key"), std::string(42, 'c'));
    SampleContainer sample;
    sample.keyName = dir_.File("home/secret.key");
    WriteBytes(dir_.File("share/c.tdx"), BuildContainer(sample));
    fs::create_symlink(dir_.File("share/c.tdx"), dir_.File("home/c.tdx"));
    App().keySource = kKeySourceFile;

    const std::vector<PromptSeen> prompts = Load(dir_.File("home/c.tdx"), {2});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "This file names its key file \"" +
                                   fs::canonical(dir_.File("home/secret.key")).string() +
                                   "\", outside its folder. Use it as the key?");
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().keyReady, 0u);
}

// A window whose prompt cannot be shown only writes the question out, which counts as its
// first answer: that must not take a key file nobody agreed to.
TEST_F(InputLoaderWindowTest, StoredKeyOutsideIsNotTakenWhenThePromptCannotBeShown) {
    WriteBytes(dir_.File("secret.key"), std::string(42, 'c'));
    SampleContainer sample;
    sample.keyName = dir_.File("secret.key");
    WriteBytes(dir_.File("box/c.tdx"), BuildContainer(sample));
    App().keySource = kKeySourceFile;
    platform::headless::SimulateNoDisplay(true);
    ::testing::internal::CaptureStderr();
    LoadInput(dir_.File("box/c.tdx").c_str(), main_.Handle());
    const std::string written = ::testing::internal::GetCapturedStderr();
    platform::headless::SimulateNoDisplay(false);
    EXPECT_NE(written.find("outside its folder. Use it as the key?"), std::string::npos);
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_TRUE(App().keySpec.Empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
}

TEST_F(InputLoaderWindowTest, EveryRefusalIsANoticeWithAWayOut) {
    WriteBytes(dir_.File("text.tdx"), "just text");
    WriteBytes(dir_.File("short.tdx"), "TNDX1300");
    SampleContainer dots;
    dots.storedName = "..";
    WriteBytes(dir_.File("dots.tdx"), BuildContainer(dots));
    const std::string tooLong = dir_.Dir() + std::string(700, 'p') + ".txt";
    // Sparse: 4 GiB on the file system's books, nothing on its blocks.
    WriteBytes(dir_.File("huge.bin"), "");
    std::filesystem::resize_file(dir_.File("huge.bin"), std::uintmax_t{1} << 32);
    WriteBytes(dir_.File("empty.txt"), "");
    struct Case {
        std::string path;
        std::string text;
        bool smallText;
    };
    const Case cases[] = {
        {dir_.File("missing.txt"), "File Read Error with \"" + dir_.File("missing.txt") + "\"",
         true},
        {dir_.File("missing.tdx"), "File Read Error with \"" + dir_.File("missing.tdx") + "\"",
         true},
        {dir_.File("text.tdx"),
         "Tandrix file version error. You need to use the same version of Tandrix that "
         "encrypted the file.",
         false},
        {dir_.File("short.tdx"),
         "Tandrix file error. The file is shorter than its header, so it is damaged or "
         "incomplete.",
         true},
        {dir_.File("dots.tdx"),
         "Tandrix file error. The file name stored in the file is not usable.", true},
        {tooLong,
         "File Path Error. The path is longer than 599 characters: \"" + ShortenedPath(tooLong) +
             "\"",
         true},
        {dir_.File("huge.bin"), "The file is 4 GB or larger, which is too large to EnCrypt.", true},
        {dir_.File("empty.txt"), "The file is empty: there is nothing to EnCrypt.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        const std::vector<PromptSeen> prompts = Load(c.path);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, c.text);
        EXPECT_EQ(prompts[0].caption1, "OK");
        EXPECT_EQ(prompts[0].caption2, "Quit Tandrix");
        EXPECT_EQ(prompts[0].smallText, c.smallText);
        // "OK" keeps the window.
        EXPECT_FALSE(main_.Closed());
        EXPECT_EQ(App().inputLoaded, 0u);
    }
}

TEST_F(InputLoaderWindowTest, QuitTandrixClosesTheWindowAndLoadingStillEnds) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, "12345");
    App().keySpec = key;  // Drive source: measured again in the closing steps
    const std::vector<PromptSeen> prompts = Load(dir_.File("missing.tdx"), {2});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(platform::headless::WaitUntilClosed(main_.Handle()));
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(App().keyLength, 5u);
}

// The command-line pass loads an input without a window, where a prompt without a display is
// only written out and counts as its first answer: a stored key outside the container's
// folder is not taken there, asked or not.
class StoredKeyWithoutDisplayTest : public test::WindowlessTest {
  protected:
    TempDir dir_;
};

TEST_F(StoredKeyWithoutDisplayTest, StoredKeyOutsideTheFolderIsNotTaken) {
    WriteBytes(dir_.File("secret.key"), "not for the container's author");
    SampleContainer sample;
    sample.keyName = dir_.File("secret.key");
    WriteBytes(dir_.File("box/c.tdx"), BuildContainer(sample));
    LoadInput(dir_.File("box/c.tdx").c_str(), nullptr);
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_TRUE(App().keySpec.Empty());
}

// The command-line pass has no window: "Quit Tandrix" ends the process at once, with the
// status of an input that was refused.
class InputLoaderNoWindowTest : public test::ProcessStateTest {
  protected:
    TempDir dir_;
};

TEST_F(InputLoaderNoWindowTest, QuitTandrixEndsTheProcessWithoutAWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = dir_.File("missing.tdx");
    EXPECT_EXIT(
        {
            // The child process made a folder of its own, which ending at once would leave
            // behind; the file is missing all the same.
            std::filesystem::remove_all(dir_.Dir());
            std::future<void> loading =
                std::async(std::launch::async, [&] { LoadInput(path.c_str(), nullptr); });
            const platform::HWND box = platform::headless::WaitForDialog(kPromptDialogTemplate);
            if (box != nullptr)
                platform::headless::Click(box, PromptButton2);
            loading.wait();
            std::exit(3);  // loading went on: not what "Quit Tandrix" means here
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace tandrix
