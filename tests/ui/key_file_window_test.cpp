// Key files with the main window: what KeyFileEdit, KeyBytesEdit and SaveKeyNameCheck show,
// the warning's way out, the key length limit read from KeyBytesEdit, and the output folder
// read from OutputDirEdit.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "container_window_support.h"
#include "engine/container_test_support.h"
#include "platform/files.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/key_file_presenter.h"
#include "ui/notice_texts.h"

namespace tandrix {
namespace {

using test::MainDialog;
using test::PromptSeen;
using test::ReadBytes;
using test::RunAnswering;
using test::TempDir;
using test::WriteBytes;

// Loads, limits and writes key files through the presenter functions and compares what the main
// dialog, the prompts and App() show afterwards. Each test sets the App() fields and controls
// first, because the functions read them during the call. A call that may raise a prompt goes
// through RunAnswering, which answers it and hands back the prompts seen, so an empty list means
// the user was asked nothing. One test runs the load on a second thread instead, to look at the
// file while the prompt is still open.
class KeyFileWindowTest : public test::ProcessStateTest {
  protected:
    // Answers are button numbers: 1 for the first button, 2 for the second. Leaving them out does
    // not claim that no prompt will come, as the XOR cases of the SaveKeyNameCheck test show;
    // check the returned list for that.
    std::vector<PromptSeen> LoadKey(const std::string& path, std::vector<int> answers = {}) {
        const platform::HWND window = main_.Handle();
        return RunAnswering([&] { LoadKeyFile(path.c_str(), window); }, answers);
    }

    // Whether the file opens with share mode 0, which no other open handle allows.
    static bool OpensAlone(const std::string& path) {
        const platform::HANDLE file =
            platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                                  platform::FILE_ATTRIBUTE_NORMAL);
        // Any failure to open counts as held, a missing file included, so ask only about a file
        // that the test has written.
        if (file == platform::INVALID_HANDLE_VALUE)
            return false;
        // Closed at once, or this probe would itself hold the file against the next open.
        platform::CloseHandle(file);
        return true;
    }

    TempDir dir_;
    // Declared after dir_ and so destroyed before it: the dialog goes first, then the temporary
    // folder with its key files.
    MainDialog main_;
};

// The three loads share one dialog on purpose, so each has to replace what the one before it left
// in the fields.
TEST_F(KeyFileWindowTest, ControlsShowTheKeyOrNothing) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, std::string(4321, 'k'));
    EXPECT_TRUE(LoadKey(key).empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), key);
    EXPECT_EQ(main_.Text(KeyBytesEdit), "4321");

    // A path that does not open clears the field instead of leaving the previous key's name there,
    // and it does so without a prompt.
    EXPECT_TRUE(LoadKey(dir_.File("missing.bin")).empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
    EXPECT_EQ(main_.Text(KeyBytesEdit), "0");

    // An empty file does open, so unlike the missing one it keeps its path in the field, and it
    // counts as ready with a length of 0.
    WriteBytes(dir_.File("empty.bin"), "");
    EXPECT_TRUE(LoadKey(dir_.File("empty.bin")).empty());
    EXPECT_EQ(main_.Text(KeyFileEdit), dir_.File("empty.bin"));
    EXPECT_EQ(main_.Text(KeyBytesEdit), "0");
    EXPECT_EQ(App().keyReady, 1u);
}

TEST_F(KeyFileWindowTest, ClassicModeTicksSaveFileNameAndNothingUnticksIt) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, "short");
    // Against 100 bytes of data the 5 byte key is short in every case, so the number of prompts
    // depends on the mode alone.
    App().dataLength = 100;
    // A containerMode of 1 is Classic and 0 is XOR. The tick is set to before ahead of the load
    // and compared with after once it has returned.
    struct Case {
        const char* name;
        std::uint32_t containerMode;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"Classic mode ticks it", 1, false, true},
        {"XOR mode leaves it unticked", 0, false, false},
        {"XOR mode leaves it ticked", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().containerMode = c.containerMode;
        main_.SetCheck(SaveKeyNameCheck, c.before);
        const std::vector<PromptSeen> prompts = LoadKey(key);
        // Only XOR mode warns about the short key.
        EXPECT_EQ(prompts.size(), c.containerMode == 0 ? 1u : 0u);
        EXPECT_EQ(main_.Checked(SaveKeyNameCheck), c.after);
    }
}

