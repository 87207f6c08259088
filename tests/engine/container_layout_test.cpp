// The container header as bytes: where every field lands, how text fields are filled and
// cut, what a failed write answers, and reading headers back.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "engine/container.h"
#include "engine/container_test_support.h"
#include "job_record.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

using test::BuildContainer;
using test::Combine;
using test::LittleEndian;
using test::ReadBytes;
using test::SampleContainer;
using test::TempDir;
using test::TextField;
using test::WriteBytes;

// Gives the tests a job record through Job(), a temporary directory, and helpers that write a
// header from that record and read one back. A write also leaves the stored times in the record,
// which is how tests learn which time bytes to expect.
class ContainerLayoutTest : public test::ProcessStateTest, public test::JobRecordHolder {
  protected:
    // Writes a header into a fresh file at path; answers what WriteContainerHeader answered.
    bool WriteHeaderTo(const std::string& path) {
        // CREATE_ALWAYS empties an existing file. Loops write to the same name again and again,
        // and a longer header from an earlier round would otherwise leave its tail behind and
        // spoil the size checks.
        const platform::HANDLE output = platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE,
                                                              0, platform::CREATE_ALWAYS, 0);
        // An ASSERT macro returns without a value and cannot be used in a function that answers
        // bool, hence the EXPECT followed by a plain return.
        EXPECT_NE(output, platform::INVALID_HANDLE_VALUE) << path;
        if (output == platform::INVALID_HANDLE_VALUE)
            return false;
        // The answer is kept until the handle is closed, so a failed write closes the file as
        // well.
        const bool written = WriteContainerHeader(platform::FileOfHandle(output), Job(), Job());
        platform::CloseHandle(output);
        return written;
    }

    // The caller passes the header in, so a test can look at both the result code and the fields
    // taken.
    static HeaderRead ReadHeaderFrom(const std::string& path, ContainerHeader& header) {
        const platform::HANDLE input =
            platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                                  platform::FILE_ATTRIBUTE_NORMAL);
        EXPECT_NE(input, platform::INVALID_HANDLE_VALUE) << path;
        const HeaderRead result = ReadContainerHeader(platform::FileOfHandle(input), header);
        platform::CloseHandle(input);
        return result;
    }

    TempDir dir_;
};

// The 24 time bytes as they stand in a header: created, accessed, written, eight bytes each with
// the lowest byte first. Call it after the write, since the write is what fills these fields.
std::string StoredTimes(const JobState& app) {
    return LittleEndian(Combine(app.createdTime.dwLowDateTime, app.createdTime.dwHighDateTime), 8) +
           LittleEndian(Combine(app.accessedTime.dwLowDateTime, app.accessedTime.dwHighDateTime),
                        8) +
           LittleEndian(Combine(app.writtenTime.dwLowDateTime, app.writtenTime.dwHighDateTime), 8);
}

// The expected offsets for one combination of the two flags. Each text present takes 300 bytes and
// pushes back everything after it.
struct LayoutCase {
    const char* name;
    std::uint32_t useDescription;
    std::uint32_t saveKeyName;
    int descriptionAt;  // -1: no description field
    int keyFlagAt;
    int keyNameAt;  // -1: no key name field
    int timesAt;
    int attributesAt;
    std::uint32_t headerLength;
};

