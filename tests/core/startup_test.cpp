#include "core/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/command_line.h"
#include "platform/process.h"
#include "support/files.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;

// The test program is not named like the program file, so the search falls through to the
// current folder, which holds a stand-in program file.
class LocateDirectoriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAppState();
        saved_ = fs::current_path();
        fs::create_directories(Program());
        WriteBytes(Program() + "/tandrix", "");
        fs::current_path(Program());
        setenv("XDG_DATA_HOME", Data().c_str(), 1);
        setenv("PATH", "", 1);
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override { fs::current_path(saved_); }

    std::string Program() const { return tmp_.path() + "/prog"; }
    std::string Data() const { return tmp_.path() + "/data"; }

    TempFolder tmp_{"core"};
    fs::path saved_;
};

TEST_F(LocateDirectoriesTest, DataDirectoryByDriveAndMarker) {
    struct Case {
        const char* what;
        std::string drives;
        bool marker;
        bool dataFolderExists;
        bool moved;
    };
    const std::string removable = "E=" + Program() + ":removable;C=/:fixed";
    const Case cases[] = {
        {"removable with the marker", removable, true, true, false},
        {"removable holding the folder", "E=" + tmp_.path() + ":removable;C=/:fixed", true, true,
         false},
        {"removable without the marker", removable, false, true, false},
        {"fixed without the marker", "C=/:fixed", false, true, false},
        {"fixed with the marker", "C=/:fixed", true, true, true},
        {"fixed with the marker, fresh account", "C=/:fixed", true, false, true},
        {"optical with the marker", "F=" + Program() + ":cdrom;C=/:fixed", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAppState();
        fs::remove_all(Data());
        if (c.dataFolderExists)
            fs::create_directories(Data());
        fs::remove(Program() + "/DefSet.txt");
        if (c.marker)
            WriteBytes(Program() + "/DefSet.txt", "");
        setenv("TANDRIX_DRIVES", c.drives.c_str(), 1);
        LocateDirectories();
        EXPECT_EQ(App().programDir.View(), Program() + "/");
        EXPECT_EQ(App().dataDir.View(), c.moved ? Data() + "/Orvantek/Tandrix/" : Program() + "/");
        EXPECT_EQ(fs::is_directory(Data() + "/Orvantek/Tandrix"), c.moved);
    }
}

TEST_F(LocateDirectoriesTest, ProgramFileNotFoundLeavesBothEmpty) {
    fs::remove(Program() + "/tandrix");
    LocateDirectories();
    EXPECT_EQ(App().programDir.View(), "");
    EXPECT_EQ(App().dataDir.View(), "");
}

TEST_F(LocateDirectoriesTest, AnApplicationDataFolderTooLongKeepsTheDataBesideTheProgram) {
    WriteBytes(Program() + "/DefSet.txt", "");
    const std::string longData = tmp_.path() + "/" + std::string(250, 'd') + "/" +
                                 std::string(250, 'e') + "/" + std::string(90, 'f');
    setenv("XDG_DATA_HOME", longData.c_str(), 1);
    LocateDirectories();
    EXPECT_EQ(App().dataDir.View(), Program() + "/");
    EXPECT_FALSE(fs::exists(longData));
}

class ProcessArgumentTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetAppState(); }
};

// The command line is rebuilt from argv; each argument must come back whole.
TEST_F(ProcessArgumentTest, ArgumentsComeBackFromTheProcessCommandLine) {
    std::vector<std::string> argv = {"/usr/bin/tandrix", "/i=/home/me/My Files/a.txt", "", "x\ty",
                                     "/s=correct-horse"};
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());

    struct Case {
        int n;
        int status;
        const char* argument;
    };
    const Case cases[] = {
        {0, kArgumentPresent, "/usr/bin/tandrix"},
        {1, kArgumentPresent, "/i=/home/me/My Files/a.txt"},
        {2, kArgumentEmpty, ""},
        {3, kArgumentPresent, "x y"},  // a quoted tab comes back as a blank
        {4, kArgumentPresent, "/s=correct-horse"},
        {5, kArgumentMissing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        PathText out;
        EXPECT_EQ(GetArgument(c.n, out), c.status);
        EXPECT_EQ(out.View(), c.argument);
    }
}

}  // namespace
}  // namespace tandrix