TEST_F(KeyFileWindowTest, ShortKeyWarningOffersTheReadMe) {
    const std::string key = dir_.File("key.bin");
    // One byte less than dataLength, so this is the longest key that still counts as short.
    WriteBytes(key, std::string(99, 'k'));
    App().dataLength = 100;
    // The ReadMe is looked for in programDir, so the page has to be written to the same folder.
    App().programDir = dir_.Dir();
    WriteBytes(dir_.File("ReadMe.htm"), "<html></html>");
    const std::vector<PromptSeen> prompts = LoadKey(key, {2});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              "For optimum security Key file should be the same size or greater than the file "
              "to be EnCrypted");
    EXPECT_EQ(prompts[0].caption1, "OK");
    EXPECT_EQ(prompts[0].caption2, "Open ReadMe");
    EXPECT_TRUE(prompts[0].smallText);
    const std::vector<std::string> opened = platform::headless::ShellOpened();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // opened.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), dir_.File("ReadMe.htm"));
    // Either answer takes the key.
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(main_.Text(KeyBytesEdit), "99");
    EXPECT_FALSE(main_.Closed());
}

// The key file stays open, and so held against other opens, until its warning is answered:
// it is let go with the selection, not before the user has seen the warning.
TEST_F(KeyFileWindowTest, ShortKeyIsHeldWhileItsWarningIsOpen) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, std::string(99, 'k'));
    App().dataLength = 100;
    const platform::HWND window = main_.Handle();
    // LoadKeyFile does not return before its prompt is answered, so it runs on a second thread
    // while this one finds the box. The lambda refers to key and window; both are declared before
    // the future, whose destructor waits for the thread, and so outlive it.
    std::future<void> done =
        std::async(std::launch::async, [&] { LoadKeyFile(key.c_str(), window); });
    const platform::HWND box = platform::headless::WaitForDialog(kPromptDialogTemplate);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(OpensAlone(key));
    EXPECT_TRUE(platform::headless::Click(box, PromptButton1));
    // Waits for the load to return; without this the next probe could run while the file is still
    // being let go.
    done.get();
    EXPECT_TRUE(OpensAlone(key));
}

TEST_F(KeyFileWindowTest, LimitOnlyEverLowersTheKeyLength) {
    struct Case {
        const char* field;
        std::uint32_t keyLength;
    };
    // An empty field and 0 set no limit. 999 lowers 1000 to 999, while 5000 is above the length
    // and changes nothing. 4294967296 is 2 to the power of 32, one more than 32 bits hold, and
    // also leaves 1000.
    const Case cases[] = {
        {"", 1000},     {"0", 1000},          {"1", 1}, {"999", 999}, {"1000", 1000},
        {"5000", 1000}, {"4294967296", 1000},  // too big for a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // LimitKeyLength writes its result back here, so a length lowered by one case must not
        // become the start of the next.
        App().keyLength = 1000;
        main_.SetText(KeyBytesEdit, c.field);
        LimitKeyLength(main_.Handle());
        EXPECT_EQ(App().keyLength, c.keyLength);
    }
}

