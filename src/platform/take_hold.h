// Test-only: a point where a key store take that has decided what it cuts waits for a test,
// so that a test can run another store operation, or plant a file, in between.
#pragma once

namespace platform {

// When the environment variable TANDRIX_TEST_TAKE_HOLD names a path (in builds with the test
// switches, test_switches.h), creates that file (empty) and waits until it is removed. A
// missing or empty switch returns at once.
void HoldKeyTakeIfTestAsks();

}  // namespace platform
