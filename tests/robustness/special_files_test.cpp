// Paths from outside input that name something other than a file: a named pipe as a key ring
// on a removable drive, as the key path stored in a container, as an input or a key file. A
// pipe without a writer would block an open for reading forever, so each is taken as a file
// that cannot be opened, at once. (A regression shows as this test's time-out.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "keys/key_analyser.h"
#include "keys/key_ring.h"
#include "robustness_fixture.h"
#include "ui/app_state.h"
#include "ui/input_presenter.h"
#include "ui/key_file_presenter.h"
#include "ui/key_ring_presenter.h"

namespace tandrix::robustness {
namespace {

class SpecialFilesTest : public RobustnessTest {};

std::string Field(const std::string& text) {
    std::string field = text;
    field.resize(300, '\0');
    return field;
}

TEST_F(SpecialFilesTest, NamedPipesCountAsFilesThatCannotBeOpened) {
    const std::string pipe = Path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    std::filesystem::create_directories(Path("stick"));
    ASSERT_EQ(::mkfifo(Path("stick/KeyRing.txt").c_str(), 0666), 0);
    ::setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + Path("stick") + ":removable").c_str(), 1);
    WriteBytes(Path("key.bin"), Pattern(100, 1));

    // A key ring that is a pipe: the drive carries no ring.
    EXPECT_EQ(FindKeyRingDrives(), "");
    EXPECT_EQ(ReadKeyRingOfDrive("E", nullptr), 0);

    // A container whose stored key path names the pipe: loaded, without a key.
    std::string container = "TNDX1300" + Field("report.doc") + '\0' + '\1' + Field(pipe);
    container += std::string(26, '\0') + "data";
    WriteBytes(Path("c.tdx"), container);
    ::testing::internal::CaptureStderr();
    LoadInput(Path("c.tdx").c_str(), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(App().inputLoaded, 1u);
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_TRUE(App().keySpec.Empty());

    // The pipe as the input and as the key file.
    test::ResetForNextCase();
    ::testing::internal::CaptureStderr();
    LoadInput(pipe.c_str(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "File Read Error with \"" + pipe + "\"\n");
    EXPECT_EQ(App().inputLoaded, 0u);
    LoadKeyFile(Path("key.bin").c_str(), nullptr);
    ASSERT_EQ(App().keyReady, 1u);
    LoadKeyFile(pipe.c_str(), nullptr);
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_FALSE(AssessKeyFile(pipe.c_str(), App().dataLength).rated);
}

}  // namespace
}  // namespace tandrix::robustness
