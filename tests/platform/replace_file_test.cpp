// The replace helper: what the replaced file's owner set up stays, a failure leaves the
// folder as it was, and named temporaries are either live (locked) or removed.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform_fixture.h"
#include "support/second_account.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Runs the replacement helper against real files in the test's folder and compares names, bytes
// and modes with what was there before. Replace() bundles create, write and commit for tests that
// only need the outcome; tests that interfere between the start and the commit make the three
// calls themselves. Several tests run a pass with unnamed temporaries and then one with named
// ones. The switch between them is an environment variable, so it is shared by the whole process:
// the unnamed pass has to come first, and TearDown clears the variable.
class ReplaceFileTest : public tandrix::test::PlatformTest {
  public:
    // The named passes set this variable and do not unset it, even when an ASSERT ends the test
    // early. Left in place, it would turn the next test's unnamed pass in this process into a
    // second named one.
    void TearDown() override {
        ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
        PlatformTest::TearDown();
    }

    // Everything in the folder (tests/support/files.h).
    static tandrix::test::Snapshot Content(const std::string& folder) {
        // A file is recorded with its bytes, a folder as "/" and a link as "-> " and its target,
        // so two equal snapshots mean that links were neither followed nor swapped for files.
        return tandrix::test::TakeSnapshot(folder);
    }
    // stat follows links, so a link's path answers its target's mode. The mask 07777 keeps the
    // set-id and sticky bits beside the permissions. When stat fails, the test is marked failed
    // and the zeroed struct gives 0.
    static mode_t Mode(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Writes bytes through the helper; answers whether the commit succeeded.
    static bool Replace(const std::string& target, const std::string& bytes, DWORD flags = 0) {
        // There is no handle to close when the start is refused, so this path only reports the
        // failure.
        const HANDLE file = CreateReplacementFile(target.c_str(), flags);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // A failed write closes the handle without a commit, which gives the replacement up and
        // leaves the target as it was.
        if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written) == FALSE) {
            CloseHandle(file);
            return false;
        }
        // No CloseHandle follows, whether the commit succeeds or fails: the tests treat the handle
        // as used up by this call.
        return CommitReplacementFile(file) != FALSE;
    }
    // umask() can only be read by setting it, so a passing value goes in and the old one is put
    // back at once. The mask belongs to the process: a file made by another thread in between
    // would get 022.
    static mode_t Umask() {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }
};

