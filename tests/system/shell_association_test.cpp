/*
 * Checks the registry values that registering the program for its documents leaves behind, the
 * command and icon texts stored in them, the lookup of the desktop folder, and how the running
 * program finds its own path. Most tests set App().programDir, call RegisterShellAssociation and
 * then walk kEntries, comparing what Value reads with what Expected builds. Reading has side
 * effects: Value makes the root writable and creates a key that is missing. A test that refuses a
 * root must therefore do so after any read of that root and before the registration it wants to
 * see fail.
 */
#include "system/shell_association.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/directories.h"
#include "platform/testing/hooks.h"
#include "system/desktop_path.h"
#include "system_fixture.h"

namespace tandrix {
namespace {

using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// One expected registry value. A null value name stands for the key's default value. The data
// field names a kind of text instead of holding it, because commands and icons depend on a program
// directory that is known only while a test runs; Expected turns the kind into text.
struct Entry {
    HKEY root;
    const char* subKey;
    const char* value;
    enum { kVerb, kClass, kApplication, kCommand, kIcon } data;
};

// The eight values the association leaves.
const Entry kEntries[] = {
    {HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\shell", nullptr, Entry::kVerb},
    {HKEY_LOCAL_MACHINE, "Software\\Applications\\Tandrix.exe\\shell\\DeTandrix\\Command", nullptr,
     Entry::kCommand},
    {HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\shell\\DeTandrix\\Command", nullptr,
     Entry::kCommand},
    {HKEY_CLASSES_ROOT, ".tdx", nullptr, Entry::kClass},
    {HKEY_CLASSES_ROOT, "Tandrix\\shell\\DeTandrix\\Command", nullptr, Entry::kCommand},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tdx",
     "Application", Entry::kApplication},
    {HKEY_CLASSES_ROOT, "Tandrix\\DefaultIcon", nullptr, Entry::kIcon},
    {HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\DefaultIcon", nullptr, Entry::kIcon},
};

class ShellAssociationTest : public test::SystemTest {
  protected:
    void SetUp() override {
        // The base fixture goes first, then the three roots are opened. The tests that refuse a
        // root have no clean-up step of their own, so opening them here keeps one test's refusal
        // from deciding the outcome of the next.
        SystemTest::SetUp();
        for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            platform::SetRegistryRootWritable(root, true);
        }
    }

    // The value's text, or "<missing>" when its key does not exist, or "<error N>".
    static std::string Value(HKEY root, const char* subKey, const char* name) {
        // Opening for reading creates a missing key, which the disposition reveals.
        platform::SetRegistryRootWritable(root, true);
        HKEY key = nullptr;
        platform::DWORD disposition = 0;
        // A null name, passed on below as the value name, reads the key's default value. The
        // disposition tells whether this call found the key or had to create it, and that is the
        // sole evidence that the key was absent before.
        if (platform::RegCreateKeyExA(root, subKey, 0, nullptr, 0, platform::KEY_READ, nullptr,
                                      &key, &disposition) != platform::ERROR_SUCCESS) {
            return "<cannot open>";
        }
        // Zero-filled, so a value shorter than the buffer ends properly even if it was stored
        // without its terminator.
        char text[600] = {};
        platform::DWORD size = sizeof text;
        const platform::LSTATUS status = platform::RegQueryValueExA(
            key, name, nullptr, nullptr, reinterpret_cast<platform::BYTE*>(text), &size);
        // Closed before the results are judged, so the returns below cannot leak the handle.
        platform::RegCloseKey(key);
        // This test has to come before the status check. A key created a moment ago holds no
        // value, so its query fails too and would be reported as an error instead of as missing.
        // Because the key now exists, a second read of it no longer says "<missing>".
        if (disposition == platform::REG_CREATED_NEW_KEY)
            return "<missing>";
        if (status != platform::ERROR_SUCCESS)
            return "<error " + std::to_string(status) + ">";
        return text;
    }

    // The file name "tandrix" is written out here, while the tests pass App().programName to the
    // code under test, so the two agree as long as a test leaves that name as the fixture set it.
    // The directory must end in a slash, since the name is appended directly.
    static std::string Expected(const Entry& entry, const std::string& programDir) {
        switch (entry.data) {
            case Entry::kVerb:
                return "DeTandrix";
            case Entry::kClass:
                return "Tandrix";
            case Entry::kApplication:
                return "Tandrix.exe";
            case Entry::kCommand:
                // For "/opt/tandrix/" this gives "/opt/tandrix/tandrix" "%1", quotes included. The
                // shell puts the document's path in place of %1, and the quotes keep a path with
                // blanks together as one argument.
                return "\"" + programDir + "tandrix\" \"%1\"";
            case Entry::kIcon:
                // An icon location has the form file,index and takes no quotes, even when the path
                // contains blanks.
                return programDir + "tandrix,2";
        }
        return {};
    }

    void ExpectAllEntries(const std::string& programDir) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the trace names the
        // key, so one run shows every row that is wrong.
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(entry.subKey);
            EXPECT_EQ(Value(entry.root, entry.subKey, entry.value), Expected(entry, programDir));
        }
    }
};

