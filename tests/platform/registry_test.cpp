/*
 * Exercises the registry calls against stored keys and values: creation along a path, text and
 * binary data, handles, and the rights of the roots. Most tests write through one handle, close it
 * and read the value back through a new one, so what they see comes from the store and not from
 * the handle. Write rights belong to a root and are switched by a test hook, which has to run
 * before the open it is meant to affect. The user's Desktop folder is the exception to plain
 * storage, as it is worked out from the XDG settings at each reading.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/hooks.h"
#include "support/files.h"
#include "support/user_environment.h"

namespace platform {
namespace {

// Under the current user this key has its Desktop value computed; the same path under another root
// is an ordinary key.
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class RegistryTest : public tandrix::test::TempFolderTest {
  protected:
    RegistryTest() : TempFolderTest("registry") {}
    // The tests rely on the layout this gives: the home folder is dir_/home and the configuration
    // folder is dir_/config.
    void SetUp() override {
        // The desktop carry-over of association values must stay inside the test's folder.
        tandrix::test::UseUserEnvironment(dir_);
    }

    // Opens the key or creates it when missing, even for KEY_READ if the root is writable. The
    // disposition, when asked for, tells which of the two happened.
    static LSTATUS Open(HKEY root, const char* subKey, REGSAM access, HKEY* key,
                        DWORD* disposition = nullptr) {
        return RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                               key, disposition);
    }
    // The size passed leaves out the terminating zero, 5 for "value"; the store adds it, as the
    // size check in Read confirms.
    static LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size()));
    }
    // The text of a value, or "<error N>".
    static std::string Read(HKEY root, const char* subKey, const char* name) {
        HKEY key = nullptr;
        // This open may create the key, so under a writable root a missing key and a missing value
        // both read as "<error 2>", the code for file not found.
        LSTATUS status = Open(root, subKey, KEY_READ, &key);
        if (status != ERROR_SUCCESS)
            return "<error " + std::to_string(status) + ">";
        char buffer[600] = {};
        // The size goes both ways: the room in the buffer on entry, the bytes of the value on
        // return.
        DWORD size = sizeof buffer;
        DWORD type = REG_NONE;
        status =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return "<error " + std::to_string(status) + ">";
        EXPECT_EQ(type, REG_SZ);
        // The size reported includes the terminator, so "Tan" has to come back as 4.
        EXPECT_EQ(size, std::strlen(buffer) + 1);
        return buffer;
    }
};

TEST_F(RegistryTest, CreatesMissingKeysAlongThePathAndOpensExistingOnes) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Neither One nor Two exists yet; a single call makes both, but the disposition speaks of the
    // last one.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\One\\Two", KEY_ALL_ACCESS, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    EXPECT_EQ(SetText(key, "Name", "value"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Names are compared without regard to letter case; the parent was created on the way.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\one", KEY_READ, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "software\\ONE\\two", "NAME"), "value");

    // A subkey opened below an open key is the same key as the full path.
    HKEY parent = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\One", KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    // The path is taken relative to the open parent handle instead of a root.
    ASSERT_EQ(Open(parent, "Two", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // A null name addresses the key's default value, which reading with an empty name finds again.
    // The named value beside it stays as it was.
    EXPECT_EQ(SetText(key, nullptr, "default"), ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(parent);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\One\\Two", ""), "default");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\One\\Two", "Name"), "value");
}

TEST_F(RegistryTest, RootsAreSeparateStores) {
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Shared", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    SetText(key, nullptr, "user");
    RegCloseKey(key);
    // Without this the machine root would refuse the write for an ordinary user, and the test
    // would depend on who runs it.
    SetRegistryRootWritable(HKEY_LOCAL_MACHINE, true);
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Shared", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    SetText(key, nullptr, "machine");
    RegCloseKey(key);
    // The same path holds a different text under each of the two roots. The third root sees
    // neither: its key is made by the read itself and has no value.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Shared", nullptr), "user");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Shared", nullptr), "machine");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Shared", nullptr), "<error 2>");
}

// The text stored is the same whether or not the size counts the terminating zero.
TEST_F(RegistryTest, TextValueSizeWithOrWithoutTerminator) {
    struct Case {
        const char* data;
        DWORD size;
        const char* stored;
    };
    // Sizes 7 and 8 store the same seven letters, size 3 cuts the text to "Tan", and a zero inside
    // the data ends it, so a, zero, b is stored as "a". The call is made directly because SetText
    // cannot pass a size that differs from the length.
    const Case cases[] = {
        {"Tandrix", 7, "Tandrix"},
        {"Tandrix", 8, "Tandrix"},
        {"Tandrix", 3, "Tan"},
        {"", 0, ""},
        {"", 1, ""},
        {"a\0b", 3, "a"},
    };
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Sizes", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The rows overwrite one value in turn, so the short "Tan" after "Tandrix" also shows that
    // nothing of the longer text is left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data) + " / " + std::to_string(c.size));
        ASSERT_EQ(
            RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.data), c.size),
            ERROR_SUCCESS);
        EXPECT_EQ(Read(HKEY_CURRENT_USER, "Sizes", "v"), c.stored);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryAsksForTheSizeAndRefusesATooSmallBuffer) {
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Q", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "text", "abcdef"), ERROR_SUCCESS);
    // The zero in the middle shows that binary data is kept by its size and is not cut like text.
    const BYTE bytes[3] = {1, 0, 2};
    ASSERT_EQ(RegSetValueExA(key, "bin", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);

    DWORD size = 0;
    DWORD type = 0;
    // A null buffer turns the query into a question for the size: 6 letters and the terminator
    // make 7.
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(type, REG_SZ);

    // Room for the six letters but not for the terminator, so the call must fail; size then
    // changes from 6 to the 7 bytes needed.
    char small[6];
    std::memset(small, 'x', sizeof small);
    size = sizeof small;
    EXPECT_EQ(
        RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(small[0], 'x');  // nothing written

    BYTE out[8] = {};
    // Has to be set again before each query, because the previous call left its own result in it.
    size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(key, "bin", nullptr, &type, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);

    size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, out, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, RefusesBadArgumentsAndHandles) {
    HKEY key = nullptr;
    char keyClass[] = "class";
    // The four calls differ from a valid one in a single argument: a reserved value of 1, a class
    // name, an option of 7, and no place for the handle.
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "A", 1, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, keyClass, 0, KEY_READ, nullptr, &key, nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 7, KEY_READ, nullptr, &key, nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr),
        ERROR_INVALID_PARAMETER);
    // Still null, so the refused calls stored no handle.
    EXPECT_EQ(key, nullptr);

    // The same key name opens normally once the arguments are right.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "A", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "v", 1, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The handle is gone once closed.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetText(key, "v", "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // A root is not a handle obtained by opening, and closing it counts as success, unlike closing
    // null or closing a key twice.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// Which opens a root's rights allow: creating a key, or opening one for more than reading,
// needs write rights; reading an existing key does not.
TEST_F(RegistryTest, RightsOfRootsAndHandles) {
    // A row sets up a root and perhaps an existing key, then gives the status expected from the
    // open and from a set through the new handle. Where the open fails, set is 0 and is not
    // compared.
    struct Case {
        HKEY root;
        const char* name;
        bool writable;
        bool exists;
        REGSAM access;
        LSTATUS open;
        LSTATUS set;
    };
    // The rights asked for at the open stay with the handle: a missing key under a writable HKCU
    // is created even with KEY_READ, yet setting a value through that handle is denied.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "HKLM", false, false, KEY_ALL_ACCESS, ERROR_ACCESS_DENIED, 0},
        {HKEY_LOCAL_MACHINE, "HKLM", false, false, KEY_READ, ERROR_ACCESS_DENIED, 0},
        {HKEY_LOCAL_MACHINE, "HKLM", false, true, KEY_ALL_ACCESS, ERROR_ACCESS_DENIED, 0},
        {HKEY_LOCAL_MACHINE, "HKLM", false, true, KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, "HKLM", true, false, KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {HKEY_CLASSES_ROOT, "HKCR", false, false, KEY_ALL_ACCESS, ERROR_ACCESS_DENIED, 0},
        {HKEY_CLASSES_ROOT, "HKCR", false, true, KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {HKEY_CLASSES_ROOT, "HKCR", true, true, KEY_WRITE, ERROR_SUCCESS, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "HKCU", true, false, KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {HKEY_CURRENT_USER, "HKCU", true, true, KEY_SET_VALUE, ERROR_SUCCESS, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "HKCU", false, true, KEY_SET_VALUE, ERROR_ACCESS_DENIED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.writable ? " writable" : " refused") +
                     (c.exists ? " existing" : " missing") + " access " + std::to_string(c.access));
        // Removes the keys of the row before, without which a row marked as missing would find
        // Keys\Here already there.
        ResetRegistry();
        HKEY key = nullptr;
        if (c.exists) {
            // The existing key is made while the root is writable; the row's own setting comes
            // afterwards, just before the open being tested.
            SetRegistryRootWritable(c.root, true);
            ASSERT_EQ(Open(c.root, "Keys\\Here", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
            ASSERT_EQ(SetText(key, "v", "before"), ERROR_SUCCESS);
            RegCloseKey(key);
        }
        SetRegistryRootWritable(c.root, c.writable);
        ASSERT_EQ(Open(c.root, "Keys\\Here", c.access, &key), c.open);
        if (c.open != ERROR_SUCCESS) {
            // In a row with an existing key the variable still holds the handle closed above, so
            // this also checks that a refused open resets it to null.
            EXPECT_EQ(key, nullptr);
        } else {
            EXPECT_EQ(SetText(key, "v", "after"), c.set);
            RegCloseKey(key);
        }
        // A refused create leaves no key behind; a refused set leaves the value as it was.
        SetRegistryRootWritable(c.root, true);
        DWORD disposition = 0;
        // Opening once more doubles as a probe: the disposition says "created" exactly when the
        // tested open left no key and none was there before.
        ASSERT_EQ(Open(c.root, "Keys\\Here", KEY_READ, &key, &disposition), ERROR_SUCCESS);
        RegCloseKey(key);
        const bool created = c.exists || c.open == ERROR_SUCCESS;
        EXPECT_EQ(disposition, DWORD{created ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY});
        // Both parts are needed, since a row with a refused open carries 0 in set, which equals
        // ERROR_SUCCESS.
        const bool setDone = c.open == ERROR_SUCCESS && c.set == ERROR_SUCCESS;
        // A denied set on an existing key must still read "before". A key that was missing and got
        // no value reads as error 2, whether the tested open created it or the probe did.
        EXPECT_EQ(Read(c.root, "Keys\\Here", "v"),
                  setDone ? "after" : (c.exists ? "before" : "<error 2>"));
    }
}

TEST_F(RegistryTest, MachineRootIsWritableOnlyForTheSuperUser) {
    HKEY key = nullptr;
    // No hook is used here, so this checks the rights a root starts with, and the expected answer
    // depends on the account running the test.
    const LSTATUS expected = geteuid() == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\X", KEY_ALL_ACCESS, &key), expected);
    // A refused open leaves the handle null, and there is then nothing to close.
    if (key != nullptr)
        RegCloseKey(key);
    // The user's own roots are writable either way.
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, ".xyz", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\X", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ShellFoldersAnswerTheDesktopFromXdg) {
    // Without user directories the desktop is the home folder.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kShellFolders, "Desktop"), dir_ + "/home");

    std::filesystem::create_directories(dir_ + "/config");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next read. $HOME in it expands to dir_/home, and the blank in the folder name has to
    // survive.
    std::ofstream(dir_ + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreib Tisch\"\n";
    // The answer changes without the key being written, so the earlier result was not kept; the
    // value name matches in lower case too.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kShellFolders, "desktop"), dir_ + "/home/Schreib Tisch");

    // The key follows XDG however it is written to; its other values are kept as set.
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, kShellFolders, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The write reports success although the reading below still gives the XDG folder, so a caller
    // sees no error for a value that has no effect.
    EXPECT_EQ(SetText(key, "Desktop", "/elsewhere"), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, "Other", "/kept"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kShellFolders, "Desktop"), dir_ + "/home/Schreib Tisch");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kShellFolders, "Other"), "/kept");

    // Only the per-user key does this.
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, kShellFolders, "Desktop"), "<error 2>");
}

}  // namespace
}  // namespace platform
