// One base for the test fixtures: each test starts from the in-process state a fresh program
// has, and the environment it changed is put back when it ends. ctest runs each test in a
// process of its own; this makes a direct run of a test binary, one test after another in
// one process, behave the same.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tandrix::test {

// Puts back what a test can change in the process, as a fresh program has it: the
// application state, the in-memory registry, the fault switch and the other test hooks, and
// the headless driver's queued answers and records (file dialogs seen, what the shell was
// asked to open, the display). The environment is left as it is.
void ResetProcessState();

// What one case of a table changes: a fresh application state and the fault switch off.
// What the fixture set up for every case (the environment, the registry, the display) stays.
void ResetForNextCase();

// A fixture whose test starts from ResetProcessState() and whose changes to the environment
// (HOME, the XDG variables, TANDRIX_DRIVES...) are undone when the test ends. It works in its
// constructor and destructor, so a derived fixture's SetUp and TearDown need not call up.
//
// Each test gets a state folder of its own (XDG_STATE_HOME, removed when it ends), so that the
// key-use record of one test, or of the real user, never judges another's jobs.
class ProcessStateTest : public ::testing::Test {
  protected:
    ProcessStateTest();
    ~ProcessStateTest() override;

    // The test's own XDG_STATE_HOME.
    const std::string& StateHome() const { return stateHome_; }

  private:
    std::map<std::string, std::string> environment_;
    std::string stateHome_;
};

}  // namespace tandrix::test
