// Key files: measuring one, the short-key warning, writing generated key bytes and the key
// length limit.
#include "keys/key_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/container_test_support.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/window/headless/driver.h"
#include "ui/app_state.h"
#include "ui/key_file_presenter.h"

namespace tandrix {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr char kShortKeyWarning[] =
    "For optimum security Key file should be the same size or greater than the file to be "
    "EnCrypted\n";
constexpr std::uint64_t k4GiB = 1ull << 32;

// Stands for the main window until tests can open the real one: the calls on controls do
// nothing with it, but it counts as "a window was passed".
platform::HWND SomeWindow() {
    return reinterpret_cast<platform::HWND>(static_cast<std::uintptr_t>(0x1000));
}

std::string PathTooLongPrompt(const std::string& path) {
    return "File Path Error with \"" + path + "\". The path is longer than 599 characters.\n";
}

class KeyFileTest : public test::WindowlessTest {
  protected:
    static std::string LoadKey(const std::string& path, platform::HWND window) {
        ::testing::internal::CaptureStderr();
        LoadKeyFile(path.c_str(), window);
        return ::testing::internal::GetCapturedStderr();
    }

    static std::string WriteKey(std::string_view bytes) {
        ::testing::internal::CaptureStderr();
        WriteKeyFile(nullptr, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return ::testing::internal::GetCapturedStderr();
    }

    // The names in the folder, to see that nothing was left behind.
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

TEST_F(KeyFileTest, ShortKeyWarningOnlyInXorModeWithAWindowAndLessKeyThanData) {
    struct Case {
        const char* name;
        std::uint32_t containerMode;
        bool window;
        std::size_t keyLength;
        std::uint32_t dataLength;
        bool warning;
    };
    const Case cases[] = {
        {"exactly as long as the data", 0, true, 100, 100, false},
        {"longer than the data", 0, true, 101, 100, false},
        {"one byte shorter", 0, true, 99, 100, true},
        {"empty key, data loaded", 0, true, 0, 100, true},
        {"Classic mode", 1, true, 99, 100, false},
        {"no input loaded", 0, true, 5, 0, false},
        {"no window (the batch run)", 0, false, 99, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().containerMode = c.containerMode;
        App().dataLength = c.dataLength;
        const std::string key = dir_.File("key.bin");
        WriteBytes(key, std::string(c.keyLength, 'k'));

        EXPECT_EQ(LoadKey(key, c.window ? SomeWindow() : nullptr),
                  c.warning ? kShortKeyWarning : "");
        // Warned or not, the key is taken.
        EXPECT_EQ(App().keySpec, key);
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_EQ(App().keyLength, c.keyLength);
    }
}

TEST_F(KeyFileTest, KeyIsMeasuredOrClearedWhenItCannotBeOpened) {
    std::filesystem::create_directory(dir_.File("folder"));
    const std::string held = dir_.File("held.bin");
    WriteBytes(held, "held");
    struct Case {
        const char* name;
        std::string path;
        std::uint64_t size;  // written first unless the path is one of the fixtures above
        bool opens;
        std::uint32_t keyLength;
    };
    const Case cases[] = {
        {"ten bytes", dir_.File("ten.bin"), 10, true, 10},
        {"empty: ready, and the job refuses it", dir_.File("empty.bin"), 0, true, 0},
        {"missing", dir_.File("missing.bin"), 0, false, 0},
        {"a folder", dir_.File("folder"), 0, false, 0},
        {"held by another handle", held, 0, false, 0},
        {"empty path", "", 0, false, 0},
    };
    const platform::HANDLE holder =
        platform::CreateFileA(held.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                              platform::FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().keySpec = "/previous/key.bin";
        App().keyLength = 999;
        App().keyReady = 1;
        if (c.opens)
            WriteBytes(c.path, std::string(c.size, 'k'));

        EXPECT_EQ(LoadKey(c.path, SomeWindow()), "");
        EXPECT_EQ(App().keySpec, c.opens ? c.path : "");
        EXPECT_EQ(App().keyReady, c.opens ? 1u : 0u);
        EXPECT_EQ(App().keyLength, c.keyLength);
    }
    platform::CloseHandle(holder);
}

// The window selects an empty key file all the same; the batch run and tandrix-cli refuse
// it as a key, by this one answer.
TEST_F(KeyFileTest, OnlyAUsableFileOfSomeBytesKeysAJob) {
    WriteBytes(dir_.File("ten.bin"), "0123456789");
    WriteBytes(dir_.File("empty.bin"), "");
    const struct {
        const char* name;
        std::string path;
        bool keys;
    } cases[] = {
        {"ten bytes", dir_.File("ten.bin"), true},
        {"empty", dir_.File("empty.bin"), false},
        {"missing", dir_.File("missing.bin"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeySelection key;
        EXPECT_EQ(KeysAJob(PrepareKeyFile(key, c.path.c_str(), KeyUse{})), c.keys);
    }
}

// A key file that cannot be opened says why in the system's words, for tandrix-cli to print.
TEST_F(KeyFileTest, AMissingKeyFileCarriesTheSystemsReason) {
    WriteBytes(dir_.File("ten.bin"), "0123456789");
    std::filesystem::create_directory(dir_.File("folder"));
    const struct {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"usable", dir_.File("ten.bin"), 0},
        {"missing", dir_.File("missing.bin"), ENOENT},
        {"a folder", dir_.File("folder"), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeySelection key;
        const PreparedKeyFile prepared = PrepareKeyFile(key, c.path.c_str(), KeyUse{});
        EXPECT_EQ(prepared.reason.number, c.error);
        EXPECT_EQ(prepared.reason.Reason(), c.error == 0 ? "" : std::strerror(c.error));
    }
}

TEST_F(KeyFileTest, KeyOf4GiBOrMoreIsRefusedNotCutToItsLowBits) {
    struct Case {
        std::uint64_t size;
        bool taken;
    };
    const Case cases[] = {{k4GiB - 1, true}, {k4GiB, false}, {k4GiB + 40, false}};
    const std::string key = dir_.File("huge.bin");
    for (const Case& c : cases) {
        for (const platform::HWND window : {SomeWindow(), static_cast<platform::HWND>(nullptr)}) {
            SCOPED_TRACE(::testing::Message()
                         << c.size << (window ? " with" : " without") << " a window");
            test::ResetForNextCase();
            App().keySpec = "/previous/key.bin";
            App().keyReady = 1;
            WriteBytes(key, "");
            std::error_code error;
            std::filesystem::resize_file(key, c.size, error);
            if (error)
                GTEST_SKIP() << "no sparse files here";
            // Without a window nothing is shown: the key is simply not loaded.
            const std::string shown =
                c.taken || window == nullptr ? "" : std::string(kKeyTooLargeText) + "\n";
            EXPECT_EQ(LoadKey(key, window), shown);
            EXPECT_EQ(App().keyReady, c.taken ? 1u : 0u);
            EXPECT_EQ(App().keySpec, c.taken ? key : "");
            EXPECT_EQ(App().keyLength, c.taken ? static_cast<std::uint32_t>(c.size) : 0u);
            std::filesystem::remove(key);
        }
    }
}

TEST_F(KeyFileTest, PathMayBeTheKeySpecItself) {
    const std::string key = dir_.File("key.bin");
    WriteBytes(key, "12345");
    App().keySpec = key;
    LoadKeyFile(App().keySpec.c_str(), nullptr);
    EXPECT_EQ(App().keySpec, key);
    EXPECT_EQ(App().keyLength, 5u);
}

TEST_F(KeyFileTest, PathLongerThanItsFieldIsRefusedNotCut) {
    // 599 characters still fit; a file exists at the 599-character cut of the long path, so
    // cutting would select it.
    std::string folder = dir_.Dir() + std::string(200, 'a');
    std::filesystem::create_directory(folder);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "/" + std::string(...).
    folder += '/';
    folder.append(200, 'b');
    std::filesystem::create_directory(folder);
    const std::string fits = folder + "/" + std::string(598 - folder.size(), 'k');
    ASSERT_EQ(fits.size(), 599u);
    WriteBytes(fits, "key");
    const std::string tooLong = fits + "x";
    WriteBytes(tooLong, "other key");

    App().keySpec = "/previous/key.bin";
    App().keyReady = 1;
    EXPECT_EQ(LoadKey(tooLong, nullptr), PathTooLongPrompt(tooLong));
    EXPECT_TRUE(App().keySpec.Empty());
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_EQ(App().keyLength, 0u);

    EXPECT_EQ(LoadKey(fits, nullptr), "");
    EXPECT_EQ(App().keySpec, fits);
    EXPECT_EQ(App().keyLength, 3u);
}

TEST_F(KeyFileTest, KeyBytesAreWrittenAsKeyFileInTheOutputFolderAndSelected) {
    struct Case {
        const char* name;
        std::string outputDir;
        std::string keyPath;
    };
    const Case cases[] = {
        {"without trailing separator", dir_.File("out"), dir_.File("out") + "/KeyFile.txt"},
        {"with trailing separator", dir_.File("out2") + "/", dir_.File("out2") + "/KeyFile.txt"},
        {"folder exists already", dir_.Dir(), dir_.File("KeyFile.txt")},
    };
    const std::string bytes = std::string("\0\1\2 random \xFF bytes\n", 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().outputDir = c.outputDir;
        EXPECT_EQ(WriteKey(bytes), "");
        EXPECT_EQ(ReadBytes(c.keyPath), bytes);
        EXPECT_EQ(App().keySpec, c.keyPath);
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_EQ(App().keyLength, bytes.size());
    }
    EXPECT_EQ(Names(dir_.File("out")), std::vector<std::string>{"KeyFile.txt"});
}

TEST_F(KeyFileTest, WritingReplacesAnOlderKeyFileAndMayWriteNothing) {
    App().outputDir = dir_.Dir();
    WriteBytes(dir_.File("KeyFile.txt"), "an older and longer key");
    EXPECT_EQ(WriteKey("new"), "");
    EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt")), "new");
    EXPECT_EQ(App().keyLength, 3u);

    EXPECT_EQ(WriteKey(""), "");
    EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt")), "");
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(App().keyLength, 0u);
    EXPECT_EQ(Names(dir_.Dir()), std::vector<std::string>{"KeyFile.txt"});
    // Key material is its owner's alone, also where an older key file was readable by all.
    EXPECT_EQ(std::filesystem::status(dir_.File("KeyFile.txt")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(KeyFileTest, OnlyOneFolderLevelIsCreated) {
    App().outputDir = dir_.File("missing") + "/deeper";
    WriteKey("key");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
    EXPECT_TRUE(App().keySpec.Empty());
    EXPECT_EQ(App().keyReady, 0u);
}

// A failed write never leaves a shortened key behind: an older key file stays whole, but it
// is not selected in place of the new key, and the failure is shown.
TEST_F(KeyFileTest, FailedWriteKeepsTheOlderKeyFileWhole) {
    struct Case {
        const char* name;
        bool olderFile;
        platform::faults::Operation failing;
        bool diskFull;
    };
    const Case cases[] = {
        {"disk full, older file", true, platform::faults::Operation::Write, true},
        {"write fails, older file", true, platform::faults::Operation::Write, false},
        {"rename fails, older file", true, platform::faults::Operation::Rename, false},
        {"create fails, older file", true, platform::faults::Operation::Create, false},
        {"disk full, no older file", false, platform::faults::Operation::Write, true},
        {"rename fails, no older file", false, platform::faults::Operation::Rename, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        std::filesystem::remove(dir_.File("KeyFile.txt"));
        if (c.olderFile)
            WriteBytes(dir_.File("KeyFile.txt"), "older");
        App().outputDir = dir_.Dir();
        if (c.diskFull) {
            platform::faults::FailWriteAfterBytes(3);
        } else {
            platform::faults::FailNth(c.failing, 1);
        }

        EXPECT_EQ(WriteKey("a much longer new key"), "File Write Error with \"" +
                                                         dir_.File("KeyFile.txt") +
                                                         "\". No new key file was made.\n");
        platform::faults::Reset();
        EXPECT_TRUE(App().keySpec.Empty());
        EXPECT_EQ(App().keyReady, 0u);
        EXPECT_EQ(App().keyLength, 0u);
        if (c.olderFile) {
            EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt")), "older");
            EXPECT_EQ(Names(dir_.Dir()), std::vector<std::string>{"KeyFile.txt"});
        } else {
            EXPECT_TRUE(Names(dir_.Dir()).empty());
        }
    }
}

TEST_F(KeyFileTest, KeyFileHeldByAnotherHandleIsNotReplaced) {
    App().outputDir = dir_.Dir();
    WriteBytes(dir_.File("KeyFile.txt"), "older");
    const platform::HANDLE holder =
        platform::CreateFileA(dir_.File("KeyFile.txt").c_str(), platform::GENERIC_READ, 0,
                              platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(WriteKey("new"), "");
    platform::CloseHandle(holder);
    EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt")), "older");
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_EQ(Names(dir_.Dir()), std::vector<std::string>{"KeyFile.txt"});
}

TEST_F(KeyFileTest, FilesBesideTheKeyFileAreLeftAlone) {
    App().outputDir = dir_.Dir();
    WriteBytes(dir_.File("KeyFile.txt.part0"), "someone else's");
    EXPECT_EQ(WriteKey("new"), "");
    EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt")), "new");
    EXPECT_EQ(ReadBytes(dir_.File("KeyFile.txt.part0")), "someone else's");
    EXPECT_EQ(Names(dir_.Dir()), (std::vector<std::string>{"KeyFile.txt", "KeyFile.txt.part0"}));
}

TEST_F(KeyFileTest, KeyFilePathLongerThanItsFieldIsRefused) {
    // 588 characters of folder: the folder fits, the key file path (601) does not.
    std::string folder = dir_.Dir() + std::string(200, 'a');
    std::filesystem::create_directory(folder);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "/" + std::string(...).
    folder += '/';
    folder.append(200, 'b');
    std::filesystem::create_directory(folder);
    folder += '/';
    folder.append(588 - folder.size(), 'c');
    ASSERT_EQ(folder.size(), 588u);
    App().outputDir = folder;
    App().keySpec = "/previous/key.bin";
    App().keyReady = 1;
    EXPECT_EQ(WriteKey("key"), PathTooLongPrompt(folder + "/KeyFile.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(App().keySpec, "/previous/key.bin");
    EXPECT_EQ(App().keyReady, 1u);
}

TEST_F(KeyFileTest, LimitWithoutAWindowLeavesTheWholeKey) {
    App().keyLength = 1000;
    LimitKeyLength(nullptr);
    EXPECT_EQ(App().keyLength, 1000u);
}

}  // namespace
}  // namespace tandrix
