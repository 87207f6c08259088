/*
 * Checks, inside the test process, where the program keeps its data and how it hands back its
 * arguments. For the directories, a fixture builds a program folder under a temporary one and
 * steers LocateDirectories through the module name, XDG_DATA_HOME and the drive list. For the
 * arguments, a test passes its own argv to InitialiseProcess, which has to happen before
 * GetArgument is asked for them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/directories.h"
#include "platform/process.h"
#include "platform/testing/hooks.h"
#include "support/files.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;

// The program as if installed in a folder of the test's own: the platform answers a copy
// there as the running program's file.
class LocateDirectoriesTest : public test::ProcessStateTest {
  protected:
    // An empty file is enough as the program, since nothing here runs it. The drive list makes the
    // whole tree one fixed disk until a case sets another.
    void SetUp() override {
        fs::create_directories(Program());
        WriteBytes(Program() + "/tandrix", "");
        platform::SetModuleFileNameForTesting((Program() + "/tandrix").c_str());
        setenv("XDG_DATA_HOME", Data().c_str(), 1);
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }

    std::string Program() const { return tmp_.path() + "/prog"; }
    std::string Data() const { return tmp_.path() + "/data"; }

    TempFolder tmp_{"core"};
};

TEST_F(LocateDirectoriesTest, DataDirectoryByDriveAndMarker) {
    struct Case {
        const char* what;
        std::string drives;
        bool marker;
        bool dataFolderExists;
        bool moved;
    };
    // E lies inside C's root, so a path in the program folder matches both entries. The cases
    // expect the nearer one, E, to decide the kind of drive.
    const std::string removable = "E=" + Program() + ":removable;C=/:fixed";
    // The data moves when the marker is present and the drive is not removable; an optical drive
    // counts like a fixed one. With a fresh account even the parent data folder has to be created.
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
        test::ResetForNextCase();
        // Folders left by a moved case would make the directory check fail in a later case that
        // must not move.
        fs::remove_all(Data());
        if (c.dataFolderExists)
            fs::create_directories(Data());
        fs::remove(Program() + "/DefSet.txt");
        if (c.marker)
            WriteBytes(Program() + "/DefSet.txt", "");
        setenv("TANDRIX_DRIVES", c.drives.c_str(), 1);
        ProgramDirectories where;
        LocateDirectories(where);
        EXPECT_EQ(where.programDir.View(), Program() + "/");
        // Both directories end in a slash, so a file name can be appended directly.
        EXPECT_EQ(where.dataDir.View(), c.moved ? Data() + "/Orvantek/Tandrix/" : Program() + "/");
        EXPECT_EQ(fs::is_directory(Data() + "/Orvantek/Tandrix"), c.moved);
    }
}

TEST_F(LocateDirectoriesTest, ProgramFileNotToldLeavesBothEmpty) {
    // Without the program's own path there is nothing to derive either directory from.
    platform::SetModuleFileNameForTesting("");
    ProgramDirectories where;
    LocateDirectories(where);
    EXPECT_EQ(where.programDir.View(), "");
    EXPECT_EQ(where.dataDir.View(), "");
}

TEST_F(LocateDirectoriesTest, AnApplicationDataFolderTooLongKeepsTheDataBesideTheProgram) {
    WriteBytes(Program() + "/DefSet.txt", "");
    // Three slashes and 590 letters make 593 characters, and "/Orvantek/Tandrix/" adds 18: 611
    // before the temporary path counts, past the 599 a PathText holds. Each name stays below the
    // 255 bytes Linux allows, so the total length is what is tested.
    const std::string longData = tmp_.path() + "/" + std::string(250, 'd') + "/" +
                                 std::string(250, 'e') + "/" + std::string(90, 'f');
    setenv("XDG_DATA_HOME", longData.c_str(), 1);
    ProgramDirectories where;
    LocateDirectories(where);
    EXPECT_EQ(where.dataDir.View(), Program() + "/");
    // The fallback must not leave a partly created folder behind.
    EXPECT_FALSE(fs::exists(longData));
}

class ProcessArgumentTest : public test::ProcessStateTest {
  protected:
};

// Each argv element is one argument, given back exactly as it was passed, whatever it holds:
// Linux file names may hold quotes, tabs, blanks and any byte.
TEST_F(ProcessArgumentTest, EachArgvElementComesBackUnchanged) {
    // Unlike a line split by GetArgumentOf, odd quotes are no error here, byte FE does not become
    // a blank, and the "/i=X" inside a quoted element stays part of it.
    std::vector<std::string> argv = {"/usr/bin/tandrix",
                                     "/i=/home/me/My Files/a.txt",
                                     "",
                                     "x\ty",
                                     "one\"quote",
                                     "\"two quotes\"",
                                     "odd\"count\"of\"",
                                     "A\" /i=X /o=Y /s=k \"B",
                                     "byte\xFE"
                                     "254",
                                     "  blanks  ",
                                     "/s=correct-horse"};
    // The pointers lead into argv's own strings, so argv must not change from here on.
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());

    for (std::size_t n = 0; n < argv.size(); ++n) {
        SCOPED_TRACE(n);
        PathText out;
        // Old text shows up if a call fails to overwrite it, as with the empty element.
        out = "earlier";
        EXPECT_EQ(GetArgument(static_cast<int>(n), out),
                  argv[n].empty() ? kArgumentEmpty : kArgumentPresent);
        EXPECT_EQ(out.View(), argv[n]);
    }
    PathText out;
    out = "earlier";
    // One past the last index is missing, which differs from an element that is present but empty.
    EXPECT_EQ(GetArgument(static_cast<int>(argv.size()), out), kArgumentMissing);
    EXPECT_EQ(out.View(), "");
    EXPECT_EQ(GetArgument(-1, out), kArgumentMissing);
}

}  // namespace
}  // namespace tandrix
