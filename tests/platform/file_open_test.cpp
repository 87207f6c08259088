// CreateFileA: every access, share mode and disposition, and the locks that stand for share
// modes, between handles of this process and against another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using FileOpenTest = tandrix::test::PlatformTest;

// Puts CreateFileA through tables of cases and judges each by the handle it returns and by the
// bytes on disk afterwards. The first tests open one handle at a time to check disposition,
// access, refused arguments, directories and permissions. The later ones walk the table kConflicts
// three ways: both handles in this process, the second in a forked child, and the first in a
// forked child. Files start with kOldBytes wherever a test must tell kept contents from emptied or
// overwritten ones. Many cases reuse one path, so each resets that file before it opens it.
constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string const kOldBytes = "old bytes";

// Judges only whether the call succeeded; the count is not looked at. A successful read moves the
// file position, so a caller that goes on to write at the start must seek back first.
bool CanRead(HANDLE file) {
    char byte = 0;
    DWORD read = 0;
    return ReadFile(file, &byte, 1, &read) != FALSE;
}

// Changes the file: on success an 'x' stands at the current position. A call that succeeds without
// writing its one byte counts as a failure.
bool CanWrite(HANDLE file) {
    DWORD written = 0;
    return WriteFile(file, "x", 1, &written) != FALSE && written == 1;
}

enum class After { Missing, Empty, Kept };

// Whether the open succeeds and what becomes of the file are separate answers: CREATE_NEW on an
// existing file must fail and still leave the old bytes.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool existsBefore;
    bool opens;
    After after;
};

TEST_F(FileOpenTest, DispositionsCreateKeepOrEmptyAsTheySay) {
    DispositionCase const cases[] = {
        {"create new, missing", CREATE_NEW, false, true, After::Empty},
        {"create new, exists", CREATE_NEW, true, false, After::Kept},
        {"create always, missing", CREATE_ALWAYS, false, true, After::Empty},
        {"create always, exists", CREATE_ALWAYS, true, true, After::Empty},
        {"open existing, missing", OPEN_EXISTING, false, false, After::Missing},
        {"open existing, exists", OPEN_EXISTING, true, true, After::Kept},
        {"open always, missing", OPEN_ALWAYS, false, true, After::Empty},
        {"open always, exists", OPEN_ALWAYS, true, true, After::Kept},
        {"truncate existing, missing", TRUNCATE_EXISTING, false, false, After::Missing},
        {"truncate existing, exists", TRUNCATE_EXISTING, true, true, After::Empty},
    };
    // Read-only access is left out because CREATE_ALWAYS and TRUNCATE_EXISTING are refused without
    // write access, which UnknownOrContradictoryFlagsAreRefused checks.
    for (DWORD const access : {kWrite, kReadWrite}) {
        for (DispositionCase const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (access == kWrite ? ", write" : ", read+write"));
            std::string const path = Path("file");
            // All rows share one path, so a file left by the row before would spoil a "missing"
            // row. The result is ignored because there may be nothing to remove.
            std::remove(path.c_str());
            if (c.existsBefore)
                WriteBytes(path, kOldBytes);
            HANDLE const file = CreateFileA(path.c_str(), access, 0, c.disposition, 0);
            EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
            // Nothing is written through the handle, so an empty file afterwards is the work of
            // the disposition alone.
            if (file != INVALID_HANDLE_VALUE) {
                EXPECT_TRUE(CloseHandle(file));
            }
            switch (c.after) {
                case After::Missing:
                    EXPECT_FALSE(Exists(path));
                    break;
                case After::Empty:
                    // Existence is checked on its own, so the row does not rest on what ReadBytes
                    // gives for a file that is not there.
                    EXPECT_TRUE(Exists(path));
                    EXPECT_EQ(ReadBytes(path), "");
                    break;
                case After::Kept:
                    EXPECT_EQ(ReadBytes(path), kOldBytes);
                    break;
            }
        }
    }
}