TEST_F(ReplaceFileTest, WhatTheUserSetUpStays) {
    // One row of the table: arrange builds the folder, the loop replaces the answered path with
    // "new", then check looks at what is special to the row. The fixture is passed in because the
    // table is built once and used for both passes.
    struct Case {
        const char* name;
        // Lays out the folder; answers the path the helper is given.
        std::function<std::string(ReplaceFileTest&)> arrange;
        DWORD flags;
        // Checks afterwards; the replaced file's content is "new" in every case.
        std::function<void(ReplaceFileTest&)> check;
    };
    const Case cases[] = {
        {"mode 0600 stays 0600",
         [](ReplaceFileTest& t) {
             const std::string p = t.WriteInFolder("out.txt", "old");
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
             return p;
         },
         0, [](ReplaceFileTest& t) { EXPECT_EQ(Mode(t.Path("out.txt")), 0600u); }},
        {"a write-only file stays write-only",
         [](ReplaceFileTest& t) {
             const std::string p = t.WriteInFolder("out.txt", "old");
             // permissions() replaces the whole mode unless told otherwise, so this leaves 0200:
             // the old file's mode has to be carried over although its owner may not read it.
             fs::permissions(p, fs::perms::owner_write);
             return p;
         },
         0,
         [](ReplaceFileTest& t) {
             EXPECT_EQ(Mode(t.Path("out.txt")), 0200u);
             // The loop reads the target after this check, which a user other than root cannot do
             // at 0200. The read bit is added only once the mode has been compared.
             fs::permissions(t.Path("out.txt"), fs::perms::owner_read, fs::perm_options::add);
         }},
        {"a new file gets the default mode", [](ReplaceFileTest& t) { return t.Path("out.txt"); },
         0, [](ReplaceFileTest& t) { EXPECT_EQ(Mode(t.Path("out.txt")), 0666u & ~Umask()); }},
        {"a new key file is its owner's alone",
         [](ReplaceFileTest& t) { return t.Path("out.txt"); }, REPLACE_KEY_MATERIAL,
         [](ReplaceFileTest& t) { EXPECT_EQ(Mode(t.Path("out.txt")), 0600u); }},
        {"a key file never becomes readable by others",
         [](ReplaceFileTest& t) {
             // The old file is 0444. With the key flag only the owner's bits survive, 0444 & 0700
             // = 0400, and the owner does not gain the write bit either.
             const std::string p = t.WriteInFolder("out.txt", "old");
             fs::permissions(
                 p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return p;
         },
         REPLACE_KEY_MATERIAL,
         [](ReplaceFileTest& t) { EXPECT_EQ(Mode(t.Path("out.txt")), 0400u); }},
        {"a symbolic link stays and its target is replaced",
         [](ReplaceFileTest& t) {
             t.WriteInFolder("real/out.txt", "old");
             fs::permissions(t.Path("real/out.txt"),
                             fs::perms::owner_read | fs::perms::owner_write);
             // A relative target counts from the folder that holds the link, not from the current
             // folder, so the helper has to resolve it the same way to reach real/out.txt.
             fs::create_symlink("real/out.txt", t.Path("link.txt"));
             return t.Path("link.txt");
         },
         0,
         [](ReplaceFileTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.Path("link.txt")));
             EXPECT_EQ(ReadBytes(t.Path("real/out.txt")), "new");
             EXPECT_EQ(Mode(t.Path("real/out.txt")), 0600u);
             // The temporary was made beside the real file, not beside the link.
             EXPECT_EQ(t.Content(t.Path("real")).size(), 1u);
         }},
        {"a dangling symbolic link makes its target",
         [](ReplaceFileTest& t) {
             // Only the last part of the link's target is missing. The folder has to exist, since
             // the new file is made in it.
             fs::create_directories(t.Path("real"));
             fs::create_symlink("real/made.txt", t.Path("out.txt"));
             return t.Path("out.txt");
         },
         0,
         [](ReplaceFileTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.Path("out.txt")));
             EXPECT_EQ(ReadBytes(t.Path("real/made.txt")), "new");
         }},
        // The name given is replaced; other names of the old file keep the old content.
        {"a hard link keeps the old content",
         [](ReplaceFileTest& t) {
             const std::string p = t.WriteInFolder("out.txt", "old");
             fs::create_hard_link(p, t.Path("other.txt"));
             return p;
         },
         0,
         [](ReplaceFileTest& t) {
             EXPECT_EQ(ReadBytes(t.Path("other.txt")), "old");
             // A count of 1 shows that a new file took over the name. Writing into the old file
             // would have left the count at 2 and changed other.txt as well.
             EXPECT_EQ(fs::hard_link_count(t.Path("out.txt")), 1u);
         }},
        {"the group of a file of the user's own stays (when the process may give it)",
         [](ReplaceFileTest& t) {
             const std::string p = t.WriteInFolder("out.txt", "old");
             // Only root may give a file to a group it does not belong to. The number needs no
             // entry in the group file, as chown takes any id.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(p.c_str(), 0, 23456), 0);
             }
             return p;
         },
         0,
         [](ReplaceFileTest& t) {
             struct stat info {};
             ASSERT_EQ(::stat(t.Path("out.txt").c_str(), &info), 0);
             EXPECT_EQ(info.st_uid, ::geteuid());
             // As root the odd group 23456 must have been carried over. Any other user left the
             // file's group alone and expects the process's own effective group.
             EXPECT_EQ(info.st_gid, ::geteuid() == 0 ? 23456u : ::getegid());
         }},
    };
    // The order matters: nothing in the loop unsets the variable, so a named pass run first would
    // make the unnamed one named too.
    for (const bool named : {false, true}) {
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed"));
            // The cases share names such as out.txt and real, so what the last one left would make
            // create_symlink fail or give the next one a wrong start.
            for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
            const std::string target = c.arrange(*this);
            ASSERT_TRUE(Replace(target, "new", c.flags));
            c.check(*this);
            EXPECT_EQ(ReadBytes(target), "new");
            // No temporary stays.
            for (const auto& [name, bytes] : Content(dir_))
                EXPECT_EQ(name.find(".tandrix-"), std::string::npos) << name;
        }
    }
}

