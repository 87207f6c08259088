// The one resolver of the user's folders: what an unusable HOME or XDG variable gives, and
// the mode of the folders it makes, seen through both of its users (special folders and the
// desktop association).
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_integration.h"
#include "platform/special_folders.h"
#include "platform_fixture.h"
#include "system/desktop_type.h"

namespace platform {
namespace {

class UserFoldersTest : public tandrix::test::PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        tandrix::DescribeTypesToDesktop();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    static unsigned Mode(std::string const& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

TEST_F(UserFoldersTest, BaseDirectoriesFromTheVariablesOrTheHomeFolder) {
    struct Case {
        const char* name;
        std::string home;
        const char* dataHome;  // nullptr: unset
        std::string data;
        std::string config;
    };
    std::string const home = Path("home");
    Case const cases[] = {
        {"home only", home, nullptr, home + "/.local/share", home + "/.config"},
        {"home with trailing separators", home + "//", nullptr, home + "/.local/share",
         home + "/.config"},
        {"absolute variable", home, "/srv/data/", "/srv/data", home + "/.config"},
        {"relative variable", home, "data", home + "/.local/share", home + "/.config"},
        {"empty variable", home, "", home + "/.local/share", home + "/.config"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("HOME", c.home.c_str(), 1);
        if (c.dataHome != nullptr) {
            ::setenv("XDG_DATA_HOME", c.dataHome, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(user_folders::DataHome(), c.data);
        EXPECT_EQ(user_folders::ConfigHome(), c.config);
    }
}

// A user the password file does not know and no HOME: no folder is guessed, where the root
// folder once stood in for the home folder. Only an absolute XDG variable still names one.
TEST_F(UserFoldersTest, AnUnknownHomeGivesNoFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a password entry";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("HOME");
            if (::setuid(64999) != 0)
                std::_Exit(10);
            char folder[MAX_SPECIAL_PATH];
            if (!user_folders::Home().empty() || !user_folders::DataHome().empty() ||
                !user_folders::ConfigHome().empty())
                std::_Exit(11);
            if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE) != FALSE ||
                SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, FALSE) != FALSE ||
                SHGetSpecialFolderPathA(nullptr, folder, CSIDL_DESKTOPDIRECTORY, FALSE) != FALSE)
                std::_Exit(12);
            ::setenv("XDG_DATA_HOME", "/srv/data", 1);
            if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE) == FALSE ||
                std::string(folder) != "/srv/data")
                std::_Exit(13);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFoldersTest, NewFoldersArePrivateToTheUser) {
    std::string const home = Path("home");
    ::setenv("HOME", home.c_str(), 1);
    mode_t const umask = ::umask(022);

    char folder[MAX_SPECIAL_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(Mode(home), 0700u);
    EXPECT_EQ(Mode(home + "/.local"), 0700u);
    EXPECT_EQ(Mode(home + "/.local/share"), 0700u);

    // The desktop association makes its folders under the data folder the same way.
    desktop::ApplyFileAssociation(*desktop::FindKnownType(".tdx"),
                                  {".tdx", "Tandrix.Container", "", "", ""});
    EXPECT_EQ(Mode(home + "/.local/share/mime"), 0700u);
    EXPECT_EQ(Mode(home + "/.local/share/mime/packages"), 0700u);
    ::umask(umask);
}

}  // namespace
}  // namespace platform