TEST_F(ContainerLayoutTest, EveryLayoutPutsEachFieldAtItsOffset) {
    // The magic takes 8 bytes and the stored name 300, so the description flag is at 308 in every
    // layout. With a description alone, its text runs from 309 to 608, the key name flag follows
    // at 609, the times at 610, the attributes at 634, and the header ends at 636.
    const LayoutCase cases[] = {
        {"neither", 0, 0, -1, 309, -1, 310, 334, 336},
        {"description only", 1, 0, 309, 609, -1, 610, 634, 636},
        {"key name only", 0, 1, -1, 309, 310, 610, 634, 636},
        {"both", 1, 1, 309, 609, 610, 910, 934, 936},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        test::JobRecord& app = Job();
        app.sourceName = "report.doc";
        app.description = "Quarterly figures";
        app.keySpec = "/home/me/keys/pad.bin";
        app.useDescription = c.useDescription;
        app.saveKeyName = c.saveKeyName;
        app.attributes = 0xABCD1234u;  // only the low 16 bits are stored

        const std::string path = dir_.File("out.tdx");
        ASSERT_TRUE(WriteHeaderTo(path));
        const std::string bytes = ReadBytes(path);

        ASSERT_EQ(bytes.size(), c.headerLength);
        EXPECT_EQ(bytes.substr(0, 8), "TNDX1300");
        EXPECT_EQ(bytes.substr(8, 300), TextField("report.doc"));
        EXPECT_EQ(bytes[308], static_cast<char>(c.useDescription));
        if (c.descriptionAt >= 0) {
            EXPECT_EQ(bytes.substr(c.descriptionAt, 300), TextField("Quarterly figures"));
        }
        EXPECT_EQ(bytes[c.keyFlagAt], static_cast<char>(c.saveKeyName));
        if (c.keyNameAt >= 0) {
            EXPECT_EQ(bytes.substr(c.keyNameAt, 300), TextField("/home/me/keys/pad.bin"));
        }
        // Job() is read here, after the write, because the write put the output's times into it.
        EXPECT_EQ(bytes.substr(c.timesAt, 24), StoredTimes(Job()));
        // 0xABCD1234 keeps its low half 0x1234, which is stored low byte first as 34 12.
        EXPECT_EQ(bytes.substr(c.attributesAt, 2), std::string("\x34\x12", 2));
    }
}

TEST_F(ContainerLayoutTest, StoredTimesAreTheOutputFilesOwn) {
    ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
    // The times are read from the freshly made file, so they are about now (Windows file
    // time: 100-nanosecond units since 1601).
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The system clock counts from 1970, so the seconds between 1601 and 1970 are added before
    // scaling to ten million units a second.
    const std::uint64_t nowFileTime =
        (static_cast<std::uint64_t>(now) + 11644473600ull) * 10000000ull;
    // A day of tolerance on either side is wide enough for coarse file times, yet still catches a
    // wrong epoch or unit.
    const std::uint64_t day = 86400ull * 10000000ull;
    for (const platform::FILETIME& time : {Job().accessedTime, Job().writtenTime}) {
        const std::uint64_t value = Combine(time.dwLowDateTime, time.dwHighDateTime);
        EXPECT_GT(value, nowFileTime - day);
        EXPECT_LT(value, nowFileTime + day);
    }
}

TEST_F(ContainerLayoutTest, TextFieldsHoldAtMost299BytesAndAZero) {
    // The lengths lie around the limit: 299 is the longest text that leaves room for the zero, and
    // 300 is the first to be cut.
    for (const std::size_t length : {0u, 1u, 298u, 299u, 300u, 599u}) {
        SCOPED_TRACE(length);
        NextCase();
        Job().sourceName = std::string(length, 'n');
        Job().useDescription = 1;
        Job().description = std::string(length, 'd');  // holds at most 299 itself
        ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
        const std::string bytes = ReadBytes(dir_.File("out.tdx"));
        // The size does not depend on the text lengths. Even an empty description takes its 300
        // bytes, because the flag decides whether the field is there, not the text.
        ASSERT_EQ(bytes.size(), 636u);
        const std::size_t kept = length < 299 ? length : 299;
        EXPECT_EQ(bytes.substr(8, 300), TextField(std::string(kept, 'n')));
        EXPECT_EQ(bytes.substr(309, 300), TextField(std::string(kept, 'd')));
    }
}

