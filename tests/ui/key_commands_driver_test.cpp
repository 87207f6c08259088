// The key tools as a user meets them in the main window, through the headless driver.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "keys/keys_fixture.h"
#include "platform/crypto.h"
#include "platform/file_ranges.h"
#include "platform/unique_handle.h"
#include "platform/window/dialog.h"
#include "platform/window/headless/driver.h"
#include "support/program_runner.h"
#include "support/second_account.h"
#include "support/waiting.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/job_control.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/startup_thread.h"

namespace tandrix {
namespace {

namespace driver = platform::headless;
using platform::HWND;
using test::KeysTest;

std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

class KeyCommandsTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        driver::SimulateNoDisplay(false);
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        stick_ = Path("stick");
        disc_ = Path("disc");
        std::filesystem::create_directories(stick_);
        std::filesystem::create_directories(disc_);
        ::setenv("TANDRIX_DRIVES",
                 ("C=/:fixed;E=" + stick_ + ":removable;F=" + disc_ + ":cdrom").c_str(), 1);
        input_ = Path("work/input.txt");
        WriteBytes(input_, std::string(1000, 'i'));
    }
    void TearDown() override {
        for (HWND d : driver::OpenDialogs()) platform::EndDialog(d, 0);
        if (main_.valid())
            main_.wait();
        KeysTest::TearDown();
    }

