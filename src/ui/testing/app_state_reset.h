// The test builds' reset of the application state. Defined only in the tandrix_test_hooks
// library, which test builds link and the program does not.
#pragma once

namespace tandrix {

// Puts every field back to its default, as tests need that run many "processes" in one.
void ResetAppState();

}  // namespace tandrix