// A name or description that is cut is still readable, but a cut key path would point to another
// file. A path that is too long is therefore dropped whole, and the flag is written as 0.
TEST_F(ContainerLayoutTest, KeyPathThatDoesNotFitItsFieldIsLeftOutNotCut) {
    struct Case {
        std::size_t length;
        bool stored;
    };
    // 299 characters and the zero fill the field exactly. One character more and the path is left
    // out.
    for (const Case c : {Case{299, true}, Case{300, false}, Case{599, false}}) {
        SCOPED_TRACE(c.length);
        NextCase();
        Job().saveKeyName = 1;
        Job().keySpec = "/" + std::string(c.length - 1, 'k');
        ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
        const std::string bytes = ReadBytes(dir_.File("out.tdx"));
        // Dropping the path takes the whole field away, so the header shrinks from 636 to 336
        // bytes instead of carrying an empty text.
        ASSERT_EQ(bytes.size(), c.stored ? 636u : 336u);
        EXPECT_EQ(bytes[309], c.stored ? '\1' : '\0');
        if (c.stored) {
            EXPECT_EQ(bytes.substr(310, 300), TextField(Job().keySpec.View()));
        }
        // Only the stored flag changes; the choice in the record stays as the user set it.
        EXPECT_EQ(Job().saveKeyName, 1u);
    }
}

// 0x102 is stored as 2, which is not zero, so the key name field is still written. A value such as
// 0x100 would store 0 and bring no field with it.
TEST_F(ContainerLayoutTest, FlagBytesAreTheLowBytesOfTheFlags) {
    Job().useDescription = 7;
    Job().saveKeyName = 0x102;
    Job().description = "d";
    Job().keySpec = "/k";
    ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
    const std::string bytes = ReadBytes(dir_.File("out.tdx"));
    ASSERT_EQ(bytes.size(), 936u);
    EXPECT_EQ(bytes[308], '\7');
    EXPECT_EQ(bytes[609], '\2');
}

// A seal is refused by the header's length before anything is written, so the length
// foreseen must be the one the writer then writes, whatever the flags and the key path hold.
TEST_F(ContainerLayoutTest, TheSealedHeaderLengthIsTheWrittenOne) {
    struct Case {
        std::uint32_t useDescription;
        std::uint32_t saveKeyName;
        std::size_t keyPathLength;
        std::uint32_t length;
    };
    // The foreseen length has to follow the same two rules as the writer: a flag counts by its low
    // byte, and a key path over 299 characters counts as absent. In the last row the description
    // adds 300 bytes and the 599-character path adds none, which gives 636.
    const Case cases[] = {
        {0, 0, 10, 336},     {1, 0, 10, 636},     {0, 1, 10, 636},
        {1, 1, 10, 936},     {0x100, 0, 10, 336},  // the flag stored is the low byte
        {7, 0x102, 10, 936}, {0, 1, 299, 636},    {0, 1, 300, 336},  // a key path left out
        {1, 1, 599, 636},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.useDescription) + " " + std::to_string(c.saveKeyName) + " " +
                     std::to_string(c.keyPathLength));
        NextCase();
        test::JobRecord& app = Job();
        app.useDescription = c.useDescription;
        app.saveKeyName = c.saveKeyName;
        app.description = "d";
        app.keySpec = "/" + std::string(c.keyPathLength - 1, 'k');
        // The forecast is made from the flags and the path alone, before any file exists. The size
        // of the file written next is then held against the same number.
        EXPECT_EQ(SealedHeaderLength(c.useDescription, c.saveKeyName, app.keySpec.View()),
                  c.length);
        ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
        EXPECT_EQ(ReadBytes(dir_.File("out.tdx")).size(), c.length);
    }
}