TEST_F(KeyFileWindowTest, KeyFileGoesIntoTheFolderOutputDirEditShows) {
    struct Case {
        std::string field;
        std::string keyPath;
    };
    // One folder is typed without a closing slash and one with it; both paths must have exactly
    // one before the file name. The test creates neither folder ahead of the call.
    const Case cases[] = {
        {dir_.File("out"), dir_.File("out") + "/KeyFile.txt"},
        {dir_.File("out2") + "/", dir_.File("out2") + "/KeyFile.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Differs from both fields, so finding the field's text here afterwards shows that it was
        // read from the control.
        App().outputDir = "/somewhere/else/";
        main_.SetText(OutputDirEdit, c.field);
        const platform::HWND window = main_.Handle();
        EXPECT_TRUE(RunAnswering([&] { WriteKeyFile(window, "key!", 4); }).empty());
        // The folder is kept as typed: the slash added for the file's path in the first case does
        // not appear here.
        EXPECT_EQ(App().outputDir, c.field);
        EXPECT_EQ(ReadBytes(c.keyPath), "key!");
        EXPECT_EQ(main_.Text(KeyFileEdit), c.keyPath);
        EXPECT_EQ(main_.Text(KeyBytesEdit), "4");
    }
}

TEST_F(KeyFileWindowTest, OutputFolderTooLongForItsFieldIsRefused) {
    // The 650 letters alone exceed 599, however short the temporary folder's own path is.
    const std::string folder = dir_.Dir() + std::string(650, 'o');
    main_.SetText(OutputDirEdit, folder);
    App().outputDir = "/previous/";
    const platform::HWND window = main_.Handle();
    const std::vector<PromptSeen> prompts = RunAnswering([&] { WriteKeyFile(window, "key!", 4); });
    ASSERT_EQ(prompts.size(), 1u);
    // On the screen the reason first and the path shortened in its middle.
    EXPECT_EQ(prompts[0].text, "File Path Error. The path is longer than 599 characters: \"" +
                                   ShortenedPath(folder) + "\"");
    EXPECT_EQ(prompts[0].caption2, "Quit Tandrix");
    EXPECT_EQ(App().outputDir, "/previous/");
    // The refusal comes before anything is written, so not even the folder is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Dir()));
}

TEST_F(KeyFileWindowTest, KeyPathTooLongForItsFieldIsANoticeWithAWayOut) {
    const std::string tooLong = dir_.Dir() + std::string(700, 'k');
    // Filled beforehand so that the empty field checked below proves it was cleared.
    main_.SetText(KeyFileEdit, "/previous/key.bin");
    std::vector<PromptSeen> prompts = LoadKey(tooLong, {1});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "File Path Error. The path is longer than 599 characters: \"" +
                                   ShortenedPath(tooLong) + "\"");
    EXPECT_EQ(prompts[0].caption1, "OK");
    EXPECT_EQ(prompts[0].caption2, "Quit Tandrix");
    EXPECT_TRUE(prompts[0].smallText);
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
    EXPECT_EQ(main_.Text(KeyBytesEdit), "0");
    EXPECT_FALSE(main_.Closed());

    // This answer closes the window, so it has to come after the checks on the controls.
    prompts = LoadKey(tooLong, {2});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(platform::headless::WaitUntilClosed(main_.Handle()));
}

TEST_F(KeyFileWindowTest, KeyOf4GiBOrMoreIsANoticeWithAWayOut) {
    const std::string key = dir_.File("huge.bin");
    WriteBytes(key, "");
    std::error_code error;
    // The size is 4294967336 bytes. Cut to 32 bits it would be 40, a believable key length, so a
    // load that lost the upper half would show 40 and take the key instead of refusing it.
    std::filesystem::resize_file(key, (1ull << 32) + 40, error);
    if (error)
        GTEST_SKIP() << "no sparse files here";
    main_.SetText(KeyFileEdit, "/previous/key.bin");
    std::vector<PromptSeen> prompts = LoadKey(key, {1});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              "Key file error. The file is 4 GB or larger, which is too large to use as a key.");
    EXPECT_EQ(prompts[0].caption1, "OK");
    EXPECT_EQ(prompts[0].caption2, "Quit Tandrix");
    EXPECT_EQ(main_.Text(KeyFileEdit), "");
    EXPECT_EQ(main_.Text(KeyBytesEdit), "0");
    // Unlike the empty file, which also shows 0 bytes, a refused key is not ready.
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_FALSE(main_.Closed());

    prompts = LoadKey(key, {2});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(platform::headless::WaitUntilClosed(main_.Handle()));
}

}  // namespace
}  // namespace tandrix