// A replaced file hands over no set-id or sticky bits, and a file of another account hands
// over neither its mode nor its owner: the user's output is never -rwsrwsrwx, whoever made
// the older file.
TEST_F(ReplaceFileTest, NoSetIdBitsAndNothingOfAnotherAccount) {
    const std::optional<tandrix::test::Account> other = tandrix::test::SecondAccount();
    // The mode a plain new file gets. With a umask of 022 this is 0666 & ~022 = 0644.
    const mode_t fresh = 0666 & ~Umask();
    struct Case {
        const char* name;
        mode_t mode;
        bool foreign;
        DWORD flags;
        mode_t expected;
    };
    // A file of the user's own keeps mode & 0777 and the umask takes nothing from it: 06755 gives
    // 0755, and 01777 gives 0777 even under 022. The mode of another account's file does not count
    // at all; the result is that of a new file, fresh or 0600 for a key.
    const Case cases[] = {
        {"the user's own 6755 file", 06755, false, 0, 0755},
        {"the user's own sticky 1777 file", 01777, false, 0, 0777},
        {"the user's own 6700 key file", 06700, false, REPLACE_KEY_MATERIAL, 0700},
        {"another account's 6777 file", 06777, true, 0, fresh},
        {"another account's 0600 file", 0600, true, 0, fresh},
        {"another account's 6777 key file", 06777, true, REPLACE_KEY_MATERIAL, 0600},
    };
    // GTEST_SKIP returns from the test, so the skip is only noted here and reported after the
    // cases that need no second account have run in both passes.
    bool skipped = false;
    for (const bool named : {false, true}) {
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed"));
            if (c.foreign && !other) {
                skipped = true;
                continue;
            }
            const std::string target = WriteInFolder("out.bin", "old");
            if (c.foreign) {
                // The owner first: a change of owner clears set-id bits.
                ASSERT_EQ(::chown(target.c_str(), other->uid, other->gid), 0);
            }
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            ASSERT_TRUE(Replace(target, "new", c.flags));
            EXPECT_EQ(ReadBytes(target), "new");
            EXPECT_EQ(Mode(target), c.expected);
            struct stat info {};
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            // This holds for the foreign rows too: the replacement is a new file of the running
            // user, and the old owner is not copied.
            EXPECT_EQ(info.st_uid, ::geteuid());
            // The next case starts without out.bin, so no mode or owner carries over from this
            // one.
            fs::remove(target);
        }
    }
    if (skipped)
        GTEST_SKIP() << "the cases of another account's file need root to make one";
}

// Which links of another account the helper follows: the kernel's protected_symlinks rule,
// with a sticky group share counted as shared, and the same for a relative path and for a
// link reached past "..".
TEST_F(ReplaceFileTest, ALinkOfAnotherAccountIsFollowedOnlyWhereTheRuleAllows) {
    const std::optional<tandrix::test::Account> other = tandrix::test::SecondAccount();
    if (!other)
        GTEST_SKIP() << "needs root to plant links as another account";
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderOfTheLinksOwner;
        // The path given, relative to the test's folder.
        const char* given;
        bool followed;
    };
    // A link is refused when its folder is sticky, is writable by group or others, and belongs to
    // someone other than the link's owner. The three followed rows each break one of these
    // conditions: 01755 is not writable by others, 0777 is not sticky, and the last one's folder
    // has the link's owner.
    const Case cases[] = {
        {"a sticky folder writable by all", 01777, false, "shared/out.txt", false},
        {"a sticky folder writable by its group", 01770, false, "shared/out.txt", false},
        {"a sticky folder only its owner writes", 01755, false, "shared/out.txt", true},
        {"a folder writable by all but not sticky", 0777, false, "shared/out.txt", true},
        {"a sticky folder of the link's owner", 01777, true, "shared/out.txt", true},
        {"a relative path", 01777, false, "./shared/out.txt", false},
        {"past a \"..\"", 01777, false, "real/../shared/out.txt", false},
    };
    const std::string cwd = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        tandrix::test::MakeFolderWithMode(Path("shared"), c.folderMode);
        if (c.folderOfTheLinksOwner) {
            ASSERT_EQ(::chown(Path("shared").c_str(), other->uid, other->gid), 0);
        }
        WriteInFolder("real/file.txt", "old");
        tandrix::test::PlantLinkAs(*other, Path("real/file.txt"), Path("shared/out.txt"));
        // The given paths are relative, so they only work from the test's folder. No ASSERT stands
        // between this change and the way back, so a failing case cannot leave the process in a
        // folder that is later removed.
        fs::current_path(dir_);
        const std::optional<RefusedLink> refused = FindRefusedLink(c.given);
        const bool replaced = Replace(c.given, "new");
        fs::current_path(cwd);
        EXPECT_EQ(replaced, c.followed);
        EXPECT_EQ(ReadBytes(Path("real/file.txt")), c.followed ? "new" : "old");
        // The query and the replacement must agree: a link is reported exactly when the
        // replacement refuses it.
        EXPECT_EQ(refused.has_value(), !c.followed);
        if (refused) {
            // The link is named by its place in the test's folder however it was reached:
            // "./shared/out.txt" and "real/../shared/out.txt" both give shared/out.txt.
            EXPECT_EQ(refused->path, Path("shared/out.txt"));
            EXPECT_EQ(refused->owner, other->name);
        }
    }
}

