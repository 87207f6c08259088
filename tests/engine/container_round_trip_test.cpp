// A header as the job writes it, read as an input, gives back the record it was written
// from; and that record, written again, gives back the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/container.h"
#include "engine/container_test_support.h"
#include "engine/input_loader.h"
#include "job_record.h"
#include "platform/files.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// One record serves both directions: WriteContainer takes the header's fields from Job(), and
// after NextCase the same call returns a fresh record for ReadInput to fill. Nothing can pass from
// the first half to the second except through the file.
class ContainerRoundTripTest : public test::ProcessStateTest, public test::JobRecordHolder {
  protected:
    // Writes the header from the record, followed by data, as a job in Classic mode does.
    void WriteContainer(const std::string& path, std::string_view data) {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on
        // and fails at its own checks.
        const platform::HANDLE output = platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE,
                                                              0, platform::CREATE_ALWAYS, 0);
        ASSERT_NE(output, platform::INVALID_HANDLE_VALUE);
        // JobRecord derives from both JobState and KeySelection, so one object can stand for both
        // arguments. The header has to go first, since the data follows it at the file position it
        // leaves.
        EXPECT_TRUE(WriteContainerHeader(platform::FileOfHandle(output), Job(), Job()));
        platform::DWORD written = 0;
        EXPECT_TRUE(platform::WriteFile(output, data.data(),
                                        static_cast<platform::DWORD>(data.size()), &written));
        platform::CloseHandle(output);
    }

    TempDir dir_;
};

struct State {
    std::string sourceName;
    std::uint32_t useDescription;
    std::string description;
    std::uint32_t saveKeyName;
    std::uint32_t attributes;
};

TEST_F(ContainerRoundTripTest, WrittenThenLoadedThenWrittenAgain) {
    const std::string key = dir_.File("pad.bin");
    WriteBytes(key, std::string(64, 'k'));
    // The rows reach the limits of the fields: 299 characters is the longest description that
    // leaves a zero byte in its 300-byte field, and 0x10080 has a bit above the 16 that the header
    // stores.
    const State cases[] = {
        {"report.doc", 0, "", 0, 0x20},
        {"report.doc", 1, "Quarterly figures", 0, 0x21},
        {"archive.tar.gz", 0, "", 1, 0x0},
        {"Notes & Letters (2).txt", 1, std::string(299, 'd'), 1, 0xFFFF},
        {std::string(255, 'n'), 1, "d", 1, 0x10080},  // the longest Linux file name
    };
    for (const State& c : cases) {
        SCOPED_TRACE(c.sourceName.substr(0, 20));
        NextCase();
        test::JobRecord& app = Job();
        app.sourceName = c.sourceName;
        app.useDescription = c.useDescription;
        app.description = c.description;
        app.saveKeyName = c.saveKeyName;
        // Set in all rows, also where saveKeyName is 0, so that the check after loading shows the
        // name was left out of the file.
        app.keySpec = key;
        app.attributes = c.attributes;
        const std::string first = dir_.File("first.tdx");
        WriteContainer(first, "the data part");
        // Copied because NextCase destroys the record that app refers to. They are read after the
        // write, when the record holds the times that went into the header.
        const platform::FILETIME created = app.createdTime;
        const platform::FILETIME accessed = app.accessedTime;
        const platform::FILETIME written = app.writtenTime;
        const std::string firstBytes = ReadBytes(first);

        NextCase();
        EXPECT_EQ(ReadInput(Job(), Job(), first.c_str()).refusal, InputRefusal::kNone);
        EnterContainerMode(Job());
        test::JobRecord& loaded = Job();
        ASSERT_EQ(loaded.inputLoaded, 1u);
        EXPECT_EQ(loaded.sourceName, c.sourceName);
        EXPECT_EQ(loaded.useDescription, c.useDescription);
        EXPECT_EQ(loaded.saveKeyName, c.saveKeyName);
        EXPECT_EQ(loaded.keySpec, c.saveKeyName != 0 ? key : "");
        // The header keeps the low 16 bits, so 0x10080 comes back as 0x0080.
        EXPECT_EQ(loaded.attributes, c.attributes & 0xFFFFu);
        EXPECT_EQ(loaded.createdTime.dwLowDateTime, created.dwLowDateTime);
        EXPECT_EQ(loaded.createdTime.dwHighDateTime, created.dwHighDateTime);
        EXPECT_EQ(loaded.accessedTime.dwLowDateTime, accessed.dwLowDateTime);
        EXPECT_EQ(loaded.accessedTime.dwHighDateTime, accessed.dwHighDateTime);
        EXPECT_EQ(loaded.writtenTime.dwLowDateTime, written.dwLowDateTime);
        EXPECT_EQ(loaded.writtenTime.dwHighDateTime, written.dwHighDateTime);
        // 336 is 8 for the mark, 300 for the stored name, two flag bytes, 24 for three times and 2
        // for the attributes. A row with both optional fields gives 936.
        const std::uint32_t headerLength =
            336 + (c.useDescription != 0 ? 300 : 0) + (c.saveKeyName != 0 ? 300 : 0);
        EXPECT_EQ(loaded.headerLength, headerLength);
        // 13 is the length of "the data part".
        EXPECT_EQ(firstBytes.size(), headerLength + 13);

        // The description reaches the state from the window at the job's start.
        loaded.description = c.description;
        const std::string second = dir_.File("second.tdx");
        WriteContainer(second, "the data part");
        std::string secondBytes = ReadBytes(second);
        ASSERT_EQ(secondBytes.size(), firstBytes.size());
        // Only the times differ: each writer stores its own output's times.
        const std::size_t timesAt = headerLength - 26;
        secondBytes.replace(timesAt, 24, firstBytes.substr(timesAt, 24));
        EXPECT_EQ(secondBytes, firstBytes);
    }
}

}  // namespace
}  // namespace tandrix