TEST_F(ShellAssociationTest, TextsFromTheProgramDirectory) {
    struct Case {
        const char* programDir;
        const char* command;
        const char* icon;
    };
    const Case cases[] = {
        {"/opt/tandrix/", "\"/opt/tandrix/tandrix\" \"%1\"", "/opt/tandrix/tandrix,2"},
        // Blanks: the program's path and the argument each stand between double quotes.
        {"/home/me/my apps/Tan drix/", "\"/home/me/my apps/Tan drix/tandrix\" \"%1\"",
         "/home/me/my apps/Tan drix/tandrix,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programDir);
        // The views passed below look into App(), so the directory has to be set before they are
        // taken.
        App().programDir = c.programDir;
        EXPECT_EQ(AssociationCommandText({App().programDir.View(), App().programName.View()}),
                  c.command);
        EXPECT_EQ(AssociationIconText({App().programDir.View(), App().programName.View()}), c.icon);
    }
}

TEST_F(ShellAssociationTest, EightValuesAfterOneStartAndAfterTwo) {
    const std::string programDir = Path("prog/");
    App().programDir = programDir;
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    ExpectAllEntries(programDir);
    // A repeated start must find its own values and leave them the same. The reads in between
    // create nothing as long as the first registration succeeded, because the keys then exist
    // already.
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    ExpectAllEntries(programDir);
    // The class names its verb only through the verb's own key, not as a default.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Tandrix\\shell", nullptr), "<error 2>");
}

TEST_F(ShellAssociationTest, ProgramDirectoryWithBlanks) {
    const std::string programDir = Path("my programs/Tan drix/");
    App().programDir = programDir;
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    ExpectAllEntries(programDir);
}

// Registering again from another directory has to replace the old command and icon texts; a value
// kept because its key already exists would still show "old/".
TEST_F(ShellAssociationTest, AMovedProgramIsFoundAtItsNewPlace) {
    App().programDir = Path("old/");
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    App().programDir = Path("new place/");
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    ExpectAllEntries(Path("new place/"));
}

TEST_F(ShellAssociationTest, RefusedMachineRootsStillLeaveTheUsersChoice) {
    App().programDir = Path("prog/");
    platform::SetRegistryRootWritable(HKEY_LOCAL_MACHINE, false);
    platform::SetRegistryRootWritable(HKEY_CLASSES_ROOT, false);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Runs between the captures, because refused roots must not make the registration print
    // anything on either stream.
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The table's order matters here. Creating a key also creates its parents, so
    // "Applications\\Tandrix.exe\\shell" has to be read before the Command key below it. The other
    // way round, the parent would already exist and give an error instead of "<missing>".
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.subKey);
        const std::string expected =
            entry.root == HKEY_CURRENT_USER ? Expected(entry, Path("prog/")) : "<missing>";
        EXPECT_EQ(Value(entry.root, entry.subKey, entry.value), expected);
    }
    // Nothing reached the desktop without the classes.
    EXPECT_FALSE(Exists(dataHome_ + "/applications"));
    EXPECT_FALSE(Exists(dataHome_ + "/mime"));
}

