// Faults as a user meets them, not simulated: an output folder the user may not write to, a
// disk that fills up, files that another process holds, a key file that disappears after it
// was chosen, and containers cut short at every length. Tests that need root to arrange the
// fault (a user without rights, a small file system of its own) skip when they cannot.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/job.h"
#include "keys/key_file.h"
#include "robustness_fixture.h"
#include "ui/app_state.h"
#include "ui/input_presenter.h"
#include "ui/key_file_presenter.h"

namespace tandrix::robustness {
namespace {

constexpr uid_t kNobody = 65534;

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string err;
};

class RealFaultTest : public RobustnessTest {
  public:
    void SetUp() override {
        RobustnessTest::SetUp();
        // Readable by a user without rights, as a user's own files would be.
        ::chmod(dir_.c_str(), 0755);
    }
    void TearDown() override {
        for (const std::string& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
        ReleaseHolders();
        RobustnessTest::TearDown();
    }

    void ReleaseHolders() {
        for (const pid_t holder : holders_) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
        holders_.clear();
    }

    static std::string RandomBytes(std::size_t size, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }

    // The program as a batch run, as the user uid when one is given; without a display, so
    // no window can open. Its stderr goes to a file, read once it has ended.
    ProgramRun RunProgram(const std::vector<std::string>& args, std::optional<uid_t> uid = {}) {
        const std::string errPath = Path("program.err");
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int none = ::open("/dev/null", O_RDWR);
            ::dup2(none, 0);
            ::dup2(none, 1);
            ::dup2(err, 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            ::setenv("HOME", dir_.c_str(), 1);
            if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
                ::_exit(126);
            std::vector<char*> argv{const_cast<char*>(TANDRIX_EXE)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TANDRIX_EXE, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ProgramRun run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = ReadBytes(errPath);
        std::filesystem::remove(errPath);
        return run;
    }

    // Another process takes the lock that a file open without sharing takes, and holds it
    // until the test ends.
    void HoldInAnotherProcess(const std::string& path) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const char answer = locked ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = '0';
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        holders_.push_back(child);
        ASSERT_EQ(answer, '1') << "the other process could not lock " << path;
    }

    // A file system of size bytes of its own at path; false when it cannot be mounted here.
    bool MountSmallDisk(const std::string& path, const char* size) {
        std::filesystem::create_directories(path);
        const std::string options = std::string("size=") + size + ",mode=0777";
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return false;
        mounts_.push_back(path);
        return true;
    }

    std::vector<std::string> mounts_;
    std::vector<pid_t> holders_;
};

TEST_F(RealFaultTest, AnOutputFolderWithoutWritePermission) {
    WriteBytes(Path("a.bin"), RandomBytes(5000, 1));
    WriteBytes(Path("out/XOR a.bin"), "an older output");
    ::chmod(Path("a.bin").c_str(), 0644);
    ::chmod(Path("out/XOR a.bin").c_str(), 0644);
    ::chmod(Path("out").c_str(), 0555);
    const Snapshot before = Take(Path("out"));
    // Root may write anywhere: the program runs as a user without rights instead.
    std::optional<uid_t> uid;
    if (::geteuid() == 0)
        uid = kNobody;
    const ProgramRun run =
        RunProgram({"/i=" + Path("a.bin"), "/o=" + Path("out"), "/s=secret"}, uid);
    if (run.status == 126 || run.status == 127)
        GTEST_SKIP() << "the program cannot be started as a user without rights here";
    EXPECT_EQ(run.status, kJobOutputFailed) << run.err;
    EXPECT_EQ(run.err, "File Write Error with \"XOR a.bin\"\n");
    EXPECT_TRUE(Take(Path("out")) == before) << Differences(before, Take(Path("out")));
}

TEST_F(RealFaultTest, ADiskThatFillsUp) {
    if (!MountSmallDisk(Path("disk"), "1m"))
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const std::string data = RandomBytes(3 * 1024 * 1024, 2);
    WriteBytes(Path("a.bin"), data);
    WriteBytes(Path("disk/XOR a.bin"), "an older output");
    const Snapshot before = Take(Path("disk"));

    const ProgramRun run = RunProgram({"/i=" + Path("a.bin"), "/o=" + Path("disk"), "/s=secret"});
    EXPECT_EQ(run.status, kJobOutputFailed) << run.err;
    EXPECT_EQ(run.err, "File Write Error with \"XOR a.bin\"\n");
    EXPECT_TRUE(Take(Path("disk")) == before) << Differences(before, Take(Path("disk")));

    // Decrypting a container onto the full disk, in the program's own process.
    test::ResetForNextCase();
    App().inputPath = Path("a.bin");
    App().outputDir = dir_;
    App().containerMode = 1;
    App().keySpec = "secret";
    RunJob(App(), App());
    ASSERT_EQ(App().jobResult.load(), kJobOk);
    WriteBytes(Path("disk/a.bin"), "an older version");
    const Snapshot withOlder = Take(Path("disk"));
    test::ResetForNextCase();
    LoadInput(Path("a.tdx").c_str(), nullptr);
    ASSERT_EQ(App().inputLoaded, 1u);
    App().outputDir = Path("disk");
    UseKeySource(App(), App(), KeySource::String("secret"));
    RunJob(App(), App());
    EXPECT_EQ(App().jobResult.load(), kJobOutputFailed);
    EXPECT_TRUE(Take(Path("disk")) == withOlder) << Differences(withOlder, Take(Path("disk")));
}

TEST_F(RealFaultTest, AnInputOrKeyFileThatAnotherProcessHolds) {
    WriteBytes(Path("a.bin"), RandomBytes(4000, 3));
    WriteBytes(Path("key.bin"), RandomBytes(4000, 4));
    const Snapshot before = Take();

    // Held before the program starts: the input is not taken and no job runs.
    HoldInAnotherProcess(Path("a.bin"));
    const ProgramRun run = RunProgram({"/i=" + Path("a.bin"), "/s=secret"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.find("File Read Error with \"" + Path("a.bin") + "\"\n"), 0u) << run.err;
    EXPECT_TRUE(Take() == before) << Differences(before, Take());
    ReleaseHolders();

    // Taken by another process after it was chosen, while the job is about to start.
    struct Case {
        const char* name;
        const char* held;
        std::int32_t result;
    };
    const Case cases[] = {
        {"input", "a.bin", kJobInputUnreadable},
        {"key file", "key.bin", kJobNoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().keySource = kKeySourceFile;
        LoadKeyFile(Path("key.bin").c_str(), nullptr);
        App().key = KeySource::File(App().keySpec.View());
        LoadInput(Path("a.bin").c_str(), nullptr);
        ASSERT_EQ(App().inputLoaded, 1u);
        ASSERT_EQ(App().keyReady, 1u);
        const Snapshot chosen = Take();
        HoldInAnotherProcess(Path(c.held));
        RunJob(App(), App());
        EXPECT_EQ(App().jobResult.load(), c.result);
        EXPECT_TRUE(Take() == chosen) << Differences(chosen, Take());
        ReleaseHolders();
    }
}

TEST_F(RealFaultTest, AKeyFileDeletedOrReplacedAfterItWasChosen) {
    struct Case {
        const char* name;
        void (*change)(const std::string& key);
        std::int32_t result;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& key) { std::filesystem::remove(key); }, kJobNoKey},
        {"replaced by a folder",
         [](const std::string& key) {
             std::filesystem::remove(key);
             std::filesystem::create_directory(key);
         },
         kJobNoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restore({});
        WriteBytes(Path("a.bin"), RandomBytes(3000, 5));
        WriteBytes(Path("XOR a.bin"), "an older output");
        WriteBytes(Path("key.bin"), RandomBytes(3000, 6));
        test::ResetForNextCase();
        App().keySource = kKeySourceFile;
        LoadKeyFile(Path("key.bin").c_str(), nullptr);
        App().key = KeySource::File(App().keySpec.View());
        LoadInput(Path("a.bin").c_str(), nullptr);
        ASSERT_EQ(App().keyReady, 1u);
        c.change(Path("key.bin"));
        const Snapshot chosen = Take();
        RunJob(App(), App());
        EXPECT_EQ(App().jobResult.load(), c.result);
        EXPECT_TRUE(Take() == chosen) << Differences(chosen, Take());
    }
}

// A container cut short at every length up to one byte past its header: shorter than the
// magic is another format, shorter than the header is refused as damaged, and from the
// header's length on it decrypts to what its data part holds. A job never writes more.
TEST_F(RealFaultTest, ContainersTruncatedAtEveryLength) {
    constexpr char kVersion[] =
        "Tandrix file version error. You need to use the same version of Tandrix that encrypted "
        "the file.\n";
    constexpr char kTooShort[] =
        "Tandrix file error. The file is shorter than its header, so it is damaged or "
        "incomplete.\n";
    struct Layout {
        const char* name;
        bool description;
        bool keyName;
    };
    const Layout layouts[] = {
        {"neither", false, false}, {"description", true, false}, {"both", true, true}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Restore({});
        WriteBytes(Path("report.doc"), RandomBytes(50, 7));
        WriteBytes(Path("key.bin"), RandomBytes(64, 8));
        test::ResetForNextCase();
        App().inputPath = Path("report.doc");
        App().outputDir = dir_;
        App().containerMode = 1;
        App().key = KeySource::File(Path("key.bin"));
        PrepareKeyFile(App(), Path("key.bin").c_str(), KeyUseOf(App()));
        App().useDescription = layout.description ? 1 : 0;
        App().description = "figures";
        App().saveKeyName = layout.keyName ? 1 : 0;
        RunJob(App(), App());
        ASSERT_EQ(App().jobResult.load(), kJobOk);
        const std::string whole = ReadBytes(Path("report.tdx"));
        const std::size_t header =
            kContainerHeaderBase + (layout.description ? 300 : 0) + (layout.keyName ? 300 : 0);
        ASSERT_EQ(whole.size(), header + 50);
        std::filesystem::create_directory(Path("cut"));

        for (std::size_t length = 0; length <= header + 1; ++length) {
            SCOPED_TRACE(length);
            std::filesystem::remove_all(Path("cut"));
            WriteBytes(Path("cut/c.tdx"), whole.substr(0, length));
            test::ResetForNextCase();
            ::testing::internal::CaptureStderr();
            LoadInput(Path("cut/c.tdx").c_str(), nullptr);
            const std::string err = ::testing::internal::GetCapturedStderr();
            if (length < header) {
                EXPECT_EQ(err, length < kContainerMagicLength ? kVersion : kTooShort);
                EXPECT_EQ(App().inputLoaded, 0u);
                continue;
            }
            ASSERT_EQ(App().inputLoaded, 1u) << err;
            EXPECT_EQ(App().headerLength, header);
            App().key = KeySource::File(Path("key.bin"));
            PrepareKeyFile(App(), Path("key.bin").c_str(), KeyUseOf(App()));
            RunJob(App(), App());
            EXPECT_EQ(App().jobResult.load(), kJobOk);
            const Snapshot cut = Take(Path("cut"));
            ASSERT_EQ(cut.size(), 2u);
            EXPECT_EQ(cut.at("report.doc").size(), length - header);
            if (length > header) {
                EXPECT_EQ(cut.at("report.doc"), ReadBytes(Path("report.doc")).substr(0, 1));
            }
        }
    }
}

}  // namespace
}  // namespace tandrix::robustness
