// The drive table from TANDRIX_DRIVES, drive paths resolved through it, and drive types.
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using DrivesTest = tandrix::test::PlatformTest;

// Bit 0 stands for A, so 'C' gives 1 << 2 = 4 and 'Z' gives 1 << 25. The letter must be upper
// case: 'e' would shift by 36, past the width of a DWORD.
constexpr DWORD Bit(char letter) {
    return DWORD{1} << (letter - 'A');
}

// The variable changes between calls in one process with no reset in between, so a table read once
// and kept would fail from the second case on.
TEST_F(DrivesTest, TheVariableReplacesTheTable) {
    struct TableCase {
        const char* variable;
        DWORD drives;
    };
    // A malformed entry yields no drive. Blanks and empty entries are skipped: " H=/a:remote ;
    // ;I=/b:ramdisk;" still gives bits 7 and 8, despite the leading blank, the blank entry and the
    // closing semicolon.
    TableCase const cases[] = {
        {"E=/media/me/STICK:removable;F=/mnt/cd:cdrom;C=/:fixed", Bit('C') | Bit('E') | Bit('F')},
        {"E=/media/me/STICK:removable", Bit('E')},  // no C: unless named
        {"", 0},
        {"e=/media/x:REMOVABLE", Bit('E')},  // letters and types in either case
        {"G=/srv/share", Bit('G')},          // no type: fixed
        {" H=/a:remote ; ;I=/b:ramdisk;", Bit('H') | Bit('I')},
        {"J=relative/path:fixed", 0},  // not an absolute path
        {"K=/mnt/x:floppy", 0},        // unknown type
        {"1=/mnt/x:fixed", 0},         // not a letter
        {"L/mnt/x:fixed", 0},          // no '='
        {"M=:fixed", 0},               // no path
        {"Z=/z;A=/a", Bit('A') | Bit('Z')},
    };
    for (TableCase const& c : cases) {
        SCOPED_TRACE(c.variable);
        ::setenv("TANDRIX_DRIVES", c.variable, 1);
        // The whole mask is compared, so a drive too many fails as surely as a missing one.
        EXPECT_EQ(GetLogicalDrives(), c.drives);
    }
}

// Nothing here sets the variable, so the default table answers. Only C, A and B are checked; the
// other letters are left open.
TEST_F(DrivesTest, WithoutTheVariableTheHostRootIsDriveC) {
    EXPECT_NE(GetLogicalDrives() & Bit('C'), 0u);
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
    // The mount "/" already ends in a separator, so joining must not double it into
    // "//etc/hostname".
    EXPECT_EQ(ResolvePath("C:\\etc\\hostname"), "/etc/hostname");
    EXPECT_EQ(GetLogicalDrives() & (Bit('A') | Bit('B')), 0u);
}

TEST_F(DrivesTest, DrivePathsResolveThroughTheTableWithEitherSeparator) {
    ::setenv("TANDRIX_DRIVES",
             "E=/media/me/STICK:removable;F=/mnt/cd/:cdrom;C=/:fixed;G=/mnt/a:b:remote", 1);
    struct ResolveCase {
        const char* path;
        std::string host;
    };
    // "E:KeyRing.txt" has no separator after the colon and still starts at the mount, so no
    // current folder per drive comes into play. For G the text is split at its last colon, leaving
    // "/mnt/a:b" as the mount and "remote" as the type.
    ResolveCase const cases[] = {
        {"E:/KeyRing.txt", "/media/me/STICK/KeyRing.txt"},
        {"E:\\KeyRing.txt", "/media/me/STICK/KeyRing.txt"},
        {"e:\\private\\home.key", "/media/me/STICK/private/home.key"},
        {"E:\\private/mixed\\name.key", "/media/me/STICK/private/mixed/name.key"},
        {"E:", "/media/me/STICK"},
        {"E:\\", "/media/me/STICK"},
        {"E:KeyRing.txt", "/media/me/STICK/KeyRing.txt"},
        {"F:\\disc.key", "/mnt/cd/disc.key"},  // a trailing separator of the mount is dropped
        {"C:\\", "/"},
        {"C:\\home\\me", "/home/me"},
        {"G:\\x", "/mnt/a:b/x"},  // the type follows the last colon
        // Host paths are left as they are, backslashes included.
        {"/home/me/a\\b.txt", "/home/me/a\\b.txt"},
        {"relative/name", "relative/name"},
        {"", ""},
    };
    for (ResolveCase const& c : cases) {
        SCOPED_TRACE(c.path);
        // This compares text only; the mounts need not exist. "E:\" loses its separator, while
        // "C:\" keeps "/" because dropping it would leave an empty path.
        EXPECT_EQ(ResolvePath(c.path), c.host);
    }
    EXPECT_EQ(ResolvePath(nullptr), "");
}