// A folder on the way that turns into a link between the start and the commit (the folder of
// someone who may rename it) does not take the new file elsewhere.
TEST_F(ReplaceFileTest, AFolderThatBecameALinkBeforeTheCommitGetsNothing) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        // remove_all deletes the link left by the first pass without following it, so shared/box
        // can be made as a real folder again.
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        fs::create_directories(Path("shared/box"));
        fs::create_directories(Path("elsewhere"));
        const HANDLE file = CreateReplacementFile(Path("shared/box/out.txt").c_str(), 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_NE(WriteFile(file, "new", 3, &written), FALSE);
        // The open replacement belongs to the folder now called "old box". The link then takes the
        // old name and leads to a writable folder, so a commit that only looked the path up again
        // would succeed there.
        fs::rename(Path("shared/box"), Path("shared/old box"));
        fs::create_symlink(Path("elsewhere"), Path("shared/box"));
        EXPECT_EQ(CommitReplacementFile(file), FALSE);
        EXPECT_TRUE(Content(Path("elsewhere")).empty());
        // The new file must not turn up in the moved folder either: the commit fails as a whole
        // and does not pick one of the two places.
        EXPECT_FALSE(Exists(Path("shared/old box/out.txt")));
    }
}

TEST_F(ReplaceFileTest, AFailureLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<void(ReplaceFileTest&, HANDLE)> fail;  // with the replacement open
    };
    const Case cases[] = {
        {"closed without a commit", [](ReplaceFileTest&, HANDLE file) { CloseHandle(file); }},
        {"a target another handle holds",
         [](ReplaceFileTest& t, HANDLE file) {
             // Share mode 0 lets nobody else use the file, so the commit has to fail while this
             // handle is open. It is closed afterwards so that the hold does not reach the next
             // case.
             const HANDLE held =
                 CreateFileA(t.Path("out.txt").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
             EXPECT_EQ(CommitReplacementFile(file), FALSE);
             CloseHandle(held);
         }},
        {"abandoned",
         [](ReplaceFileTest&, HANDLE file) {
             // The call takes no handle: it gives up the replacements that are open, and a later
             // commit of one of them has to fail.
             AbandonReplacements();
             EXPECT_EQ(CommitReplacementFile(file), FALSE);
         }},
        {"a failing rename",
         [](ReplaceFileTest&, HANDLE file) {
             // Armed only now, after the setup, so that the first rename it meets is the one of
             // the commit.
             faults::FailNth(faults::Operation::Rename, 1);
             EXPECT_EQ(CommitReplacementFile(file), FALSE);
         }},
    };
    for (const bool named : {false, true}) {
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed"));
            WriteInFolder("out.txt", "old");
            const auto before = Content(dir_);
            const HANDLE file = CreateReplacementFile(Path("out.txt").c_str(), 0);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            ASSERT_NE(WriteFile(file, "partial", 7, &written), FALSE);
            // The folder holds one file before. An unnamed temporary adds no entry, so the count
            // stays 1; a named one makes it 2. This also proves that the variable really switches
            // the kind.
            EXPECT_EQ(Content(dir_).size(), before.size() + (named ? 1u : 0u));
            c.fail(*this, file);
            // Disarms the fault before the folder is read and before the next case, in case the
            // failing operation did not use it up.
            faults::Reset();
            EXPECT_EQ(tandrix::test::SnapshotDifferences(before, Content(dir_)), "");
        }
    }
}

TEST_F(ReplaceFileTest, AFolderThatCannotBeWrittenGetsNothing) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        // Permission bits do not stop root, so the locked folder below would prove nothing.
        if (::geteuid() == 0) {
            // Root writes into any folder of a normal file system; procfs refuses even root.
            EXPECT_EQ(CreateReplacementFile("/proc/sys/kernel/tandrix-test", 0),
                      INVALID_HANDLE_VALUE);
            continue;
        }
        WriteInFolder("locked/out.txt", "old");
        // Read and execute without write: the target can still be found and the folder listed, but
        // no entry can be made or renamed in it.
        fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(Replace(Path("locked/out.txt"), "new"));
        EXPECT_EQ(ReadBytes(Path("locked/out.txt")), "old");
        EXPECT_EQ(Content(Path("locked")).size(), 1u);
        // The write permission has to come back, or neither the next pass nor the clean-up could
        // change the folder's entries.
        fs::permissions(Path("locked"), fs::perms::owner_all);
    }
}