    // Opens the main window on a thread of its own and waits until its start-up thread is done.
    HWND Open() {
        main_ = std::async(std::launch::async, [] { return OpenMainWindow(); });
        HWND window = driver::WaitForDialog(kMainDialogTemplate);
        EXPECT_NE(window, nullptr);
        // A wait, not a measurement: the start-up thread ends by itself.
        for (int i = 0; i < 2000 && !StartupFinished(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(StartupFinished());
        driver::Settle();
        return window;
    }
    void LoadInput(HWND window) {
        ASSERT_TRUE(driver::DropFiles(window, {input_}));
        ASSERT_EQ(App().inputLoaded, 1u);
    }
    // The prompt that is open now: its text; then presses the given button.
    std::string Answer(int button) {
        HWND box = driver::WaitForDialog(kPromptDialogTemplate);
        if (box == nullptr)
            return "(no prompt)";
        const std::string text = driver::TextOf(box, PromptTextEdit);
        driver::Click(box, button);
        driver::WaitUntilClosed(box);
        return text;
    }
    // Clicks a control whose command opens a prompt; the click returns once it is open.
    void ClickAsync(HWND window, int control) { EXPECT_TRUE(driver::Click(window, control)); }
    std::string OutputDir(HWND window) {
        std::string dir = driver::TextOf(window, OutputDirEdit);
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        return dir;
    }
    void RingOnStick() {
        WriteBytes(stick_ + "/KeyRing.txt", Lines({"# blue stick", "Office key", "keys\\office.bin",
                                                   "Home key", "E:/home.key"}));
        WriteBytes(stick_ + "/keys/office.bin", std::string(4000, 'o'));
        // The temporary folder's name holds a "-", which would end the ring's reading, so
        // the complete path of the second entry is a drive path.
        WriteBytes(stick_ + "/home.key", std::string(4000, 'h'));
    }

    std::future<int> main_;
    std::string stick_;
    std::string disc_;
    std::string input_;
};

TEST_F(KeyCommandsTest, StartWithARingTicksDriveAndFillsTheLists) {
    RingOnStick();
    HWND window = Open();
    EXPECT_EQ(driver::CheckOf(window, DriveKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(driver::CheckOf(window, FileKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(driver::Items(window, KeyDriveCombo), std::vector<std::string>{"E"});
    EXPECT_EQ(driver::Selection(window, KeyDriveCombo), 0);
    EXPECT_EQ(driver::Items(window, KeyRingCombo),
              (std::vector<std::string>{"Office key", "Home key"}));
    EXPECT_EQ(driver::Selection(window, KeyRingCombo), 0);
    EXPECT_EQ(App().keySource, kKeySourceDrive);
    EXPECT_EQ(App().keySpec, "E:/keys\\office.bin");
}

TEST_F(KeyCommandsTest, StartWithoutARingTicksFileAndLeavesTheListsEmpty) {
    HWND window = Open();
    EXPECT_EQ(driver::CheckOf(window, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(driver::CheckOf(window, DriveKeyRadio), platform::BST_UNCHECKED);
    EXPECT_TRUE(driver::Items(window, KeyDriveCombo).empty());
    EXPECT_TRUE(driver::Items(window, KeyRingCombo).empty());
    EXPECT_EQ(App().keySource, kKeySourceFile);
}

TEST_F(KeyCommandsTest, DriveRadioWithoutARingFallsBackToFile) {
    HWND window = Open();
    LoadInput(window);
    ClickAsync(window, DriveKeyRadio);
    EXPECT_EQ(Answer(PromptButton1),
              "No valid index in any removable drive. Refer to ReadMe for further details.");
    driver::Settle();
    EXPECT_EQ(driver::CheckOf(window, DriveKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(driver::CheckOf(window, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(App().keySource, kKeySourceFile);
}

TEST_F(KeyCommandsTest, DriveRadioWithARingSelectsItsFirstKey) {
    HWND window = Open();
    LoadInput(window);
    RingOnStick();  // the stick arrives after the start
    ASSERT_TRUE(driver::Click(window, DriveKeyRadio));
    driver::Settle();
    EXPECT_TRUE(driver::OpenDialogs().size() == 1) << "no prompt expected";
    EXPECT_EQ(App().keySource, kKeySourceDrive);
    EXPECT_EQ(driver::Items(window, KeyRingCombo),
              (std::vector<std::string>{"Office key", "Home key"}));
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), stick_ + "/keys/office.bin");
    EXPECT_EQ(driver::TextOf(window, KeyBytesEdit), "4000");
    EXPECT_EQ(App().keyReady, 1u);
    // Clicking it again while Drive is the source does nothing.
    App().keySpec = "untouched";
    ASSERT_TRUE(driver::Click(window, DriveKeyRadio));
    driver::Settle();
    EXPECT_EQ(App().keySpec, "untouched");
}

TEST_F(KeyCommandsTest, RefreshSecondDriveAndEntries) {
    RingOnStick();
    HWND window = Open();
    LoadInput(window);
    // A disc with its own ring arrives: Refresh lists both drives in letter order.
    WriteBytes(disc_ + "/KeyRing.txt", Lines({"Disc key", "disc.key"}));
    WriteBytes(disc_ + "/disc.key", std::string(3000, 'd'));
    ASSERT_TRUE(driver::Click(window, RefreshDrivesButton));
    driver::Settle();
    EXPECT_EQ(driver::Items(window, KeyDriveCombo), (std::vector<std::string>{"E", "F"}));
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), stick_ + "/keys/office.bin");

    // Choosing an entry loads its key file.
    ASSERT_TRUE(driver::SelectItem(window, KeyRingCombo, 1));
    driver::Settle();
    EXPECT_EQ(App().ringSelection, 1);
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), stick_ + "/home.key");

    // Opening the drive list without changing it reads nothing again.
    ASSERT_TRUE(driver::OpenDropDown(window, KeyDriveCombo));
    driver::Settle();
    EXPECT_EQ(App().ringSelection, 1);
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), stick_ + "/home.key");

    // Choosing the second drive reads its ring and loads its first key.
    ASSERT_TRUE(driver::SelectItem(window, KeyDriveCombo, 1));
    driver::Settle();
    EXPECT_EQ(driver::Items(window, KeyRingCombo), std::vector<std::string>{"Disc key"});
    EXPECT_EQ(driver::Selection(window, KeyRingCombo), 0);
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), disc_ + "/disc.key");
    EXPECT_EQ(driver::TextOf(window, KeyBytesEdit), "3000");

    // Both media gone: Refresh empties the lists, and the key has gone with its drive.
    std::filesystem::remove_all(stick_);
    std::filesystem::remove_all(disc_);
    ASSERT_TRUE(driver::Click(window, RefreshDrivesButton));
    driver::Settle();
    EXPECT_TRUE(driver::Items(window, KeyDriveCombo).empty());
    EXPECT_TRUE(driver::Items(window, KeyRingCombo).empty());
    EXPECT_EQ(App().keyReady, 0u);
}

TEST_F(KeyCommandsTest, CreateInXorAndClassicModeAndAskBeforeReplacing) {
    HWND window = Open();
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";

    ASSERT_TRUE(driver::Click(window, CreateKeyButton));
    driver::Settle();
    const std::string first = ReadBytes(keyPath);
    EXPECT_EQ(first.size(), 1024u);
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), keyPath);
    EXPECT_EQ(driver::TextOf(window, KeyBytesEdit), "1024");
    EXPECT_EQ(driver::CheckOf(window, SaveKeyNameCheck), platform::BST_UNCHECKED);

