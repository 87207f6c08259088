// The command-line program and the window write the same files: each seals or combines the
// same input with the same key, the results are compared byte for byte (a container's three
// times, which come from the new file itself, masked), and each opens what the other made.
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "engine/container.h"
#include "platform/files.h"
#include "support/program_runner.h"
#include "ui/main_window_fixture.h"

namespace tandrix::test {
namespace {

using test::Varied;

enum class Source { kFile, kString, kRing };

struct RoundTripCase {
    const char* name;
    Source source;
    bool classic;
    bool description;
    bool storeKeyName;
};

const std::string kKeyString = "horse battery staple";

ContainerHeader HeaderOf(const std::string& path) {
    ContainerHeader header;
    const platform::HANDLE file =
        platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    EXPECT_NE(file, platform::INVALID_HANDLE_VALUE) << path;
    EXPECT_EQ(ReadContainerHeader(platform::FileOfHandle(file), header), HeaderRead::kOk) << path;
    platform::CloseHandle(file);
    return header;
}

// The container with its creation, last-access and last-write times zeroed.
std::string MaskedContainer(const std::string& path) {
    std::string bytes = test::ReadBytes(path);
    const ContainerHeader header = HeaderOf(path);
    constexpr std::size_t kTimes = 24;
    const std::size_t times = header.length - 2 - kTimes;
    if (bytes.size() >= header.length)
        bytes.replace(times, kTimes, kTimes, '\0');
    return bytes;
}

platform::FILETIME WrittenTime(const std::string& path) {
    platform::FILETIME created{}, accessed{}, written{};
    const platform::HANDLE file =
        platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    EXPECT_NE(file, platform::INVALID_HANDLE_VALUE) << path;
    platform::GetFileTime(file, &created, &accessed, &written);
    platform::CloseHandle(file);
    return written;
}

class CliWindowRoundTripTest : public MainWindowTest {
  public:
    void CloseWindow() {
        CloseForNextCase();
        for (const char* sub : {"docs", "cli", "cli-back", "win-back", "stick"})
            std::filesystem::remove_all(Path(sub));
    }

    // The window's key for the case, once an input is loaded.
    void ChooseWindowKey(const RoundTripCase& c, bool sealing) {
        if (c.source == Source::kFile) {
            Drop(Path("keys/k.bin"));
            if (sealing && c.classic && !c.storeKeyName) {
                ASSERT_TRUE(hl::Click(window_, SaveKeyNameCheck));
            }
        } else if (c.source == Source::kString) {
            ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
            hl::ClearText(window_, KeyStringEdit);
            ASSERT_TRUE(hl::Type(window_, KeyStringEdit, kKeyString));
        }
    }

    // The window seals or combines input as a user does.
    void WindowJob(const RoundTripCase& c, const std::string& input) {
        Open();
        if (c.source == Source::kRing) {
            ASSERT_EQ(App().keySource, kKeySourceDrive);
        }
        Drop(input);
        if (c.classic) {
            ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
        }
        ChooseWindowKey(c, true);
        if (c.description) {
            ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
            ASSERT_TRUE(hl::Type(window_, DescriptionEdit, "Q3 figures"));
        }
        Go();
    }

    // The window's program combining input in XOR mode with the key string, as a batch run.
    static test::ProgramRun BatchXor(const std::string& input, const std::string& folder) {
        return test::RunProgram(TANDRIX_EXE, {"/i=" + input, "/o=" + folder, "/s=" + kKeyString});
    }

