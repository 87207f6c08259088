// A fixture for the system tests: fresh application state and registry, and a temporary
// folder of the test's own holding the home folder and the XDG base directories.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/files.h"
#include "support/program_runner.h"
#include "support/user_environment.h"
#include "ui/app_state.h"

namespace tandrix::test {

class SystemTest : public test::TempFolderTest {
  protected:
    SystemTest() : TempFolderTest("system") {}
    void SetUp() override {
        // The helper programs answer the same way on every desktop.
        const test::UserFolders folders = test::UseUserEnvironment(dir_);
        home_ = folders.home;
        dataHome_ = folders.dataHome;
        configHome_ = folders.configHome;
    }

    // Runs a program without a shell; answers its exit status (-1 when it could not start)
    // and its standard output with the trailing line break removed.
    static int Run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        test::ProgramRun run;
        try {
            run = test::RunProgram(arguments.at(0), {arguments.begin() + 1, arguments.end()});
        } catch (const std::runtime_error&) {
            return -1;
        }
        while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
        if (output != nullptr)
            *output = run.out;
        return run.status;
    }

    std::string home_;
    std::string dataHome_;
    std::string configHome_;
};

}  // namespace tandrix::test
