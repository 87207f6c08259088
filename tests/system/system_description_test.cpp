/*
 * Checks the one-line description of the operating system that DescribeSystem writes, for Windows
 * version records, for records made from Linux release data, and for the machine the test runs on.
 * The table tests put their answers into the global fake, and DescribeSystem asks for them through
 * FakeGetVersion and FakeMetric, handed over as a VersionSource. The fake must therefore be filled
 * before the call, and it is reset for each case so that nothing carries over. The last test uses
 * the real source and compares the result with uname.
 */
#include "system/system_description.h"

#include <sys/utsname.h>

#include <cstring>
#include <string>

#include "system_fixture.h"

namespace tandrix {
namespace {

using platform::OSVERSIONINFOA;
using platform::OSVERSIONINFOEXA;

// What the fake system answers.
struct FakeSystem {
    bool extendedAnswered = true;
    bool basicAnswered = true;
    OSVERSIONINFOEXA record;
    int tabletPc = 0;
    int mediaCenter = 0;
};
// Global because the two fake functions receive only a record or an index, with no room for a
// test's own data.
FakeSystem fake;

bool FakeGetVersion(OSVERSIONINFOA* info) {
    // The caller states which record it wants through the size field, so this is read before
    // anything is written to the record.
    const platform::DWORD size = info->dwOSVersionInfoSize;
    const bool answered =
        size == sizeof(OSVERSIONINFOEXA) ? fake.extendedAnswered : fake.basicAnswered;
    // The fill also overwrites the size field. A caller that falls back to the basic record must
    // set the size again before its second request.
    if (!answered) {
        // A refusal may leave anything behind; the description must not read it.
        std::memset(static_cast<void*>(info), 0x41, size);
        return false;
    }
    OSVERSIONINFOEXA record = fake.record;
    record.dwOSVersionInfoSize = size;
    // The basic record is the leading part of the extended one, so copying size bytes serves both.
    // With the smaller size, the product type and suite mask are not handed over, which is why
    // such a description has no edition suffix.
    std::memcpy(static_cast<void*>(info), &record, size);
    return true;
}

int FakeMetric(int index) {
    if (index == platform::SM_TABLETPC)
        return fake.tabletPc;
    if (index == platform::SM_MEDIACENTER)
        return fake.mediaCenter;
    return 0;
}

// One row of the version table. The trailing defaults describe a system that answers both
// requests, has no service pack and reports product type 0, which is neither workstation, server
// nor domain controller. A short row such as NT, 3, 1 therefore expects a bare name.
struct Case {
    const char* expected;
    platform::DWORD platformId;
    platform::DWORD major;
    platform::DWORD minor;
    std::string servicePack = "";
    platform::BYTE productType = 0;
    platform::WORD suiteMask = 0;
    int tabletPc = 0;
    int mediaCenter = 0;
    bool extendedAnswered = true;
    bool basicAnswered = true;
};

constexpr platform::DWORD NT = platform::VER_PLATFORM_WIN32_NT;
constexpr platform::DWORD W9X = platform::VER_PLATFORM_WIN32_WINDOWS;
constexpr platform::BYTE WORKSTATION = platform::VER_NT_WORKSTATION;
constexpr platform::BYTE SERVER = platform::VER_NT_SERVER;
constexpr platform::BYTE DOMAIN_CONTROLLER = platform::VER_NT_DOMAIN_CONTROLLER;
constexpr platform::WORD PERSONAL = platform::VER_SUITE_PERSONAL;

std::string Describe(const Case& c) {
    // Starting from a fresh record also zeroes the service-pack field, and the copy below relies
    // on that because it brings no terminator of its own.
    fake = FakeSystem();
    fake.extendedAnswered = c.extendedAnswered;
    fake.basicAnswered = c.basicAnswered;
    fake.record.dwPlatformId = c.platformId;
    fake.record.dwMajorVersion = c.major;
    fake.record.dwMinorVersion = c.minor;
    // Capped at the field's 128 bytes. A pack text of exactly 128 characters leaves the field
    // without a terminator, and LongestDescriptionFitsItsLimit uses that on purpose.
    std::memcpy(fake.record.szCSDVersion, c.servicePack.data(),
                std::min(c.servicePack.size(), sizeof fake.record.szCSDVersion));
    fake.record.wProductType = c.productType;
    fake.record.wSuiteMask = c.suiteMask;
    fake.tabletPc = c.tabletPc;
    fake.mediaCenter = c.mediaCenter;
    char text[600];
    // Filled with letters, so the text ends in the right place only if DescribeSystem writes the
    // terminator itself.
    std::memset(text, 'x', sizeof text);
    DescribeSystem(text, VersionSource{FakeGetVersion, FakeMetric});
    return text;
}

class SystemDescriptionTest : public test::SystemTest {};

// Minor versions are compared as whole numbers: 3.1 and 3.50 are known releases, 3.10 is not. When
// both metrics are set, Tablet PC wins over Media Center. The personal suite turns Professional
// into Home Edition, except on 4.0, and a service pack follows after a comma.
TEST_F(SystemDescriptionTest, WindowsVersions) {
    // The 9x rows show that the position of the letter in the service-pack text counts. " A " and
    // "xA" have A as their second character and give SE, " C" gives OSR2, while "A" alone and " B"
    // are appended as they stand. No comma is added and the product type is ignored.
    const Case cases[] = {
        // Version 5.1.
        {"Windows XP Professional, Service Pack 3", NT, 5, 1, "Service Pack 3", WORKSTATION},
        {"Windows XP Home Edition", NT, 5, 1, "", WORKSTATION, PERSONAL},
        {"Windows XP Media Center Edition Professional", NT, 5, 1, "", WORKSTATION, 0, 0, 1},
        {"Windows XP Media Center Edition Home Edition, Service Pack 2", NT, 5, 1, "Service Pack 2",
         WORKSTATION, PERSONAL, 0, 1},
        {"Windows XP Tablet PC Edition Professional", NT, 5, 1, "", WORKSTATION, 0, 1, 1},
        {"Windows XP Server", NT, 5, 1, "", SERVER},
        // The other names of the NT platform.
        {"Windows 2000 Professional, Service Pack 4", NT, 5, 0, "Service Pack 4", WORKSTATION},
        {"Windows Server 2003 family Server, Service Pack 1", NT, 5, 2, "Service Pack 1", SERVER},
        {"Unknown Window 2000 Professional", NT, 5, 3, "", WORKSTATION},
        {"Windows Vista Professional", NT, 6, 0, "", WORKSTATION},
        {"Windows Vista Home Edition, Service Pack 1", NT, 6, 1, "Service Pack 1", WORKSTATION,
         PERSONAL},
        {"Windows Vista Server", NT, 6, 3, "", SERVER},
        {"Windows NT 4.0 Workstation 4.0, Service Pack 6", NT, 4, 0, "Service Pack 6", WORKSTATION},
        // Workstation 4.0 goes by the version alone, whatever the suite.
        {"Windows NT 4.0 Workstation 4.0", NT, 4, 0, "", WORKSTATION, PERSONAL},
        {"Windows NT 3.1", NT, 3, 1},
        {"Windows NT 3.5", NT, 3, 50},
        {"Windows NT 3.51 Server", NT, 3, 51, "", SERVER},
        {"Unknown NT OS Professional", NT, 3, 10, "", WORKSTATION},
        {"Unknown NT OS", NT, 4, 1},
        {"Unknown NT OS", NT, 7, 0},
        // No suffix, and no blank, for a domain controller or an unknown product type.
        {"Windows Server 2003 family, Service Pack 2", NT, 5, 2, "Service Pack 2",
         DOMAIN_CONTROLLER},
        {"Windows 2000", NT, 5, 0, "", 0},
        {"Windows 2000", NT, 5, 0, "", 7},
        // Only the basic record: no suffix, the rest as usual.
        {"Windows XP, Service Pack 2", NT, 5, 1, "Service Pack 2", WORKSTATION, 0, 0, 0, false},
        // Neither record: nothing known.
        {"Unknown OS", NT, 5, 1, "Service Pack 2", WORKSTATION, 0, 0, 0, false, false},
        // The 9x platform.
        {"Windows 98 SE", W9X, 4, 10, " A "},
        {"Windows 95 OSR2", W9X, 4, 0, " C"},
        {"Windows 95 B", W9X, 4, 0, " B"},
        {"Windows 98A", W9X, 4, 10, "A"},
        {"Windows Me", W9X, 4, 90},
        {"Unknown 9x OS", W9X, 4, 20},
        {"Unknown 9x OS SE", W9X, 5, 0, "xA"},
        {"Windows 95", W9X, 4, 0, "", WORKSTATION},
        // Other platforms.
        {"Unknown OS", platform::VER_PLATFORM_WIN32s, 3, 11},
        {"Unknown OS", 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Describe(c), c.expected);
    }
}

TEST_F(SystemDescriptionTest, LongestDescriptionFitsItsLimit) {
    // The longest name and suffix and a full service-pack text.
    const std::string pack(127, 'p');
    // Describe does not look at the expected text, so it is left empty here. The name and suffix,
    // with the comma and blank, take 46 bytes and the pack 127, which makes 173.
    const std::string longest = Describe({"", NT, 5, 1, pack, WORKSTATION, PERSONAL, 0, 1});
    EXPECT_EQ(longest, "Windows XP Media Center Edition Home Edition, " + pack);
    // Equality, not an upper bound: if a longer name is added, or the limit changes, this line
    // shows that the two no longer match.
    EXPECT_EQ(longest.size(), std::size_t{kMaxSystemDescription});
    // A service-pack text that fills its field without a terminator is read as 127 bytes.
    EXPECT_EQ(Describe({"", NT, 5, 0, std::string(128, 'q')}),
              "Windows 2000, " + std::string(127, 'q'));
}

// The release yields three numbers. A missing one counts as 0 ("6.8" becomes 6.8.0), a fourth is
// dropped, and one too large for 32 bits stops at 4294967295. From the distribution data the last
// PRETTY_NAME wins, and NAME with VERSION stands in when there is none. Quotes, escapes, a
// trailing comment and a carriage return do not reach the text, and without a name the comma goes
// too.
TEST_F(SystemDescriptionTest, LinuxRecords) {
    struct LinuxCase {
        const char* release;
        const char* osRelease;
        const char* expected;
    };
    const LinuxCase cases[] = {
        {"6.1.0-18-amd64",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "Linux 6.1.0, Debian GNU/Linux 12 (bookworm)"},
        {"5.15.90.1-microsoft-standard-WSL2", "PRETTY_NAME='Ubuntu 22.04.3 LTS'\n",
         "Linux 5.15.90, Ubuntu 22.04.3 LTS"},
        {"6.8", "PRETTY_NAME=Plain # comment\n", "Linux 6.8.0, Plain"},
        {"6.6.7-arch1-1", "NAME=\"Fedora Linux\"\nVERSION=\"39 (Workstation Edition)\"\n",
         "Linux 6.6.7, Fedora Linux 39 (Workstation Edition)"},
        {"6.1.0", "  PRETTY_NAME=\"say \\\"hi\\\" \\\\ \\$x\"\r\n",
         "Linux 6.1.0, say \"hi\" \\ $x"},
        {"6.1.0", "PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "Linux 6.1.0, second"},
        {"6.1.0", "PRETTY_NAME_EXTRA=\"no\"\n", "Linux 6.1.0"},
        {"", "", "Linux 0.0.0"},
        {"99999999999.1.2", "", "Linux 4294967295.1.2"},
    };
    for (const LinuxCase& c : cases) {
        SCOPED_TRACE(c.release + std::string(" / ") + c.osRelease);
        fake = FakeSystem();
        // Writes into the fake's record, so each case runs through both the conversion of the
        // Linux data and the description made from it.
        platform::FillLinuxVersion(c.release, c.osRelease, &fake.record);
        char text[600];
        DescribeSystem(text, VersionSource{FakeGetVersion, FakeMetric});
        EXPECT_EQ(std::string(text), c.expected);
    }
}

TEST_F(SystemDescriptionTest, LongDistributionNamesAreCutBetweenCharacters) {
    // 126 ASCII bytes, then a two-byte character that would end at byte 128.
    const std::string name = std::string(126, 'n') + "\xc3\xa9tail";
    OSVERSIONINFOEXA record;
    platform::FillLinuxVersion("6.1.0", "PRETTY_NAME=\"" + name + "\"\n", &record);
    // The field holds 127 bytes and a terminator. Filling it up to byte 127 would keep the first
    // half of the two-byte character, so the cut falls before it and 126 bytes remain.
    EXPECT_EQ(std::string(record.szCSDVersion), std::string(126, 'n'));
}

// The running system answers with its kernel and distribution.
TEST_F(SystemDescriptionTest, RunningSystem) {
    char text[600];
    std::memset(text, 'x', sizeof text);
    // Without a VersionSource the real system is asked, so the checks below can rely only on what
    // uname also reports.
    DescribeSystem(text);
    const std::string description = text;
    EXPECT_LE(description.size(), std::size_t{kMaxSystemDescription});
    utsname names{};
    // ASSERT, because the release read below means nothing if uname failed.
    ASSERT_EQ(uname(&names), 0);
    const std::string release = names.release;
    // Cuts the release at the first character that is neither digit nor dot: "6.1.0-18-amd64"
    // becomes "6.1.0". A release of digits and dots alone is kept whole.
    const std::string numbers = release.substr(0, release.find_first_not_of("0123456789."));
    EXPECT_EQ(description.rfind("Linux " + numbers.substr(0, 3), 0), 0u) << description;

    // Both sizes of record are answered, any other is refused.
    OSVERSIONINFOA basic;
    basic.dwOSVersionInfoSize = sizeof basic;
    EXPECT_TRUE(platform::GetVersionExA(&basic));
    EXPECT_EQ(basic.dwPlatformId, platform::VER_PLATFORM_LINUX);
    OSVERSIONINFOA wrong;
    // A size that matches neither record, so the call has to refuse it.
    wrong.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(platform::GetVersionExA(&wrong));
    EXPECT_EQ(wrong.dwPlatformId, 0u);
}

}  // namespace
}  // namespace tandrix