    // A second key for the same folder: asked first; keeping it writes nothing.
    ASSERT_TRUE(driver::Click(window, ClassicModeRadio));
    ClickAsync(window, CreateKeyButton);
    EXPECT_EQ(Answer(PromptButton2),
              "KeyFile.txt already exists in the output folder. Replace it?");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), first);
    EXPECT_EQ(driver::CheckOf(window, SaveKeyNameCheck), platform::BST_UNCHECKED);

    ClickAsync(window, CreateKeyButton);
    EXPECT_EQ(Answer(PromptButton1),
              "KeyFile.txt already exists in the output folder. Replace it?");
    driver::Settle();
    const std::string second = ReadBytes(keyPath);
    EXPECT_EQ(second.size(), 1024u);
    EXPECT_NE(second, first);
    // Classic mode ticks Save File Name.
    EXPECT_EQ(driver::CheckOf(window, SaveKeyNameCheck), platform::BST_CHECKED);
}

// A dangling link of the user's own at "KeyFile.txt" is a name in use: Create asks, and
// "Replace" makes the file the link names. A link of another account in a shared sticky
// folder is refused before any question, and nothing is written.
TEST_F(KeyCommandsTest, CreateAsksAboutADanglingLinkAndRefusesALinkOfAnotherAccount) {
    HWND window = Open();
    LoadInput(window);
    std::filesystem::create_directories(Path("made"));
    std::filesystem::create_symlink(Path("made/key.txt"), OutputDir(window) + "KeyFile.txt");
    ClickAsync(window, CreateKeyButton);
    EXPECT_EQ(Answer(PromptButton1),
              "KeyFile.txt already exists in the output folder. Replace it?");
    driver::Settle();
    EXPECT_EQ(ReadBytes(Path("made/key.txt")).size(), 1024u);

    const std::optional<test::Account> other = test::SecondAccount();
    if (!other)
        GTEST_SKIP() << "the link of another account needs root to plant it";
    test::MakeFolderWithMode(Path("share"), 01777);
    WriteBytes(Path("victim/precious.txt"), "precious");
    test::PlantLinkAs(*other, Path("victim/precious.txt"), Path("share/KeyFile.txt"));
    driver::ClearText(window, OutputDirEdit);
    ASSERT_TRUE(driver::Type(window, OutputDirEdit, Path("share")));
    ClickAsync(window, CreateKeyButton);
    const std::string notice = Answer(PromptButton1);
    EXPECT_EQ(notice.rfind("The output's path leads through \"", 0), 0u) << notice;
    EXPECT_NE(notice.find("\", a link of another account (nobody) in a folder others may write "
                          "to: Tandrix does not write through it."),
              std::string::npos)
        << notice;
    driver::Settle();
    EXPECT_EQ(ReadBytes(Path("victim/precious.txt")), "precious");
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), "");
}