    test::ProgramRun Cli(const RoundTripCase& c, std::vector<std::string> args) const {
        if (c.source == Source::kFile) {
            args.insert(args.end(), {"--key-file", Path("keys/k.bin")});
        } else if (c.source == Source::kString) {
            args.push_back("--key-string-stdin");
        } else {
            args.insert(args.end(), {"--ring", "E:Office key"});
        }
        return test::RunProgramWithInput(TANDRIX_CLI_EXE, args, kKeyString + "\n");
    }
};

TEST_F(CliWindowRoundTripTest, BothWriteTheSameFilesAndOpenEachOthers) {
    const std::vector<RoundTripCase> cases = {
        {"container, key file, description and key name", Source::kFile, true, true, true},
        {"container, key file", Source::kFile, true, false, false},
        {"container, key string, description", Source::kString, true, true, false},
        {"container, key ring", Source::kRing, true, false, false},
        {"XOR, key file", Source::kFile, false, false, false},
        {"XOR, key string", Source::kString, false, false, false},
        {"XOR, key ring", Source::kRing, false, false, false},
    };
    const std::string original = Varied(70'000, 1);
    WriteBytes("keys/k.bin", Varied(100'000, 2));
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = WriteBytes("docs/report.doc", original);
        setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + Path("stick") + ":removable").c_str(), 1);
        std::filesystem::create_directories(Path("stick"));
        if (c.source == Source::kRing) {
            WriteBytes("stick/KeyRing.txt", "Office key\r\nkeys/office.bin\r\n");
            WriteBytes("stick/keys/office.bin", Varied(90'000, 3));
        }
        const std::string outputName = c.classic ? "report.tdx" : "XOR report.doc";
        const std::string restoredName = c.classic ? "report.doc" : "XOR XOR report.doc";

        // The window's file. The window offers a key string in Classic mode only; in XOR mode
        // its program takes one through the batch run.
        const bool batch = !c.classic && c.source == Source::kString;
        if (batch) {
            ASSERT_EQ(BatchXor(input, Path("docs")).status, 0);
        } else {
            WindowJob(c, input);
        }
        const std::string windowOutput = Path("docs/" + outputName);
        ASSERT_TRUE(Exists(windowOutput));

        // The command line's file, from the same input and key.
        std::vector<std::string> args = {c.classic ? "seal" : "xor", input, "-o", Path("cli")};
        if (c.description)
            args.insert(args.end(), {"--description", "Q3 figures"});
        if (c.storeKeyName)
            args.push_back("--store-key-name");
        const test::ProgramRun sealed = Cli(c, args);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        const std::string cliOutput = Path("cli/" + outputName);
        if (c.classic) {
            EXPECT_EQ(MaskedContainer(cliOutput), MaskedContainer(windowOutput));
        } else {
            EXPECT_EQ(ReadBytes(cliOutput), ReadBytes(windowOutput));
        }

        // The command line opens the window's file: name, bytes and times come back.
        const test::ProgramRun opened =
            Cli(c, {c.classic ? "open" : "xor", windowOutput, "-o", Path("cli-back")});
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(ReadBytes(Path("cli-back/" + restoredName)), original);
        if (c.classic) {
            const platform::FILETIME stored = HeaderOf(windowOutput).writtenTime;
            const platform::FILETIME restored = WrittenTime(Path("cli-back/" + restoredName));
            EXPECT_EQ(restored.dwLowDateTime, stored.dwLowDateTime);
            EXPECT_EQ(restored.dwHighDateTime, stored.dwHighDateTime);
        }

        // The window opens the command line's file.
        if (batch) {
            ASSERT_EQ(BatchXor(cliOutput, Path("win-back")).status, 0);
        } else {
            Drop(cliOutput);
            if (c.storeKeyName) {
                // The key file lies outside the container's folder: the window asks first, and
                // the user chooses the key as before.
                EXPECT_EQ(AnswerPrompt(2),
                          "This file names its key file \"" +
                              std::filesystem::canonical(Path("keys/k.bin")).string() +
                              "\", outside its folder. Use it as the key?");
            }
            ChooseWindowKey(c, false);
            hl::ClearText(window_, OutputDirEdit);
            ASSERT_TRUE(hl::Type(window_, OutputDirEdit, Path("win-back")));
            Go();
        }
        EXPECT_EQ(ReadBytes(Path("win-back/" + restoredName)), original);
        CloseWindow();
    }
}

}  // namespace
}  // namespace tandrix::test