// Loading refuses a container of 4 GiB or more, so a seal that would make one is refused.
TEST_F(ContainerLayoutTest, AContainerFitsBelow4GiBWithItsHeader) {
    // The sum of data and header must stay below 2^32. With a 336-byte header, 2^32 - 337 bytes of
    // data make 2^32 - 1 and fit, while one byte more reaches 2^32 and does not.
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    // The data length is 64 bits wide here, so that a length of exactly 4 GiB can be tested
    // without wrapping to 0.
    struct Case {
        std::uint64_t dataLength;
        std::uint32_t headerLength;
        bool fits;
    };
    const Case cases[] = {
        {0, 336, true},           {k4GiB - 337, 336, true},  {k4GiB - 336, 336, false},
        {k4GiB - 1, 336, false},  {k4GiB - 637, 636, true},  {k4GiB - 636, 636, false},
        {k4GiB - 937, 936, true}, {k4GiB - 936, 936, false}, {k4GiB, 336, false},
        {k4GiB - 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataLength) + " + " + std::to_string(c.headerLength));
        EXPECT_EQ(ContainerFits(c.dataLength, c.headerLength), c.fits);
    }

    // The state's input, with the state's choices.
    test::JobRecord& app = Job();
    // With a description the header is 636 bytes, so this input gives a container of 2^32 - 1
    // bytes, the largest that fits. Any further header field must tip it over.
    app.dataLength = static_cast<std::uint32_t>(k4GiB - 637);
    app.useDescription = 1;
    app.saveKeyName = 0;
    EXPECT_TRUE(SealedInputFits(Job(), Job()));
    app.saveKeyName = 1;
    // The key name raises the header to 936 bytes, and the total passes 2^32 by 299.
    app.keySpec = "/keys/pad.bin";
    EXPECT_FALSE(SealedInputFits(Job(), Job()));
    // This path has 300 characters, one too many for its field, so the header falls back to 636
    // bytes and the input fits again.
    app.keySpec = "/" + std::string(299, 'k');  // left out of the header
    EXPECT_TRUE(SealedInputFits(Job(), Job()));
}

TEST_F(ContainerLayoutTest, AnyFailedWriteAnswersFalse) {
    Job().sourceName = "a.txt";
    Job().useDescription = 1;
    Job().saveKeyName = 1;
    Job().keySpec = "/k";
    // A run without faults comes first, to learn how many write calls a header takes. The loop
    // below then fails each of them in turn, so no write can have its result ignored.
    ASSERT_TRUE(WriteHeaderTo(dir_.File("count.tdx")));
    const std::uint64_t writes = platform::faults::Calls(platform::faults::Operation::Write);
    ASSERT_GE(writes, 8u);  // one write per field at least

    for (std::uint64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        // The fault of the round before has to be cleared before the next one is set.
        platform::faults::Reset();
        platform::faults::FailNth(platform::faults::Operation::Write, static_cast<int>(n));
        EXPECT_FALSE(WriteHeaderTo(dir_.File("fail.tdx")));
    }
    // A write that stops short (a full disk) is a failure too, wherever it stops.
    for (const std::uint64_t limit : {0u, 7u, 8u, 308u, 935u}) {
        SCOPED_TRACE(limit);
        platform::faults::Reset();
        platform::faults::FailWriteAfterBytes(limit);
        EXPECT_FALSE(WriteHeaderTo(dir_.File("full.tdx")));
    }
    platform::faults::Reset();
    // A limit of exactly the header's size is no failure, which shows that the false answers above
    // came from bytes that did not fit.
    platform::faults::FailWriteAfterBytes(936);
    EXPECT_TRUE(WriteHeaderTo(dir_.File("exact.tdx")));
}

// The writer ends its texts with a zero after at most 299 bytes, but a file may hold 300 bytes
// without one. The reader must then stop at the end of the field and not run on into the flag
// behind it.
TEST_F(ContainerLayoutTest, ReaderTakesAFieldWithoutZeroByteWhole) {
    SampleContainer sample;
    sample.storedName = std::string(300, 'n');
    sample.description = std::string(300, 'd');
    sample.keyName = std::string(300, 'k');
    WriteBytes(dir_.File("c.tdx"), BuildContainer(sample));
    ContainerHeader header;
    ASSERT_EQ(ReadHeaderFrom(dir_.File("c.tdx"), header), HeaderRead::kOk);
    EXPECT_EQ(header.storedName, std::string(300, 'n'));
    EXPECT_EQ(header.description, std::string(300, 'd'));
    EXPECT_EQ(header.keyName, std::string(300, 'k'));
    EXPECT_EQ(header.length, 936u);
}