TEST_F(KeyCommandsTest, AnalyseTellsTheRating) {
    HWND window = Open();
    LoadInput(window);
    const std::string key = Path("zeros.key");
    WriteBytes(key, std::string(1000, '\0'));
    ASSERT_TRUE(driver::DropFiles(window, {key}));  // the next drop is the key
    driver::Settle();
    ASSERT_EQ(App().keyReady, 1u);
    ClickAsync(window, AnalyseButton);
    EXPECT_EQ(Answer(PromptButton1),
              "This file is a good keyfile. It still has some repetitions and/or nulls in it, "
              "but for its size it is acceptable.");
}

TEST_F(KeyCommandsTest, KeyStoreSetUpThenTakeThenEmpty) {
    const std::string pad = Pattern(1024, 9);
    WriteBytes(appData_ + "/Orvantek/Tockwell/PAD.txt", pad);
    HWND window = Open();
    ASSERT_EQ(App().keyStoreLevel, kStoreCanSetUp);
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1),
              "KeyStore is not set up yet. KeyStore allows you to easily use the output from "
              "Kestrin Computing key file makers, including Tockwell.");
    EXPECT_EQ(Answer(PromptButton1),
              "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), pad);
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), keyPath);
    EXPECT_EQ(ReadBytes(KeyStorePath()), "");

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1), "KeyStore is empty");
}

// Another program holds the store's lock while the window starts: the start-up check gives
// up after its bounded wait, without a prompt, and the KeyStore button measures again: still
// busy, it says so; once the lock is free, it goes on as usual.
TEST_F(KeyCommandsTest, AStoreBusyAtStartUpIsMeasuredAgainByTheButton) {
    const std::string store = Pattern(4096, 3);
    WriteBytes(KeyStorePath(), store);
    platform::BOOL busy = platform::FALSE;
    platform::UniqueHandle holder(platform::CreateLockFile(KeyStoreLockPath().c_str(), 0, &busy));
    ASSERT_TRUE(holder);
    HWND window = Open();
    EXPECT_TRUE(driver::OpenDialogs().size() == 1u) << "the start-up check showed a prompt";
    EXPECT_EQ(App().keyStoreLevel, kStoreNothing);
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1), kKeyStoreBusyText);
    driver::Settle();
    holder.reset();
    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1),
              "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), store.substr(0, 1024));
    EXPECT_EQ(ReadBytes(KeyStorePath()), store.substr(1024));
}