TEST_F(ShellAssociationTest, AValueThatCannotBeSetStaysAsItWas) {
    App().programDir = Path("first/");
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    platform::SetRegistryRootWritable(HKEY_LOCAL_MACHINE, false);
    App().programDir = Path("second/");
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.subKey);
        // The one row under the refused root keeps the command from the first registration, while
        // the rows under the other roots move on to the second directory. One refusal thus neither
        // erases the old value nor stops the remaining writes.
        const std::string dir = entry.root == HKEY_LOCAL_MACHINE ? "first/" : "second/";
        EXPECT_EQ(Value(entry.root, entry.subKey, entry.value), Expected(entry, Path(dir)));
    }
}

TEST_F(ShellAssociationTest, DesktopPathFromTheShellFoldersKey) {
    struct Case {
        const char* userDirs;  // content of user-dirs.dirs, or null for none
        std::string desktop;
    };
    const Case cases[] = {
        {nullptr, home_},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home_ + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"/srv/Mein Schreibtisch/\"\n", "/srv/Mein Schreibtisch"},
        // A desktop too long for the 600-byte text is no desktop at all.
        {"XDG_DESKTOP_DIR=\"/x/", ""},
    };
    for (const Case& c : cases) {
        std::string userDirs = c.userDirs == nullptr ? "" : c.userDirs;
        // An empty expected desktop marks the overlong case. Its path becomes "/x/" plus 600
        // letters, 603 bytes, which cannot fit a 600-byte buffer; the closing quote and line end
        // are added here as well.
        if (c.desktop.empty())
            userDirs += std::string(600, 'd') + "\"\n";
        SCOPED_TRACE(userDirs);
        // Clears the file of the previous case, so that the null case really runs without one.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(configHome_ + "/user-dirs.dirs");
        if (c.userDirs != nullptr)
            WriteBytes(configHome_ + "/user-dirs.dirs", userDirs);
        char out[600];
        // Filled with a visible letter, so an empty result has to be written by GetDesktopPath and
        // cannot come from a buffer that happened to hold zeros.
        std::memset(out, 'x', sizeof out);
        GetDesktopPath(out);
        EXPECT_EQ(std::string(out), c.desktop);
    }
}

// The association names the running program's own file, found from the process itself: not
// a file called "tandrix" in the current folder or on PATH. This test program stands for a
// renamed copy.
TEST_F(ShellAssociationTest, NamesTheRunningProgramNeverAFileFoundByName) {
    namespace fs = std::filesystem;
    const fs::path saved = fs::current_path();
    const std::string stranger = Path("stranger");
    WriteBytes(stranger + "/tandrix", "#!/bin/sh\n");
    // The decoy must be executable, or a search along PATH would pass it over and the test would
    // prove nothing.
    fs::permissions(stranger + "/tandrix", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    // The decoy's folder goes first in PATH and also becomes the current folder, so a lookup by
    // bare name would find the decoy either way.
    setenv("PATH", (stranger + ":" + savedPath).c_str(), 1);
    fs::current_path(stranger);
    ProgramDirectories where;
    LocateDirectories(where);
    // The folder and PATH belong to the whole process, so both are put back before anything is
    // compared.
    fs::current_path(saved);
    setenv("PATH", savedPath.c_str(), 1);

    const std::string running = fs::read_symlink("/proc/self/exe").string();
    // Directory and name joined without a separator must give the full path, which holds only if
    // programDir keeps its trailing slash.
    EXPECT_EQ(std::string(where.programDir.View()) + std::string(where.programName.View()),
              running);
    EXPECT_EQ(AssociationCommandText({where.programDir.View(), where.programName.View()}),
              "\"" + running + "\" \"%1\"");
    EXPECT_EQ(AssociationIconText({where.programDir.View(), where.programName.View()}),
              running + ",2");
}

}  // namespace
}  // namespace tandrix
