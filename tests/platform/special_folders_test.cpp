// Special folders from HOME and the XDG variables and user-directory file.
#include "platform/special_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_fixture.h"

namespace platform {
namespace {

// Asks SHGetSpecialFolderPathA for folders while HOME, the XDG variables and a user-dirs.dirs file
// are changed around it. SetUp points HOME into the test's folder, so the real user's folders play
// no part. Folder() makes the call and turns a failure into the text "FALSE", so that each
// expectation is one comparison of strings. The environment is read anew at each call, which lets
// a test change a variable between two of them.
class SpecialFoldersTest : public tandrix::test::PlatformTest {
  protected:
    // The base runs first because Path() is needed right after it. The XDG variables are unset
    // since those of the session running the tests would override the folders under HOME.
    void SetUp() override {
        PlatformTest::SetUp();
        home_ = Path("home");
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Writes to the default place, which is the one read as long as XDG_CONFIG_HOME is unset or
    // relative.
    void WriteUserDirs(std::string const& text) {
        std::filesystem::create_directories(home_ + "/.config");
        WriteBytes(home_ + "/.config/user-dirs.dirs", text);
    }

    // The folder answered, or "FALSE" when the call fails.
    static std::string Folder(int csidl, BOOL create = FALSE) {
        char buffer[MAX_SPECIAL_PATH];
        // The filling makes an untouched buffer visible: a failing call must still store an empty
        // string, and without the 'x' a zero could be there by chance.
        std::memset(buffer, 'x', sizeof buffer);
        if (SHGetSpecialFolderPathA(nullptr, buffer, csidl, create) == FALSE) {
            EXPECT_EQ(buffer[0], '\0');
            return "FALSE";
        }
        return buffer;
    }

    std::string home_;
};

TEST_F(SpecialFoldersTest, ApplicationDataFollowsXdgDataHome) {
    EXPECT_EQ(Folder(CSIDL_APPDATA), home_ + "/.local/share");
    ::setenv("XDG_DATA_HOME", Path("data/").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), Path("data"));  // no trailing separator
    ::setenv("XDG_DATA_HOME", "relative/data", 1);   // only absolute paths count
    EXPECT_EQ(Folder(CSIDL_APPDATA), home_ + "/.local/share");
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), home_ + "/.local/share");
    ::setenv("HOME", (home_ + "//").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), home_ + "/.local/share");
}

TEST_F(SpecialFoldersTest, DocumentsAndDesktopComeFromTheUserDirectories) {
    struct UserDirsCase {
        const char* name;
        std::string file;  // empty: no file
        std::string documents;
        std::string desktop;
    };
    // A folder without a usable line falls back to the home folder. The escaped row's line reads
    // "$HOME/My \"Desk\"" in the file and loses its backslashes. XDG_DESKTOP_DIRX and $HOMEWORK
    // check that names are matched whole, not by their beginning.
    UserDirsCase const cases[] = {
        {"no file", "", home_, home_},
        {"usual file",
         "# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
         home_ + "/Documents", home_ + "/Desktop"},
        {"absolute and escaped",
         "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\nXDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n",
         "/srv/docs", home_ + "/My \"Desk\""},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n", home_, home_},
        {"comment, blanks and the last line win",
         "#XDG_DESKTOP_DIR=\"$HOME/Commented\"\n  XDG_DESKTOP_DIR=\"$HOME/One\"\n"
         "XDG_DESKTOP_DIR=\"$HOME/Two\"\n",
         home_, home_ + "/Two"},
        {"unusable values",
         "XDG_DESKTOP_DIR=Desktop\nXDG_DOCUMENTS_DIR=\"relative/Docs\"\n"
         "XDG_DESKTOP_DIRX=\"$HOME/Wrong\"\nXDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n",
         home_, home_},
        {"unclosed quote", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", home_, home_},
    };
    for (UserDirsCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the row without a file would read the one of an earlier run of the loop.
        std::filesystem::remove_all(home_ + "/.config");
        if (!c.file.empty())
            WriteUserDirs(c.file);
        EXPECT_EQ(Folder(CSIDL_PERSONAL), c.documents);
        EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), c.desktop);
    }
}

TEST_F(SpecialFoldersTest, TheUserDirectoryFileIsFoundThroughXdgConfigHome) {
    std::filesystem::create_directories(Path("config"));
    WriteBytes(Path("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
    // Both files name a different desktop, so the answer tells which of them was read.
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Default\"\n");
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home_ + "/Elsewhere");
    ::setenv("XDG_CONFIG_HOME", "config", 1);  // relative: the default applies
    EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home_ + "/Default");
}

TEST_F(SpecialFoldersTest, CreateMakesTheFolderAndItsParentsOnlyWhenAsked) {
    EXPECT_EQ(Folder(CSIDL_APPDATA, FALSE), home_ + "/.local/share");
    // Without the create flag the path is only named; not even its first missing parent is made.
    EXPECT_FALSE(Exists(home_ + "/.local"));
    EXPECT_EQ(Folder(CSIDL_APPDATA, TRUE), home_ + "/.local/share");
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "/.local/share"));
    EXPECT_EQ(Folder(CSIDL_APPDATA, TRUE), home_ + "/.local/share");  // already there

    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/a/b/Docs\"\n");
    EXPECT_EQ(Folder(CSIDL_PERSONAL, TRUE), home_ + "/a/b/Docs");
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "/a/b/Docs"));

    // A file where the folder should be cannot become one.
    WriteBytes(home_ + "/blocked", "x");
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/blocked\"\n");
    EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY, TRUE), "FALSE");
    // Without the create flag nobody checks what stands at the path, so the same name that failed
    // above is answered.
    EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY, FALSE), home_ + "/blocked");
}

TEST_F(SpecialFoldersTest, AFolderTooLongForTheBufferIsRefusedNotCut) {
    std::string const prefix = Path("d");
    // The longest path that fits: the prefix and the filling make MAX_SPECIAL_PATH - 1 characters,
    // and the closing zero takes the last byte. One "g" more must fail and not come back
    // shortened.
    std::string const fits = prefix + std::string(MAX_SPECIAL_PATH - 1 - prefix.size(), 'f');
    ::setenv("XDG_DATA_HOME", fits.c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), fits);
    ::setenv("XDG_DATA_HOME", (fits + "g").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), "FALSE");
}

TEST_F(SpecialFoldersTest, UnknownFoldersAreRefused) {
    EXPECT_EQ(Folder(0x26 /* program files */), "FALSE");
    // A missing buffer is refused even for a folder that is known.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, nullptr, CSIDL_APPDATA, FALSE));
}

}  // namespace
}  // namespace platform