TEST_F(ContainerLayoutTest, ReaderStopsAtTheFirstZeroByte) {
    std::string bytes = BuildContainer(SampleContainer{});
    // The explicit length 7 keeps the zero and the bytes after it in the string. The replacement
    // covers the whole 300-byte field, so nothing behind it moves.
    bytes.replace(8, 300, TextField(std::string("abc\0xyz", 7)));
    WriteBytes(dir_.File("c.tdx"), bytes);
    ContainerHeader header;
    ASSERT_EQ(ReadHeaderFrom(dir_.File("c.tdx"), header), HeaderRead::kOk);
    EXPECT_EQ(header.storedName, "abc");
}

TEST_F(ContainerLayoutTest, ReaderTakesAnyNonZeroFlagAsPresent) {
    SampleContainer sample;
    sample.description = "desc";
    sample.keyName = "/key";
    std::string bytes = BuildContainer(sample);
    // Both values have the top bit set and would be negative as signed chars. They must come back
    // as 0x80 and 0xFF, neither reduced to 1 nor taken for absent.
    bytes[308] = '\x80';
    bytes[609] = '\xFF';
    WriteBytes(dir_.File("c.tdx"), bytes);
    ContainerHeader header;
    ASSERT_EQ(ReadHeaderFrom(dir_.File("c.tdx"), header), HeaderRead::kOk);
    EXPECT_EQ(header.descriptionFlag, 0x80);
    EXPECT_EQ(header.keyNameFlag, 0xFF);
    EXPECT_EQ(header.description, "desc");
    EXPECT_EQ(header.keyName, "/key");
    EXPECT_EQ(header.length, 936u);
    // The time and the attributes come after both texts, so correct values here show that the
    // reader counted both fields in.
    EXPECT_EQ(Combine(header.writtenTime.dwLowDateTime, header.writtenTime.dwHighDateTime),
              sample.written);
    EXPECT_EQ(header.attributes, sample.attributes);
}

TEST_F(ContainerLayoutTest, ReaderRefusesWhatDoesNotStartWithTheMagic) {
    struct Case {
        const char* name;
        std::string bytes;
        HeaderRead expected;
    };
    // Two of the refused rows are longer than the shortest header, so their size cannot be the
    // reason for the refusal. The magic with nothing after it is accepted, as in the parser's own
    // test.
    const Case cases[] = {
        {"empty", "", HeaderRead::kWrongMagic},
        {"shorter than the magic", "TNDX130", HeaderRead::kWrongMagic},
        {"another version", "TNDX1301" + std::string(400, '\0'), HeaderRead::kWrongMagic},
        {"lower case", "tndx1300" + std::string(400, '\0'), HeaderRead::kWrongMagic},
        {"plain text", "Hello, this is not a container at all.", HeaderRead::kWrongMagic},
        {"the magic alone", "TNDX1300", HeaderRead::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir_.File("c.tdx"), c.bytes);
        ContainerHeader header;
        EXPECT_EQ(ReadHeaderFrom(dir_.File("c.tdx"), header), c.expected);
    }
}

// A read that fails is reported apart from a file that merely ends early. An empty file gives
// kWrongMagic, while a failing read gives kReadFailed at whichever of the first five calls it
// happens.
TEST_F(ContainerLayoutTest, ReaderReportsAFailedRead) {
    WriteBytes(dir_.File("c.tdx"), BuildContainer(SampleContainer{}));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        platform::faults::Reset();
        platform::faults::FailNth(platform::faults::Operation::Read, n);
        ContainerHeader header;
        EXPECT_EQ(ReadHeaderFrom(dir_.File("c.tdx"), header), HeaderRead::kReadFailed);
    }
}

