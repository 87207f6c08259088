// Where the program keeps its data, seen from outside: a copy of the built program in a
// folder of its own, with or without the marker file beside it, on a fixed or removable drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/program_runner.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TempFolder;
using test::WriteBytes;

class LocateDirectoriesProgramTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        fs::create_directories(Program());
        fs::create_directories(Data());
        // A copy, not a link: the program is looked for beside the file that really runs.
        fs::copy_file(TANDRIX_EXE, Program() + "/tandrix");
    }
    std::string Program() const { return tmp_.path() + "/prog"; }
    std::string Data() const { return tmp_.path() + "/data"; }

    void RunCopy(const std::string& drives) const {
        // No command line: no batch run, so only the start-up steps before the window run.
        RunProgram(Program() + "/tandrix", {},
                   {{"XDG_DATA_HOME", Data()}, {"HOME", tmp_.path()}, {"TANDRIX_DRIVES", drives}},
                   tmp_.path());
    }

    TempFolder tmp_{"core"};
};

TEST_F(LocateDirectoriesProgramTest, TheMarkerMovesTheDataOnlyOffARemovableDrive) {
    struct Case {
        const char* what;
        std::string drives;
        bool marker;
        bool moved;
    };
    const std::string removable = "E=" + Program() + ":removable;C=/:fixed";
    const std::string optical = "F=" + Program() + ":cdrom;C=/:fixed";
    const Case cases[] = {
        {"removable drive with the marker", removable, true, false},
        {"removable drive without the marker", removable, false, false},
        {"fixed disk without the marker", "C=/:fixed", false, false},
        {"fixed disk with the marker", "C=/:fixed", true, true},
        {"optical drive with the marker", optical, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Data() + "/Orvantek");
        fs::remove(Program() + "/DefSet.txt");
        if (c.marker)
            WriteBytes(Program() + "/DefSet.txt", "");
        RunCopy(c.drives);
        EXPECT_EQ(fs::is_directory(Data() + "/Orvantek/Tandrix"), c.moved);
        EXPECT_EQ(fs::exists(Data() + "/Orvantek"), c.moved);
    }
}

TEST_F(LocateDirectoriesProgramTest, FoldersThatExistAlreadyAreNoError) {
    WriteBytes(Program() + "/DefSet.txt", "ignored content");
    fs::create_directories(Data() + "/Orvantek/Tandrix");
    WriteBytes(Data() + "/Orvantek/Tandrix/kept.txt", "kept");
    RunCopy("C=/:fixed");
    EXPECT_EQ(test::ReadBytes(Data() + "/Orvantek/Tandrix/kept.txt"), "kept");
}

}  // namespace
}  // namespace tandrix
