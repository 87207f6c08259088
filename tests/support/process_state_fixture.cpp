#include "support/process_state_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/fault_injection.h"
#include "platform/registry.h"
#include "platform/testing/hooks.h"
#include "ui/app_state.h"
#include "ui/testing/app_state_reset.h"

extern char** environ;

namespace platform::headless {
// Defined by the headless backend. The Qt backend's tests link that backend instead and
// have no driver, so the reference is weak: null there.
[[gnu::weak]] void ResetDriver();
}  // namespace platform::headless

namespace tandrix::test {
namespace {

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

}  // namespace

void ResetProcessState() {
    ResetAppState();
    platform::ResetRegistry();
    platform::ResetTestHooks();
    if (&platform::headless::ResetDriver != nullptr)
        platform::headless::ResetDriver();
}

void ResetForNextCase() {
    ResetAppState();
    platform::faults::Reset();
}

ProcessStateTest::ProcessStateTest() : environment_(Environment()) {
    ResetProcessState();
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / "tandrix-state-XXXXXX";
    std::string pattern = base.string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        stateHome_ = pattern;
        ::setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
    }
}

// Only the variables that differ are written, so that a thread the test left behind reads
// an environment that is not being rewritten under it.
ProcessStateTest::~ProcessStateTest() {
    for (const auto& [name, value] : Environment()) {
        if (environment_.find(name) == environment_.end())
            ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : environment_) {
        const char* now = std::getenv(name.c_str());
        if (now == nullptr || value != now)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!stateHome_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(stateHome_, ignored);
    }
}

}  // namespace tandrix::test
