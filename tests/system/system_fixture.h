// A fixture for the system tests: fresh application state and registry, and a temporary
// folder of the test's own holding the home folder and the XDG base directories.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/registry.h"

extern char** environ;

namespace tandrix::testing {

class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAppState();
        platform::ResetRegistry();
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                              "/tandrix-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        home_ = dir_ + "/home";
        dataHome_ = dir_ + "/data";
        configHome_ = dir_ + "/config";
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
        // The helper programs answer the same way on every desktop.
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
        unsetenv("KDE_FULL_SESSION");
        unsetenv("GNOME_DESKTOP_SESSION_ID");
    }
    void TearDown() override {
        platform::ResetRegistry();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }

    // Runs a program without a shell; answers its exit status (-1 when it could not start)
    // and its standard output with the trailing line break removed.
    static int Run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
        close(pipeEnds[0]);
        if (spawned != 0)
            return -1;
        int status = 0;
        waitpid(child, &status, 0);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (output != nullptr)
            *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    std::string home_;
    std::string dataHome_;
    std::string configHome_;
};

}  // namespace tandrix::testing