// A target that no write could reach gets no replacement, and the names that stand for it
// stay as they are: the kernel would refuse to open it too.
TEST_F(ReplaceFileTest, ATargetNoWriteReachesIsRefused) {
    struct Case {
        const char* name;
        std::function<void(ReplaceFileTest&)> arrange;  // of the name "out.txt"
    };
    const Case cases[] = {
        {"a loop of symbolic links",
         [](ReplaceFileTest& t) {
             // create_symlink does not look at the target, so the first link may name one that
             // does not exist yet; the second closes the loop.
             fs::create_symlink("loop.txt", t.Path("out.txt"));
             fs::create_symlink("out.txt", t.Path("loop.txt"));
         }},
        {"a symbolic link to itself",
         [](ReplaceFileTest& t) { fs::create_symlink("out.txt", t.Path("out.txt")); }},
        {"a folder", [](ReplaceFileTest& t) { fs::create_directories(t.Path("out.txt")); }},
        {"a symbolic link to a folder",
         [](ReplaceFileTest& t) {
             fs::create_directories(t.Path("real"));
             fs::create_symlink("real", t.Path("out.txt"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        c.arrange(*this);
        const auto before = Content(dir_);
        // The refusal comes from the start already, not from the commit, so no temporary may have
        // been made by then.
        EXPECT_EQ(CreateReplacementFile(Path("out.txt").c_str(), 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Content(dir_), before);
    }
}

// A named temporary that nobody holds is what a killed process left: the next replacement
// in that folder removes it, and nothing else.
TEST_F(ReplaceFileTest, OrphanedTemporariesAreRemovedAndNothingElse) {
    WriteInFolder(".tandrix-abc123.tmp", "an orphan");
    // This name and the next three each differ from the orphan's in one point: the "key-" part,
    // five characters instead of six, capitals, and no leading dot.
    WriteInFolder(".tandrix-key-abc123.tmp", "a key temporary");
    WriteInFolder(".tandrix-abc12.tmp", "another name");
    WriteInFolder(".tandrix-ABC123.tmp", "another name");
    WriteInFolder("tandrix-abc123.tmp", "another name");
    const std::string live = WriteInFolder(".tandrix-live00.tmp", "a live temporary");
    // A flock belongs to the open file, not to the process. The helper's own open of this file
    // therefore meets the lock although the same process holds it.
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directories(Path("sub"));
    WriteInFolder("sub/.tandrix-abc123.tmp", "in another folder");
    // Named like an orphan, but no temporary of ours: neither a link nor what it names goes.
    fs::create_symlink("sub/.tandrix-abc123.tmp", Path(".tandrix-link00.tmp"));
    fs::create_directories(Path(".tandrix-fold00.tmp"));

    ASSERT_TRUE(Replace(Path("out.txt"), "new"));
    auto content = Content(dir_);
    EXPECT_EQ(content.count(".tandrix-abc123.tmp"), 0u);
    // Only the copy of the listing is trimmed here. The file in sub is checked on disk further
    // down.
    content.erase("sub");
    content.erase("sub/.tandrix-abc123.tmp");
    EXPECT_EQ(content, (std::map<std::string, std::string>{
                           {".tandrix-link00.tmp", "-> sub/.tandrix-abc123.tmp"},
                           {".tandrix-fold00.tmp", "/"},
                           {".tandrix-key-abc123.tmp", "a key temporary"},
                           {".tandrix-abc12.tmp", "another name"},
                           {".tandrix-ABC123.tmp", "another name"},
                           {"tandrix-abc123.tmp", "another name"},
                           {".tandrix-live00.tmp", "a live temporary"},
                           {"out.txt", "new"},
                       }));
    EXPECT_TRUE(Exists(Path("sub/.tandrix-abc123.tmp")));
    // A key file's replacement sweeps nothing.
    ::close(held);
    // With the lock gone the once live file is an orphan like the first one, and a plain
    // replacement would remove it. That it is still there shows that the key flag leaves the sweep
    // out.
    ASSERT_TRUE(Replace(Path("KeyFile.txt"), "key", REPLACE_KEY_MATERIAL));
    EXPECT_TRUE(Exists(live));
}

}  // namespace
}  // namespace platform
