// A fixture for platform tests: the process state reset as for every fixture, no drive
// table from the environment, and a temporary folder of the test's own that is removed
// afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "support/files.h"

namespace tandrix::test {

class PlatformTest : public TempFolderTest {
  protected:
    PlatformTest() : TempFolderTest("platform") {}
    void SetUp() override { ::unsetenv("TANDRIX_DRIVES"); }
};

}  // namespace tandrix::test