// A header read and written back from the fields read gives the same bytes; only the times
// are new, since a writer stores its own output's times.
TEST_F(ContainerLayoutTest, HeaderReadThenWrittenBackGivesTheSameBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> description;
        std::optional<std::string> keyName;
        char descriptionFlag;
        char keyNameFlag;
    };
    // The flag columns matter only where the text is present, so the 1s in the first row go
    // unused. Texts stop at 299 characters because the writer would cut a longer description and
    // drop a longer key path.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, 1, 1},
        {"description only", "A description", std::nullopt, 1, 1},
        {"key name only", std::nullopt, "/media/stick/key.bin", 1, 1},
        {"both", "A description", "/media/stick/key.bin", 1, 1},
        {"flags other than 1", "d", "/k", 9, '\xFE'},
        {"longest texts", std::string(299, 'd'), std::string(299, 'k'), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        SampleContainer sample;
        sample.storedName = "Report 2024 (final).doc";
        sample.description = c.description;
        sample.keyName = c.keyName;
        sample.attributes = 0x8421;
        // Without data the file is just the header, so its size can be compared with the parsed
        // length and with the rewritten file.
        sample.data.clear();
        // A flag byte is changed only if its field exists, since a nonzero flag without a field
        // would make the reader take the following bytes for text. The key name flag is at 609
        // after a description and at 309 without one.
        std::string original = BuildContainer(sample);
        if (c.description)
            original[308] = c.descriptionFlag;
        if (c.keyName)
            original[c.description ? 609 : 309] = c.keyNameFlag;
        WriteBytes(dir_.File("in.tdx"), original);

        ContainerHeader header;
        ASSERT_EQ(ReadHeaderFrom(dir_.File("in.tdx"), header), HeaderRead::kOk);
        ASSERT_EQ(header.length, original.size());
        test::JobRecord& app = Job();
        app.sourceName = header.storedName.View();
        app.useDescription = header.descriptionFlag;
        app.description = header.description.View();
        app.saveKeyName = header.keyNameFlag;
        app.keySpec = header.keyName.View();
        app.attributes = header.attributes;

        ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
        std::string rewritten = ReadBytes(dir_.File("out.tdx"));
        ASSERT_EQ(rewritten.size(), original.size());
        // Every header ends with 24 bytes of times and 2 of attributes, so the times start 26
        // bytes before the end: 610 in a header of 636.
        const std::size_t timesAt = original.size() - 26;
        EXPECT_EQ(rewritten.substr(timesAt, 24), StoredTimes(Job()));
        // The times are checked by themselves above and then overwritten with those of the input,
        // so that one comparison covers all the other bytes.
        rewritten.replace(timesAt, 24, original.substr(timesAt, 24));
        EXPECT_EQ(rewritten, original);
    }
}

// A job writes from its own copy: the job's record, which the window may be changing, is
// neither read nor written.
TEST_F(ContainerLayoutTest, HeaderFromTheCallersOwnFieldsLeavesTheStateAlone) {
    // The record gets values that differ from the job's fields below, so any mix-up between the
    // two would show in the file or in the record.
    Job().sourceName = "window.doc";
    Job().useDescription = 0;
    const std::string path = dir_.File("out.tdx");
    // The file is opened here directly because WriteHeaderTo takes its fields from Job().
    const platform::HANDLE output =
        platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, 0);
    ASSERT_NE(output, platform::INVALID_HANDLE_VALUE);
    ContainerFields fields;
    fields.sourceName = "job.doc";
    fields.useDescription = 1;
    fields.description = "from the job";
    fields.saveKeyName = 1;
    fields.keySpec = "/keys/job.key";
    fields.attributes = 0x20;
    // This form of the call takes one set of fields, which supplies the texts and flags and also
    // receives the output's times.
    EXPECT_TRUE(WriteContainerHeader(platform::FileOfHandle(output), fields));
    platform::CloseHandle(output);

    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 936u);
    EXPECT_EQ(bytes.substr(8, 300), TextField("job.doc"));
    EXPECT_EQ(bytes.substr(309, 300), TextField("from the job"));
    EXPECT_EQ(bytes.substr(610, 300), TextField("/keys/job.key"));
    const auto stored = [&](const platform::FILETIME& t) {
        return LittleEndian(Combine(t.dwLowDateTime, t.dwHighDateTime), 8);
    };
    EXPECT_EQ(bytes.substr(910, 24), stored(fields.createdTime) + stored(fields.accessedTime) +
                                         stored(fields.writtenTime));
    // Guards the comparison before it, which would also pass if the times had stayed zero in both
    // the fields and the file.
    EXPECT_NE(Combine(fields.writtenTime.dwLowDateTime, fields.writtenTime.dwHighDateTime), 0u);
    EXPECT_EQ(Job().sourceName, "window.doc");
    // Still zero, so the times went into the caller's fields and not into the job record.
    EXPECT_EQ(Job().writtenTime.dwLowDateTime, 0u);
    EXPECT_EQ(Job().writtenTime.dwHighDateTime, 0u);
}