// The pad chosen as the key, then moved into the store (which empties it): the job must not
// combine with the bytes the pad no longer holds.
TEST_F(KeyCommandsTest, APadEmptiedByTheStoreAfterItWasChosenWritesNothing) {
    const std::string padPath = appData_ + "/Orvantek/Tockwell/PAD.txt";
    WriteBytes(padPath, Pattern(2048, 9));
    HWND window = Open();
    LoadInput(window);
    const std::string output = OutputDir(window) + "XOR input.txt";
    driver::AnswerNextFileDialog(padPath);
    ASSERT_TRUE(driver::Click(window, ChooseKeyFileButton));
    driver::Settle();
    ASSERT_EQ(App().keyLength, 2048u);

    ClickAsync(window, KeyStoreButton);
    Answer(PromptButton1);  // set it up
    EXPECT_EQ(Answer(PromptButton2),
              "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.");
    driver::Settle();
    ASSERT_EQ(ReadBytes(padPath), "");

    ASSERT_TRUE(driver::Click(window, GoButton));
    for (int i = 0; i < 2000 && JobThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(JobThreadRunning());
    ASSERT_TRUE(driver::FireTimer(window, kJobTimer));
    EXPECT_EQ(Answer(PromptButton1),
              "Key File Error with \"" + padPath +
                  "\": it no longer holds the bytes that were measured. Nothing was written.");
    EXPECT_EQ(App().jobResult.load(), kJobNoKey);
    EXPECT_FALSE(Exists(output));
}

TEST_F(KeyCommandsTest, KeyStoreMessagesWithoutAStore) {
    struct Case {
        std::size_t pad;  // 0: none
        const char* message;
    };
    const Case cases[] = {
        {0,
         "No Pad file found in KeyStore or in Tockwell data store. Tockwell is either not "
         "installed or not set up to make Pad files."},
        {1023,
         "No Pad file found in KeyStore and Tockwell Pad file is too small at the moment for "
         "usage."},
    };
    for (const Case& c : cases) {
        if (c.pad > 0)
            WriteBytes(appData_ + "/Kestrin/Tockwell/PAD.txt", Pattern(c.pad));
        HWND window = Open();
        LoadInput(window);
        ClickAsync(window, KeyStoreButton);
        EXPECT_EQ(Answer(PromptButton1), c.message);
        ASSERT_TRUE(driver::Click(window, CloseButton));
        main_.wait();
    }
}

// A damaged journal that the KeyStore button's take sets aside is told before its question,
// so also when the user then cancels, and once when the user generates.
TEST_F(KeyCommandsTest, TheKeyStoreButtonTellsOfADamagedJournalBeforeItsQuestion) {
    const std::string store = Pattern(4096, 6);
    WriteBytes(KeyStorePath(), store);
    WriteBytes(input_, std::string(1000, 'i'));
    HWND window = Open();
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";
    const std::string journal = KeyStoreFolder() + "/keyblock.journal";
    WriteBytes(journal, "not a journal\n");
    const std::string told = DamagedJournalNotice(journal + ".damaged").ForHere();

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1), told);
    EXPECT_EQ(Answer(PromptButton2), kStoreEnoughQuestion);
    driver::Settle();
    EXPECT_FALSE(Exists(keyPath));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store);

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton1), told);
    EXPECT_EQ(Answer(PromptButton1), kStoreEnoughQuestion);
    driver::Settle();
    EXPECT_EQ(driver::TopDialog(), window);
    EXPECT_TRUE(ReadBytes(keyPath) == store.substr(0, 1024));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store.substr(1024));
}

TEST_F(KeyCommandsTest, KeyStoreTooSmallAndDeclined) {
    const std::string store = Pattern(2048, 5);
    WriteBytes(KeyStorePath(), store);
    WriteBytes(input_, std::string(3000, 'i'));
    HWND window = Open();
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";

    ClickAsync(window, KeyStoreButton);
    EXPECT_EQ(Answer(PromptButton2),
              "The KeyStore data is too small for your file. If you use the KeyStore your file "
              "will not be as securely encrypted. Use anyway?");
    driver::Settle();
    EXPECT_FALSE(Exists(keyPath));
    EXPECT_EQ(ReadBytes(KeyStorePath()), store);

    // Generate anyway: the key is shorter than the file, which XOR mode warns about.
    ClickAsync(window, KeyStoreButton);
    Answer(PromptButton1);
    EXPECT_EQ(Answer(PromptButton1),
              "For optimum security Key file should be the same size or greater than the file "
              "to be EnCrypted");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), store);
    EXPECT_EQ(App().keyStoreLevel, kStoreEmpty);
}