TEST_F(DrivesTest, AnUnknownLetterResolvesToAPathNothingCanOpenOrCreate) {
    ::setenv("TANDRIX_DRIVES", ("E=" + dir_ + ":removable").c_str(), 1);
    WriteBytes(Path("KeyRing.txt"), "ring");
    // The control case: it shows that the table is in force, so the failures below come from the
    // letter Q and not from a broken setup.
    HANDLE const known = CreateFileA("E:\\KeyRing.txt", GENERIC_READ, 0, OPEN_EXISTING, 0);
    EXPECT_NE(known, INVALID_HANDLE_VALUE);
    CloseHandle(known);
    // Even as root nothing can be made below an unknown drive.
    EXPECT_EQ(CreateFileA("Q:\\KeyRing.txt", GENERIC_READ, 0, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    // On Linux "Q:\new.txt" is a legal file name. If an unknown drive passed through unchanged,
    // CREATE_ALWAYS would make that file in the current folder.
    EXPECT_EQ(CreateFileA("Q:\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CreateDirectoryA("Q:\\folder"));
    // The bare letter is tried too, since "Q:" alone would be a legal folder name.
    EXPECT_FALSE(CreateDirectoryA("Q:"));
    EXPECT_EQ(GetFileAttributesA("Q:\\"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DrivesTest, DriveTypesForRootsAndForAnyHostPath) {
    ::setenv("TANDRIX_DRIVES",
             "C=/:fixed;E=/media/me/STICK:removable;F=/media/me/STICK/cd:cdrom;"
             "N=/net:remote;R=/dev/shm:ramdisk",
             1);
    struct TypeCase {
        const char* path;
        UINT type;
    };
    // A mount matches only up to a separator: "/media/me/STICK" begins "/media/me/STICKY/x", but
    // the next character is 'Y', so that path falls to C=/ and is fixed.
    TypeCase const cases[] = {
        {"E:/", DRIVE_REMOVABLE},
        {"E:\\", DRIVE_REMOVABLE},
        {"E:", DRIVE_REMOVABLE},
        {"e:\\", DRIVE_REMOVABLE},
        {"F:\\", DRIVE_CDROM},
        {"N:\\", DRIVE_REMOTE},
        {"R:\\", DRIVE_RAMDISK},
        {"C:\\", DRIVE_FIXED},
        {"Q:\\", DRIVE_NO_ROOT_DIR},
        {"/media/me/STICK", DRIVE_REMOVABLE},
        {"/media/me/STICK/", DRIVE_REMOVABLE},
        {"/media/me/STICK/keys/a.key", DRIVE_REMOVABLE},
        {"/media/me/STICK/cd/x", DRIVE_CDROM},  // the longest mount point wins
        {"/media/me/STICKY/x", DRIVE_FIXED},    // a prefix of a name is not its folder
        {"//media//me/STICK//x", DRIVE_REMOVABLE},
        {"/dev/shm/x", DRIVE_RAMDISK},
        {"/home/me", DRIVE_FIXED},
    };
    for (TypeCase const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetDriveTypeA(c.path), c.type);
    }
    // Without the host root in the table, other host paths are still fixed disks.
    ::setenv("TANDRIX_DRIVES", "E=/media/me/STICK:removable", 1);
    // The two kinds of path differ when nothing in the table matches: a host path counts as fixed,
    // while a drive letter has no root.
    EXPECT_EQ(GetDriveTypeA("/home/me"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("/media/me/STICK/a"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(DrivesTest, RelativeHostPathsAreTypedByTheCurrentFolder) {
    ::setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + dir_ + ":removable").c_str(), 1);
    std::filesystem::path const before = std::filesystem::current_path();
    // The current folder belongs to the whole process. The checks up to the restoring call are
    // EXPECTs, which carry on after a failure, so the old folder comes back either way.
    std::filesystem::current_path(dir_);
    // The name is first placed below dir_, where both C=/ and E match, and E wins as the longer
    // mount. The file itself is never created.
    EXPECT_EQ(GetDriveTypeA("some/file"), DRIVE_REMOVABLE);
    // A null path stands for the current folder.
    EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_REMOVABLE);
    std::filesystem::current_path(before);
}

TEST_F(DrivesTest, ErrorModeAnswersThePreviousOne) {
    // The starting mode is not assumed: it is kept here and put back by the last call, whose own
    // answer is checked as well.
    UINT const original = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
              SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(original), SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace
}  // namespace platform