// Runs four accesses against four share modes, sixteen openings in all. Access 0 must still give a
// valid handle, one that neither reads nor writes.
TEST_F(FileOpenTest, AccessDecidesWhatAHandleMayDoWhateverItsShareMode) {
    struct AccessCase {
        DWORD access;
        bool reads;
        bool writes;
    };
    AccessCase const accesses[] = {
        {kRead, true, false}, {kWrite, false, true}, {kReadWrite, true, true}, {0, false, false}};
    for (AccessCase const& a : accesses) {
        // The zero is spelled DWORD{0} because a plain 0 is an int, and a braced list of mixed
        // types gives the loop no single element type.
        for (DWORD const share : {DWORD{0}, FILE_SHARE_READ, FILE_SHARE_WRITE, kShareBoth}) {
            SCOPED_TRACE("access " + std::to_string(a.access) + " share " + std::to_string(share));
            // Written afresh each round, since the writing cases leave an 'x' in the file.
            WriteBytes(Path("file"), kOldBytes);
            HANDLE const file = CreateFileA(Path("file").c_str(), a.access, share, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(CanRead(file), a.reads);
            // A successful read has moved the position to 1. Without this seek the read+write case
            // would write there and leave "oxd bytes" instead of "xld bytes".
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            EXPECT_EQ(CanWrite(file), a.writes);
            EXPECT_TRUE(CloseHandle(file));
            EXPECT_EQ(ReadBytes(Path("file")), a.writes ? "xld bytes" : kOldBytes);
        }
    }
}

// The file exists in every row, so a refusal comes from the arguments and not from a missing file.
TEST_F(FileOpenTest, UnknownOrContradictoryFlagsAreRefused) {
    struct RefusedCase {
        const char* name;
        DWORD access;
        DWORD share;
        DWORD disposition;
    };
    RefusedCase const cases[] = {
        {"unknown access bit", kRead | 0x10000000u, 0, OPEN_EXISTING},
        {"share delete", kRead, 0x4, OPEN_EXISTING},
        {"disposition 0", kRead, 0, 0},
        {"disposition 6", kRead, 0, 6},
        {"create always without write", kRead, 0, CREATE_ALWAYS},
        {"truncate without write", kRead, 0, TRUNCATE_EXISTING},
    };
    for (RefusedCase const& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("file"), kOldBytes);
        EXPECT_EQ(CreateFileA(Path("file").c_str(), c.access, c.share, c.disposition, 0),
                  INVALID_HANDLE_VALUE);
        // The refusal has to come before the file is touched: a CREATE_ALWAYS or TRUNCATE_EXISTING
        // that emptied the file and then failed would show here.
        EXPECT_EQ(ReadBytes(Path("file")), kOldBytes);
    }
    EXPECT_EQ(CreateFileA(nullptr, kRead, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("", kRead, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
}

// Five dispositions with three accesses make fifteen tries. Some would be refused for any path,
// such as CREATE_ALWAYS with read access, but the others hang on the path being a directory.
TEST_F(FileOpenTest, ADirectoryIsNeverOpenedAsAFile) {
    std::filesystem::create_directory(Path("folder"));
    WriteBytes(Path("folder/inside"), kOldBytes);
    for (DWORD const disposition :
         {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING, CREATE_NEW}) {
        for (DWORD const access : {kRead, kWrite, kReadWrite}) {
            SCOPED_TRACE("disposition " + std::to_string(disposition) + " access " +
                         std::to_string(access));
            EXPECT_EQ(CreateFileA(Path("folder").c_str(), access, 0, disposition, 0),
                      INVALID_HANDLE_VALUE);
        }
    }
    // Read once after all the tries, to show that none of them replaced or emptied the folder.
    EXPECT_EQ(ReadBytes(Path("folder/inside")), kOldBytes);
}

TEST_F(FileOpenTest, ANewReadOnlyFileGetsNoWritePermission) {
    HANDLE const file =
        CreateFileA(Path("ro").c_str(), kWrite, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CanWrite(file));  // the creating handle still writes
    CloseHandle(file);
    EXPECT_NE(GetFileAttributesA(Path("ro").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// Whatever the umask, a file made for key material is its owner's alone; others follow the
// umask as usual.
TEST_F(FileOpenTest, NewFilesGetTheModeTheirAttributesAskFor) {
    // The expected mode is what the attributes ask for with the umask's bits taken away: 0666
    // under umask 022 gives 0644, while 0600 has no bits that 022 removes. The rows with umask 0
    // show the request itself, as nothing is masked.
    struct ModeCase {
        const char* name;
        DWORD attributes;
        mode_t umask;
        mode_t mode;
    };
    ModeCase const cases[] = {
        {"normal", FILE_ATTRIBUTE_NORMAL, 022, 0644},
        {"normal, open umask", FILE_ATTRIBUTE_NORMAL, 0, 0666},
        {"owner only", FILE_ATTRIBUTE_OWNER_ONLY, 022, 0600},
        {"owner only, open umask", FILE_ATTRIBUTE_OWNER_ONLY, 0, 0600},
        {"owner only, read-only", FILE_ATTRIBUTE_OWNER_ONLY | FILE_ATTRIBUTE_READONLY, 0, 0400},
    };
    for (ModeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // CREATE_NEW fails on an existing file, so each row gets a path of its own made from its
        // name.
        std::string const path = Path(std::string("mode ") + c.name);
        // The umask belongs to the whole process. It is put back straight after the open and
        // before the ASSERT, which could leave the test early and pass the changed mask on to
        // later tests.
        mode_t const previous = ::umask(c.umask);
        HANDLE const file = CreateFileA(path.c_str(), kWrite, 0, CREATE_NEW, c.attributes);
        ::umask(previous);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // st_mode also holds the file type, so only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

struct Opening {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

// secondOpens is the answer while the first handle is still open. Order is part of the case: an
// exclusive read before a shared one and the reverse are separate rows, both refused.
struct ConflictCase {
    const char* name;
    Opening first;
    Opening second;
    bool secondOpens;
};

// The openings the program makes, each against the others.
ConflictCase const kConflicts[] = {
    {"read excl / read excl", {kRead, 0, OPEN_EXISTING}, {kRead, 0, OPEN_EXISTING}, false},
    {"read excl / read shared",
     {kRead, 0, OPEN_EXISTING},
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     false},
    {"read shared / read excl",
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     {kRead, 0, OPEN_EXISTING},
     false},
    {"read shared / read shared",
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     true},
    {"read shared / read+write share both",
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     {kReadWrite, kShareBoth, OPEN_EXISTING},
     true},
    {"write excl / read excl", {kWrite, 0, OPEN_EXISTING}, {kRead, 0, OPEN_EXISTING}, false},
    {"read excl / create always", {kRead, 0, OPEN_EXISTING}, {kWrite, 0, CREATE_ALWAYS}, false},
    {"read shared / create always",
     {kRead, FILE_SHARE_READ, OPEN_EXISTING},
     {kWrite, 0, CREATE_ALWAYS},
     false},
    {"read excl / truncate existing",
     {kRead, 0, OPEN_EXISTING},
     {kReadWrite, 0, TRUNCATE_EXISTING},
     false},
    {"read+write excl / open always",
     {kReadWrite, 0, OPEN_EXISTING},
     {kReadWrite, 0, OPEN_ALWAYS},
     false},
    {"read+write excl / read+write excl",
     {kReadWrite, 0, OPEN_EXISTING},
     {kReadWrite, 0, OPEN_EXISTING},
     false},
};

// The caller owns the handle and must close it, or its lock would reach into the next row on the
// same path.
HANDLE Open(std::string const& path, Opening const& o) {
    return CreateFileA(path.c_str(), o.access, o.share, o.disposition, 0);
}

TEST_F(FileOpenTest, ALockOfOneHandleStopsTheNextInThisProcess) {
    for (ConflictCase const& c : kConflicts) {
        SCOPED_TRACE(c.name);
        std::string const path = Path("file");
        WriteBytes(path, kOldBytes);
        HANDLE const first = Open(path, c.first);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE const second = Open(path, c.second);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        // A refused truncating open leaves every byte.
        if (!c.secondOpens) {
            EXPECT_EQ(ReadBytes(path), kOldBytes);
        }
        EXPECT_TRUE(CloseHandle(first));
        // Once the first handle is closed the file is free again.
        HANDLE const again = Open(path, c.second);
        // The same opening that may have been refused now has to succeed, which shows that the
        // first handle stood in its way and not its own arguments.
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

// Runs body in a child process and answers its exit status.
template <typename Body>
int InChild(Body body) {
    // The child leaves through _exit, so it runs neither the rest of the test program nor its exit
    // handlers. The body's result must fit an exit status, 0 to 255.
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 255, which matches neither of the answers 0 and 1 that the
    // caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(FileOpenTest, ALockHeldHereStopsAnotherProcess) {
    for (ConflictCase const& c : kConflicts) {
        SCOPED_TRACE(c.name);
        std::string const path = Path("file");
        WriteBytes(path, kOldBytes);
        HANDLE const first = Open(path, c.first);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // A failed expectation in the child would be recorded only in the child's copy of the test
        // state, so the answer travels as the exit status: 0 for opened, 1 for refused.
        int const status = InChild([&] {
            // The child's inherited descriptor shares this lock, so it opens afresh.
            HANDLE const second = Open(path, c.second);
            return second != INVALID_HANDLE_VALUE ? 0 : 1;
        });
        EXPECT_EQ(status, c.secondOpens ? 0 : 1);
        if (!c.secondOpens) {
            EXPECT_EQ(ReadBytes(path), kOldBytes);
        }
        CloseHandle(first);
    }
}

TEST_F(FileOpenTest, ALockHeldByAnotherProcessStopsThisOne) {
    for (ConflictCase const& c : kConflicts) {
        SCOPED_TRACE(c.name);
        std::string const path = Path("file");
        WriteBytes(path, kOldBytes);
        // Two pipes set the order: over "locked" the child reports that its open is done, and over
        // "release" this process lets it go. In each, index 0 is the reading end and index 1 the
        // writing end.
        int locked[2];
        int release[2];
        ASSERT_EQ(::pipe(locked), 0);
        ASSERT_EQ(::pipe(release), 0);
        pid_t const child = ::fork();
        if (child == 0) {
            HANDLE const first = Open(path, c.first);
            char const state = first != INVALID_HANDLE_VALUE ? 'y' : 'n';
            (void)!::write(locked[1], &state, 1);
            char ignored = 0;
            (void)!::read(release[0], &ignored, 1);  // hold the lock until told
            ::_exit(0);
        }
        char state = 0;
        // Blocks until the child has tried its open, so the second open below cannot run ahead of
        // the lock.
        ASSERT_EQ(::read(locked[0], &state, 1), 1);
        ASSERT_EQ(state, 'y');
        HANDLE const second = Open(path, c.second);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        if (!c.secondOpens) {
            EXPECT_EQ(ReadBytes(path), kOldBytes);
        }
        char const go = 'g';
        // Sent only after the second open has been judged. The wait that follows must finish
        // before the last open, or the child might still hold its lock.
        ASSERT_EQ(::write(release[1], &go, 1), 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every row makes two new pipes, so without this four descriptors would pile up per row.
        for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
        // The child has gone and its lock with it.
        HANDLE const again = Open(path, c.second);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

}  // namespace
}  // namespace platform