// The question is asked without the store's lock; another program takes from the store while
// it is open. "Generate" then cuts only what the question offered: a store that changed is
// asked about again as it is now, and nothing is cut silently shorter.
TEST_F(KeyCommandsTest, AStoreThatChangesWhileTheQuestionIsOpenIsAskedAboutAgain) {
    const std::string enough =
        "The KeyStore has enough data for your file. KeyFile will be generated and moved to the "
        "output directory.";
    const std::string tooSmall =
        "The KeyStore data is too small for your file. If you use the KeyStore your file will "
        "not be as securely encrypted. Use anyway?";
    struct Case {
        const char* name;
        std::size_t store;
        std::size_t input;
        bool otherIntoOutput;  // the other program's key goes to the window's output folder
        std::string next;      // the prompt after "Generate"
        int answer;
        std::size_t storeAfter;  // the store keeps its last bytes, this many
    };
    const Case cases[] = {
        {"the store fell below 1,024 bytes", 1500, 1000, false, "KeyStore is empty", PromptButton1,
         476},
        {"the store became too small", 5000, 3000, false, tooSmall, PromptButton2, 3976},
        {"a key file appeared in the output folder", 5000, 1000, true,
         "KeyFile.txt already exists in the output folder. Replace it?", PromptButton2, 3976},
    };
    HWND window = Open();
    WriteBytes(Path("work/small.doc"), std::string(1000, 's'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(Path("other"));
        const std::string store = Pattern(c.store, 31);
        WriteBytes(KeyStorePath(), store);
        MeasureKeyStore(App());  // as the start-up check would
        // An input of its own for each case: the same file again would not be measured again.
        input_ = Path("work/input-" + std::to_string(&c - cases) + ".txt");
        WriteBytes(input_, std::string(c.input, 'i'));
        App().nextDropIsKey = 0;  // a drop after an input would be taken as the key
        LoadInput(window);
        ASSERT_EQ(App().dataLength, c.input);
        const std::string keyPath = OutputDir(window) + "KeyFile.txt";
        std::filesystem::remove(keyPath);
        const std::string otherFolder = c.otherIntoOutput ? OutputDir(window) : Path("other");

        ClickAsync(window, KeyStoreButton);
        HWND question = driver::WaitForDialog(kPromptDialogTemplate);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(driver::TextOf(question, PromptTextEdit), enough);
        const test::ProgramRun other = test::RunProgram(
            TANDRIX_CLI_EXE,
            {"keystore", "take", "--for", Path("work/small.doc"), "-o", otherFolder});
        ASSERT_EQ(other.status, 0) << other.err;
        driver::Click(question, PromptButton1);
        driver::WaitUntilClosed(question);
        EXPECT_EQ(Answer(c.answer), c.next);
        driver::Settle();
        EXPECT_TRUE(driver::OpenDialogs().size() == 1u) << "a prompt is still open";

        // The other program's key and what the store kept account for every byte.
        EXPECT_TRUE(ReadBytes(otherFolder + "/KeyFile.txt") == store.substr(0, 1024));
        EXPECT_EQ(ReadBytes(KeyStorePath()).size(), c.storeAfter);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store.substr(1024));
        if (!c.otherIntoOutput) {
            EXPECT_FALSE(Exists(keyPath));
        }
    }
}

// A KeyFile.txt made without the store's lock after the take looked (held at its decision,
// TANDRIX_TEST_TAKE_HOLD) is not replaced: the key goes back to the store's end and the window
// asks; "Replace" then takes the next key.
TEST_F(KeyCommandsTest, AKeyFileThatAppearsDuringTheTakeIsAskedAbout) {
    const std::string store = Pattern(5000, 41);
    WriteBytes(KeyStorePath(), store);
    HWND window = Open();
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";
    const std::string hold = Path("take-hold");
    ::setenv("TANDRIX_TEST_TAKE_HOLD", hold.c_str(), 1);
    // However the test ends, the window thread is let go, so that the window can close.
    struct LetGo {
        std::string hold;
        ~LetGo() {
            ::unsetenv("TANDRIX_TEST_TAKE_HOLD");
            std::error_code ignored;
            std::filesystem::remove(hold, ignored);
        }
    } letGo{hold};
    const auto waitForHold = [&] {
        return test::WaitFor([&] { return Exists(hold); }, std::chrono::seconds(60));
    };

    // While the take is held the window thread is busy: the test waits for the hold file,
    // not for the question to close.
    ClickAsync(window, KeyStoreButton);
    HWND question = driver::WaitForDialog(kPromptDialogTemplate);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(driver::TextOf(question, PromptTextEdit),
              "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.");
    driver::Click(question, PromptButton1);
    ASSERT_TRUE(waitForHold());
    WriteBytes(keyPath, "made meanwhile");
    std::filesystem::remove(hold);
    HWND ask = driver::WaitForDialog(kPromptDialogTemplate);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(driver::TextOf(ask, PromptTextEdit),
              "KeyFile.txt already exists in the output folder. Replace it?");
    // Nothing was handed out yet: every byte is in the store, the first key's at its end.
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store.substr(1024) + store.substr(0, 1024));
    EXPECT_EQ(ReadBytes(keyPath), "made meanwhile");
    driver::Click(ask, PromptButton1);
    ASSERT_TRUE(waitForHold());
    ::unsetenv("TANDRIX_TEST_TAKE_HOLD");
    std::filesystem::remove(hold);
    driver::WaitUntilClosed(ask);
    driver::Settle();
    EXPECT_TRUE(ReadBytes(keyPath) == store.substr(1024, 1024));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store.substr(2048) + store.substr(0, 1024));
    EXPECT_EQ(driver::TextOf(window, KeyFileEdit), keyPath);
}

