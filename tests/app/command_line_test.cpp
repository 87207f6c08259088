// The option pass in this process: what each order of options leaves in the state record.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/option_pass.h"
#include "platform/process.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;

// Runs ApplyOptions inside the test process and compares what it leaves in App() with what the
// given order of options calls for. SetUp lays out an input, a key file and an output folder, then
// moves the process into the cwd subfolder. A test hands its arguments to SetCommandLine first,
// because ApplyOptions takes no parameters and finds them in the process. The returned next step
// and status are checked beside the fields of App().
class OptionPassTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::create_directories(Dir());
        fs::create_directories(Path("out"));
        fs::create_directories(Path("cwd"));
        WriteBytes(Input(), std::string(100, 'a'));
        WriteBytes(Key(), std::string(40, 'k'));
        // Named like the key string of the /s=kname row and placed in the current folder, so a
        // pass that took key strings for file names would fail there.
        WriteBytes(Path("cwd/kname"), "x");
        fs::current_path(Path("cwd"));
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
        // The pass runs before any window exists: its prompts are written to stderr.
        platform::headless::SimulateNoDisplay(true);
    }
    void TearDown() override {
        platform::headless::SimulateNoDisplay(false);
        // The current folder belongs to the whole process. TearDown runs before tmp_ is destroyed,
        // so the process has left the temporary folder by then.
        fs::current_path(saved_);
    }

    std::string Path(const std::string& sub) const { return tmp_.path() + "/" + sub; }
    // The blank puts a space inside the /i= argument. The rows add the closing slash themselves
    // where the output folder comes from the input.
    std::string Dir() const { return Path("My Files"); }
    std::string Input() const { return Dir() + "/a.txt"; }
    std::string Key() const { return Path("k.bin"); }

    // Puts a program name in front as argv[0]. It goes in before the pointers are collected, since
    // an insert can move the strings. The pointers lead into this function's own copy of args and
    // end with it.
    static void SetCommandLine(std::vector<std::string> args) {
        args.insert(args.begin(), "tandrix");
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());
    }

    TempFolder tmp_{"core"};
    fs::path saved_;
};

TEST_F(OptionPassTest, StateAfterThePass) {
    using Next = OptionPass::Next;
    constexpr Next window = Next::kOpenWindow;
    constexpr Next batch = Next::kRunBatch;
    constexpr Next refuse = Next::kRefuse;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Next next;
        std::uint32_t keyIsFile;
        std::string keySpec;
        std::string outputDir;
        int status = 0;  // of a refused run
    };
    const std::string i = "/i=" + Input();
    const std::string f = "/f=" + Key();
    const std::string missing = "/f=" + Path("none.bin");
    const std::string out = Path("out");
    // The last usable key option wins: /f= then /s=horse leaves horse with keyIsFile 0. A missing
    // key file empties keySpec and refuses with 2, unless a later /s= supplies a key. An /i= sets
    // the output folder to the input's own, so an /o= before it is lost. An empty /s= still counts
    // as a key and gives a batch run, while the input alone, with the same empty keySpec, opens
    // the window.
    const Case cases[] = {
        {"input and key string", {i, "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"upper-case input option", {"/I=" + Input(), "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"output before input", {"/o=" + out, i, "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"output after input", {i, "/o=" + out, "/s=horse"}, batch, 0, "horse", out},
        {"key string before input", {"/s=horse", i}, batch, 0, "horse", Dir() + "/"},
        {"key string before input naming a file", {"/s=kname", i}, batch, 0, "kname", Dir() + "/"},
        {"empty key string", {i, "/s="}, batch, 0, "", Dir() + "/"},
        {"empty key string before input", {"/s=", i}, batch, 0, "", Dir() + "/"},
        {"key file", {i, f}, batch, 1, Key(), Dir() + "/"},
        {"key file before input", {f, i}, batch, 1, Key(), Dir() + "/"},
        {"string after file", {i, f, "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"file after string", {i, "/s=horse", f}, batch, 1, Key(), Dir() + "/"},
        {"missing file after string", {i, "/s=horse", missing}, refuse, 0, "", Dir() + "/", 2},
        {"missing file after file", {i, f, missing}, refuse, 1, "", Dir() + "/", 2},
        {"missing file alone", {i, missing}, refuse, 0, "", Dir() + "/", 2},
        {"string after a missing file", {i, missing, "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"upper-case key options", {i, "/S=horse", "/F=" + Key()}, window, 0, "", Dir() + "/"},
        {"upper-case output option", {i, "/O=" + out, "/s=horse"}, batch, 0, "horse", Dir() + "/"},
        {"input alone", {i}, window, 0, "", Dir() + "/"},
        {"key string alone", {"/s=horse"}, window, 0, "horse", ""},
        {"empty argument ends the pass", {i, "", "/s=horse"}, window, 0, "", Dir() + "/"},
        {"quotes are characters of the key string",
         {i, "/s=ho\"rse"},
         batch,
         0,
         "ho\"rse",
         Dir() + "/"},
        {"missing input", {"/i=" + Dir() + "/none.txt", "/s=horse"}, refuse, 0, "horse", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // App() outlives a pass, so without this a key or folder from one row could reach the
        // next.
        test::ResetForNextCase();
        SetCommandLine(c.args);
        const OptionPass pass = ApplyOptions();
        EXPECT_EQ(pass.next, c.next);
        EXPECT_EQ(pass.status, c.status);
        EXPECT_EQ(App().containerMode, 0u);
        EXPECT_EQ(App().key.ReadsFile() ? 1u : 0u, c.keyIsFile);
        EXPECT_EQ(App().keySpec.View(), c.keySpec);
        EXPECT_EQ(App().outputDir.View(), c.outputDir);
    }
}

TEST_F(OptionPassTest, AContainerInputStillRunsInXorMode) {
    // A container loads as one (the mode switches to Classic), yet the job runs in XOR mode.
    const std::string container = Dir() + "/b.tdx";
    // Both replacements keep the length, so the header stays 336 bytes: the mark at 0, the name at
    // 8, zeros after it.
    std::string header(336, '\0');
    header.replace(0, 8, "TNDX1300");
    header.replace(8, 5, "b.txt");
    WriteBytes(container, header + "data");
    SetCommandLine({"/i=" + container, "/s=horse"});
    EXPECT_EQ(ApplyOptions().next, OptionPass::Next::kRunBatch);
    EXPECT_EQ(App().encrypting, 0u);
    EXPECT_EQ(App().containerMode, 0u);
}

}  // namespace
}  // namespace tandrix
