// The desktop files under faults: every creation, write and rename of bringing the MIME
// package, the desktop entry and the default application in line failing in turn. Each file
// is afterwards either as it was or whole in its new form, and no temporary stays.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/desktop_integration.h"
#include "robustness_fixture.h"
#include "system/desktop_type.h"

namespace tandrix::robustness {
namespace {

namespace desktop = platform::desktop;

class DesktopFaultWalkTest : public RobustnessTest {
  public:
    void SetUp() override {
        RobustnessTest::SetUp();
        DescribeTypesToDesktop();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", Path("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        // No helper program runs, so only the files written here change.
        ::setenv("PATH", Path("no-programs").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        RobustnessTest::TearDown();
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DesktopFaultWalkTest, EveryFailingStepLeavesEachFileOldOrNewAndNoTemporary) {
    const desktop::KnownType& type = desktop::KnownTypes().front();
    desktop::FileAssociation association;
    association.extension = std::string(type.extension);
    association.className = "Tandrix.Container";
    association.command = "\"/opt/tandrix/tandrix\" \"%1\"";
    association.userApplication = "Tandrix.Container";

    WriteBytes(Path("config/mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop\n");
    WriteBytes(Path("data/applications/org.tandrix.Tandrix.desktop"), "an older entry");
    const Snapshot before = Take();

    platform::faults::Reset();
    desktop::ApplyFileAssociation(type, association);
    std::uint64_t counts[std::size(kOperations)];
    for (std::size_t i = 0; i < std::size(kOperations); ++i)
        counts[i] = platform::faults::Calls(kOperations[i]);
    const Snapshot after = Take();
    ASSERT_NE(after, before);
    // All three files go through the replace helper.
    EXPECT_GE(counts[2], 3u);  // Create
    EXPECT_GE(counts[1], 3u);  // Write
    EXPECT_GE(counts[3], 3u);  // Rename

    int walked = 0;
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
        for (std::uint64_t n = 1; n <= counts[i]; ++n) {
            SCOPED_TRACE(std::string(OperationName(kOperations[i])) + " " + std::to_string(n));
            Restore(before);
            platform::faults::Reset();
            platform::faults::FailNth(kOperations[i], static_cast<int>(n));
            desktop::ApplyFileAssociation(type, association);
            platform::faults::Reset();
            const Snapshot now = Take();
            for (const auto& [name, bytes] : now) {
                EXPECT_EQ(name.find(".tandrix-"), std::string::npos) << name;
                const auto old = before.find(name);
                const bool isOld = old != before.end() && old->second == bytes;
                const bool isNew = after.count(name) == 1 && after.at(name) == bytes;
                EXPECT_TRUE(isOld || isNew) << name;
            }
            for (const auto& [name, bytes] : before)
                EXPECT_EQ(now.count(name), 1u) << "missing " << name;
            ++walked;
        }
    }
    EXPECT_GT(walked, 8);
}

}  // namespace
}  // namespace tandrix::robustness
