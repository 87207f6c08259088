// The header parsed from and laid out into memory: which bytes are refused, what is taken from
// canonical and non-canonical headers, and that every header lays out and parses back.
#include "engine/container_header.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/container_test_support.h"

namespace tandrix {
namespace {

using test::BuildContainer;
using test::Combine;
using test::SampleContainer;
using test::TextField;

// Views the string's bytes without copying, zeros included, since the size is passed and no
// terminator is looked for.
ParsedContainerHeader Parse(const std::string& bytes) {
    return ParseContainerHeader(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Turns the laid out bytes into a string, so that they can be compared with the expected ones
// directly.
std::string Serialized(const ContainerHeader& header) {
    const std::vector<std::byte> bytes = SerializeContainerHeader(header);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Takes the sample by value, so clearing the data leaves the caller's sample as it was.
std::string HeaderOnly(SampleContainer sample) {
    sample.data.clear();
    return BuildContainer(sample);
}

// Overwrites as many bytes as part has, so later offsets do not move. A part that contains a zero
// must come with an explicit length, or it ends there.
std::string With(std::string bytes, std::size_t at, std::string_view part) {
    bytes.replace(at, part.size(), part);
    return bytes;
}

// With both texts present the description flag is at 308, the description at 309, the key name
// flag at 609 and the key name at 610.
const SampleContainer kBoth{.description = "Quarterly figures", .keyName = "/media/stick/k.bin"};

// One input and everything expected from it. The defaults serve the refused rows, which give no
// more than a name, the bytes and an error.
struct ParseCase {
    const char* name;
    std::string bytes;
    HeaderError error;
    // What is taken, when the bytes are accepted.
    std::uint32_t length = 0;
    std::string storedName = {};
    std::uint8_t descriptionFlag = 0;
    std::string description = {};
    std::uint8_t keyNameFlag = 0;
    std::string keyName = {};
    // The header laid out again; none: the bytes themselves (a canonical header).
    std::optional<std::string> serialized = std::nullopt;
};

// The magic alone decides whether bytes are refused. After it, whatever the input is too short for
// counts as zero: the first 400 bytes of a header with both texts end inside the description, so
// the key name flag reads as 0 and the length is 636, not 936. Laying that out again gives the
// first 609 bytes and 27 zeros, for the flag, 24 bytes of times and 2 of attributes.
TEST(ContainerHeaderTest, ParsesCanonicalAndNonCanonicalHeadersAndRefusesOthers) {
    const std::string both = HeaderOnly(kBoth);
    const std::string neither = HeaderOnly({});
    const ParseCase cases[] = {
        // Canonical: flags 0 or 1, every text field zero-filled after its text.
        {"neither", neither, HeaderError::kNone, 336, "report.doc"},
        {"description only", HeaderOnly({.description = "d"}), HeaderError::kNone, 636,
         "report.doc", 1, "d"},
        {"key name only", HeaderOnly({.keyName = "/k"}), HeaderError::kNone, 636, "report.doc", 0,
         "", 1, "/k"},
        {"both", both, HeaderError::kNone, 936, "report.doc", 1, "Quarterly figures", 1,
         "/media/stick/k.bin"},
        {"empty texts", HeaderOnly({.storedName = "", .description = "", .keyName = ""}),
         HeaderError::kNone, 936, "", 1, "", 1, ""},
        {"texts of 300 bytes without a zero",
         HeaderOnly({.storedName = std::string(300, 'n'),
                     .description = std::string(300, 'd'),
                     .keyName = std::string(300, 'k')}),
         HeaderError::kNone, 936, std::string(300, 'n'), 1, std::string(300, 'd'), 1,
         std::string(300, 'k')},
        // Non-canonical, accepted as a reader of files takes them.
        {"flags other than 1 are kept", With(With(both, 308, "\x80"), 609, "\xFF"),
         HeaderError::kNone, 936, "report.doc", 0x80, "Quarterly figures", 0xFF,
         "/media/stick/k.bin", With(With(both, 308, "\x80"), 609, "\xFF")},
        {"bytes after the first zero of a text", With(neither, 8, std::string("a.txt\0junk", 10)),
         HeaderError::kNone, 336, "a.txt", 0, "", 0, "",
         neither.substr(0, 8) + TextField("a.txt") + neither.substr(308)},
        {"data after the header", BuildContainer({}), HeaderError::kNone, 336, "report.doc", 0, "",
         0, "", neither},
        {"the magic alone", "TNDX1300", HeaderError::kNone, 336, "", 0, "", 0, "",
         "TNDX1300" + std::string(328, '\0')},
        {"ends inside the description", both.substr(0, 400), HeaderError::kNone, 636, "report.doc",
         1, "Quarterly figures", 0, "", both.substr(0, 609) + std::string(27, '\0')},
        {"ends inside a text", both.substr(0, 315), HeaderError::kNone, 636, "report.doc", 1,
         "Quarte", 0, "", both.substr(0, 315) + std::string(321, '\0')},
        // Refused.
        {"empty", "", HeaderError::kWrongMagic},
        {"shorter than the magic", "TNDX130", HeaderError::kWrongMagic},
        {"another version", With(neither, 0, "TNDX1301"), HeaderError::kWrongMagic},
        {"lower case", With(neither, 0, "tndx1300"), HeaderError::kWrongMagic},
        {"plain text", "Hello, this is not a container at all.", HeaderError::kWrongMagic},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedContainerHeader parsed = Parse(c.bytes);
        ASSERT_EQ(parsed.error, c.error);
        if (c.error != HeaderError::kNone) {
            // A refusal leaves a default header, so no partly filled fields reach the caller.
            EXPECT_EQ(parsed.header, ContainerHeader());
            continue;
        }
        const ContainerHeader& h = parsed.header;
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.storedName, c.storedName);
        EXPECT_EQ(h.descriptionFlag, c.descriptionFlag);
        EXPECT_EQ(h.description, c.description);
        EXPECT_EQ(h.keyNameFlag, c.keyNameFlag);
        EXPECT_EQ(h.keyName, c.keyName);
        // For a canonical header this demands the input back byte for byte. Other rows give their
        // own expected bytes, for example without the junk after a text's first zero.
        EXPECT_EQ(Serialized(h), c.serialized.value_or(c.bytes));
    }
}

TEST(ContainerHeaderTest, TimesAndAttributesAreLittleEndianAfterTheLastText) {
    SampleContainer sample = kBoth;
    // The bytes within each value differ, so a swapped byte or swapped halves would show. The
    // second time has its top bits set, which would expose a sign extended by mistake.
    sample.created = 0x0102030405060708ull;
    sample.accessed = 0xF1F2F3F4F5F6F7F8ull;
    sample.written = 0x1122334455667788ull;
    sample.attributes = 0xA1B2;
    // The times start at 910 with the key name and at 610 without it, so both passes are needed to
    // show that the position follows the flags.
    for (const bool keyName : {true, false}) {
        SCOPED_TRACE(keyName);
        if (!keyName)
            sample.keyName.reset();
        const ParsedContainerHeader parsed = Parse(HeaderOnly(sample));
        ASSERT_EQ(parsed.error, HeaderError::kNone);
        const ContainerHeader& h = parsed.header;
        const auto value = [](const platform::FILETIME& t) {
            return Combine(t.dwLowDateTime, t.dwHighDateTime);
        };
        EXPECT_EQ(value(h.createdTime), sample.created);
        EXPECT_EQ(value(h.accessedTime), sample.accessed);
        EXPECT_EQ(value(h.writtenTime), sample.written);
        EXPECT_EQ(h.attributes, 0xA1B2);
    }
}

// Every header parses back from its bytes, whatever its flags, texts and times hold.
TEST(ContainerHeaderTest, EveryHeaderParsesBackFromItsBytes) {
    // Holds the extremes: texts that fill all 300 bytes without a zero, flags other than 1, and
    // times with one half zero and the other full, so that exchanged halves would be noticed.
    ContainerHeader full;
    full.storedName = std::string(300, '\xFF');
    full.descriptionFlag = 0x80;
    full.description = std::string(300, '\x01');
    full.keyNameFlag = 0xFF;
    full.keyName = "/k";
    full.createdTime = {0xFFFFFFFFu, 0xFFFFFFFFu};
    full.accessedTime = {0, 0xFFFFFFFFu};
    full.writtenTime = {0xFFFFFFFFu, 0};
    full.attributes = 0xFFFF;
    full.length = 936;
    ContainerHeader keyOnly;
    // Without a description the key name flag moves up to 309 and the name to 310, and one text
    // field makes the length 336 + 300 = 636.
    keyOnly.keyNameFlag = 1;
    keyOnly.keyName = std::string(299, 'k');
    keyOnly.length = 636;
    ContainerHeader empty;
    empty.length = 336;
    for (const ContainerHeader& h : {full, keyOnly, empty}) {
        SCOPED_TRACE(h.length);
        const std::string bytes = Serialized(h);
        // The length set by hand above must agree with the bytes laid out, before the comparison
        // of whole headers means anything.
        ASSERT_EQ(bytes.size(), h.length);
        const ParsedContainerHeader parsed = Parse(bytes);
        ASSERT_EQ(parsed.error, HeaderError::kNone);
        EXPECT_EQ(parsed.header, h);
    }
}

}  // namespace
}  // namespace tandrix