TEST_F(KeyCommandsTest, CryptoFailureOffersToQuit) {
    HWND window = Open();
    LoadInput(window);
    platform::crypto_faults::FailAcquire(true);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";
    ClickAsync(window, CreateKeyButton);
    EXPECT_EQ(Answer(PromptButton1),
              "Cannot create Keyfile. This is generally caused by a failure in initialising the "
              "Crypto routine.");
    driver::Settle();
    EXPECT_FALSE(Exists(keyPath));
    ClickAsync(window, CreateKeyButton);
    Answer(PromptButton2);  // "Quit Tandrix"
    EXPECT_TRUE(driver::WaitUntilClosed(window));
    EXPECT_EQ(main_.get(), 0);
    EXPECT_FALSE(Exists(keyPath));
}

TEST_F(KeyCommandsTest, KeepingTheOldKeyFileCostsTheStoreNothing) {
    const std::string store = Pattern(4096, 6);
    WriteBytes(KeyStorePath(), store);
    HWND window = Open();
    LoadInput(window);
    const std::string keyPath = OutputDir(window) + "KeyFile.txt";
    WriteBytes(keyPath, "the only key to something");

    ClickAsync(window, KeyStoreButton);
    Answer(PromptButton1);  // "Generate"
    EXPECT_EQ(Answer(PromptButton2),
              "KeyFile.txt already exists in the output folder. Replace it?");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), "the only key to something");
    EXPECT_EQ(ReadBytes(KeyStorePath()), store);
    EXPECT_EQ(App().keyStoreLevel, 4096u);

    ClickAsync(window, KeyStoreButton);
    Answer(PromptButton1);
    EXPECT_EQ(Answer(PromptButton1),
              "KeyFile.txt already exists in the output folder. Replace it?");
    driver::Settle();
    EXPECT_EQ(ReadBytes(keyPath), store.substr(0, 1024));
    EXPECT_EQ(ReadBytes(KeyStorePath()), store.substr(1024));
}

TEST_F(KeyCommandsTest, DeclinedSetUpSaysNothingMore) {
    WriteBytes(appData_ + "/Orvantek/Tockwell/PAD.txt", Pattern(2048));
    HWND window = Open();
    LoadInput(window);
    ClickAsync(window, KeyStoreButton);
    Answer(PromptButton2);  // "Don't do this"
    driver::Settle();
    EXPECT_EQ(driver::OpenDialogs().size(), 1u);
    EXPECT_FALSE(Exists(KeyStorePath()));
    EXPECT_EQ(App().keyStoreLevel, kStoreCanSetUp);
    EXPECT_EQ(ReadBytes(appData_ + "/Orvantek/Tockwell/PAD.txt").size(), 2048u);
}

TEST_F(KeyCommandsTest, OpenReadMeFromANotice) {
    App().programDir = dir_ + "/";
    WriteBytes(dir_ + "/ReadMe.htm", "<html></html>");
    HWND window = Open();
    LoadInput(window);
    ClickAsync(window, DriveKeyRadio);
    Answer(PromptButton2);  // "Open ReadMe"
    driver::Settle();
    const std::vector<std::string> opened = driver::ShellOpened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir_ + "/ReadMe.htm");
    EXPECT_EQ(App().keySource, kKeySourceFile);
}

}  // namespace
}  // namespace tandrix