// Random headers, every field drawn at random (texts of 0 to 299 non-zero bytes, flags of any
// value, any times and attributes): each reads back and writes back byte for byte; and random
// bytes after the magic never make the reader claim more than the file could hold.
TEST_F(ContainerLayoutTest, RandomHeadersReadAndWriteBackByteForByte) {
    // The fixed seed repeats the same headers on each run, so a failing round can be reproduced.
    std::mt19937 random(20240611);
    // Zero bytes are left out because a text ends at its first zero, and the length stops at 299
    // so that the writer has nothing to cut.
    auto text = [&] {
        std::string t(std::uniform_int_distribution<int>(0, 299)(random), 'x');
        for (char& ch : t)
            ch = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
        return t;
    };
    auto byte = [&] {
        return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string original = "TNDX1300" + TextField(text());
        // Every fourth round has no description and every third no key name, so all four layouts
        // occur. byte() may also draw a 0, which is why the field is added by the flag's value and
        // not by the round number.
        const char descriptionFlag = round % 4 == 0 ? '\0' : byte();
        original += descriptionFlag;
        if (descriptionFlag != '\0')
            original += TextField(text());
        const char keyNameFlag = round % 3 == 0 ? '\0' : byte();
        original += keyNameFlag;
        if (keyNameFlag != '\0')
            original += TextField("/" + text().substr(0, 298));
        // 24 bytes of times and 2 of attributes, where any value is allowed.
        for (int i = 0; i < 26; ++i) original += byte();
        WriteBytes(dir_.File("in.tdx"), original);

        ContainerHeader header;
        ASSERT_EQ(ReadHeaderFrom(dir_.File("in.tdx"), header), HeaderRead::kOk);
        ASSERT_EQ(header.length, original.size());
        NextCase();
        test::JobRecord& app = Job();
        app.sourceName = header.storedName.View();
        app.useDescription = header.descriptionFlag;
        app.description = header.description.View();
        app.saveKeyName = header.keyNameFlag;
        app.keySpec = header.keyName.View();
        app.attributes = header.attributes;
        ASSERT_TRUE(WriteHeaderTo(dir_.File("out.tdx")));
        std::string rewritten = ReadBytes(dir_.File("out.tdx"));
        ASSERT_EQ(rewritten.size(), original.size());
        const std::size_t timesAt = original.size() - 26;
        // The writer stored the new file's own times, so those 24 bytes are taken from the input
        // before comparing.
        rewritten.replace(timesAt, 24, original.substr(timesAt, 24));
        EXPECT_EQ(rewritten, original);

        // Anything from 0 to 1000 random bytes may follow the magic, so the noise can end inside
        // any field or run past the header.
        std::string noise = "TNDX1300";
        const int length = std::uniform_int_distribution<int>(0, 1000)(random);
        for (int i = 0; i < length; ++i) noise += byte();
        WriteBytes(dir_.File("noise.tdx"), noise);
        ASSERT_EQ(ReadHeaderFrom(dir_.File("noise.tdx"), header), HeaderRead::kOk);
        // The length follows from the two flags alone and not from the file's size, so one of
        // three values must come out even when the file is shorter.
        EXPECT_TRUE(header.length == 336 || header.length == 636 || header.length == 936);
        // 300 is the width of a text field, reached when the noise holds no zero within it.
        EXPECT_LE(header.storedName.Length(), 300u);
        EXPECT_LE(header.description.Length(), 300u);
        EXPECT_LE(header.keyName.Length(), 300u);
    }
}

}  // namespace
}  // namespace tandrix
