// The program on a Wayland desktop of the test's own, in the X-server tests' spirit: weston
// with its headless backend on a socket of the test's, no X server at all. The client's own
// protocol log (WAYLAND_DEBUG=client) shows what the compositor learns: the windows are
// native toplevels named by the program's desktop entry, each of a fixed size (so none can
// be maximised), and a prompt is a child of the main window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_runner.h"
#include "support/user_environment.h"
#include "support/x_session.h"

namespace tandrix::test {
namespace {

class WaylandXServerTest : public TempFolderTest {
  protected:
    WaylandXServerTest() : TempFolderTest("wayland") {}

    void SetUp() override {
        if (!InPath("weston")) {
            // CI installs it through scripts/install-deps.sh.
            if (std::getenv("CI") != nullptr)
                FAIL() << "weston is missing for the Wayland test";
            GTEST_SKIP() << "weston is missing (scripts/install-deps.sh installs it)";
        }
        runtime_ = Path("run");
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        socket_ = "tandrix-wayland-" + std::to_string(getpid());
        BackgroundOptions options;
        options.outputFile = Path("weston.log");
        compositor_ = StartBackground(
            "weston", {"--backend=headless-backend.so", "--socket=" + socket_, "--idle-time=0"},
            {{"XDG_RUNTIME_DIR", runtime_}}, options);
        const std::string socket = runtime_ + "/" + socket_;
        WaitUntil(
            [&] {
                struct stat info;
                if (!compositor_.Running())
                    throw std::runtime_error("weston ended: " + compositor_.Output());
                return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
            },
            "weston's socket " + socket);
    }

    // The program on the compositor, its protocol log in its output.
    BackgroundProgram StartTandrix(const std::vector<std::string>& args) {
        std::vector<EnvChange> env = UserEnvironmentIn(Path("user"));
        env.emplace_back("XDG_RUNTIME_DIR", runtime_);
        env.emplace_back("WAYLAND_DISPLAY", socket_);
        env.emplace_back("QT_QPA_PLATFORM", "wayland");
        env.emplace_back("WAYLAND_DEBUG", "client");
        env.emplace_back("TANDRIX_DRIVES", "C=/:fixed");
        BackgroundOptions options;
        options.outputFile = Path("tandrix.log");
        return StartBackground(TANDRIX_EXE, args, env, options);
    }

    std::string runtime_;
    std::string socket_;
    BackgroundProgram compositor_;
};

// The requests one toplevel made, by its object number.
struct Toplevel {
    std::string appId;
    std::string parent;  // the parent's object number, or empty
    std::string minSize;
    std::string maxSize;
};

std::map<std::string, Toplevel> Toplevels(const std::string& log) {
    std::map<std::string, Toplevel> toplevels;
    static const std::regex request(
        R"(-> xdg_toplevel@(\d+)\.(set_app_id|set_parent|set_min_size|set_max_size)\(([^)]*)\))");
    for (std::sregex_iterator it(log.begin(), log.end(), request), end; it != end; ++it) {
        Toplevel& t = toplevels[(*it)[1]];
        const std::string what = (*it)[2];
        const std::string value = (*it)[3];
        if (what == "set_app_id")
            t.appId = value;
        if (what == "set_parent")
            t.parent = value;
        if (what == "set_min_size")
            t.minSize = value;
        if (what == "set_max_size")
            t.maxSize = value;
    }
    return toplevels;
}

TEST_F(WaylandXServerTest, WindowsAreNativeNamedAndFixedAndAPromptIsTheMainWindowsChild) {
    // An empty input: its notice is a prompt owned by the main window.
    const std::string input = WriteInFolder("empty.txt", "");
    BackgroundProgram tandrix = StartTandrix({input});
    std::map<std::string, Toplevel> toplevels;
    WaitUntil(
        [&] {
            if (!tandrix.Running())
                throw std::runtime_error("tandrix ended: " + tandrix.Output());
            toplevels = Toplevels(tandrix.Output());
            for (const auto& [id, t] : toplevels) {
                if (!t.parent.empty() && !t.appId.empty())
                    return true;
            }
            return false;
        },
        "a prompt with a parent on the compositor");
    // One main window; every other toplevel is a prompt of it (one shown anew, when the
    // main window was activated after it, is a new toplevel).
    std::vector<std::string> mains;
    std::vector<std::string> prompts;
    for (const auto& [id, t] : toplevels) (t.parent.empty() ? mains : prompts).push_back(id);
    ASSERT_EQ(mains.size(), 1u) << tandrix.Output();
    ASSERT_FALSE(prompts.empty());
    for (const std::string& prompt : prompts)
        EXPECT_EQ(toplevels[prompt].parent, "xdg_toplevel@" + mains.front());
    for (const auto& [id, t] : toplevels) {
        SCOPED_TRACE(id);
        EXPECT_EQ(t.appId, "\"org.tandrix.Tandrix\"");
        // A fixed size: the compositor offers neither maximise nor a resize.
        EXPECT_FALSE(t.minSize.empty());
        EXPECT_EQ(t.minSize, t.maxSize);
    }
    // Natively: the program never looked for an X server.
    EXPECT_EQ(tandrix.Output().find("xcb"), std::string::npos);
    tandrix.Stop();
}

}  // namespace
}  // namespace tandrix::test
