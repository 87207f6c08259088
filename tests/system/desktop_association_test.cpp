// The shell association as the Linux desktop sees it, checked with the desktop's own tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "platform/testing/hooks.h"
#include "system/shell_association.h"
#include "system_fixture.h"

namespace tandrix {
namespace {

// Stands in for the program: records its arguments, one a line after their count.
constexpr const char* kStubProgram =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
    "> \"$TANDRIX_STUB_OUT.part\" && mv \"$TANDRIX_STUB_OUT.part\" \"$TANDRIX_STUB_OUT\"\n";

constexpr const char* kContainerStart = "TNDX1300\x01\x02\x03 container header and data";

struct FileStamp {
    std::string content;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

class DesktopAssociationTest : public test::SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        for (platform::HKEY root : {platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER,
                                    platform::HKEY_LOCAL_MACHINE}) {
            platform::SetRegistryRootWritable(root, true);
        }
    }

    // A program folder holding the stub program, and the icons when asked for.
    std::string MakeProgramDir(const std::string& name, bool withIcons) {
        const std::string programDir = Path(name) + "/";
        WriteBytes(programDir + "tandrix", kStubProgram);
        chmod((programDir + "tandrix").c_str(), 0755);
        if (withIcons) {
            for (const char* icon : {"500", "502"}) {
                WriteBytes(programDir + "icons/" + icon + ".svg",
                           std::string("<svg id=\"") + icon + "\"/>\n");
                WriteBytes(programDir + "icons/" + icon + ".png", std::string("PNG 256 ") + icon);
                WriteBytes(programDir + "icons/" + icon + "-48.png", std::string("PNG 48 ") + icon);
            }
        }
        return programDir;
    }

    std::string EntryPath() const {
        return dataHome_ + "/applications/org.tandrix.Tandrix.desktop";
    }

    // The program a desktop entry's Exec starts: a program in a folder whose path needs
    // quotes is started through a link of a plain path, which leads to the program.
    std::string ExpectStartsProgram(const std::string& program) const {
        const std::string entry = ReadBytes(EntryPath());
        const std::string link = dataHome_ + "/org.tandrix.Tandrix/bin/tandrix";
        EXPECT_NE(entry.find("\nExec=" + link + " %f\n"), std::string::npos) << entry;
        EXPECT_EQ(std::filesystem::read_symlink(link), program);
        return link;
    }

    // Every file under the data and config folders with what would show a rewrite.
    std::map<std::string, FileStamp> Snapshot() const {
        std::map<std::string, FileStamp> files;
        for (const std::string& root : {dataHome_, configHome_}) {
            if (!Exists(root))
                continue;
            for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
                if (!item.is_regular_file())
                    continue;
                struct stat info {};
                stat(item.path().c_str(), &info);
                files[item.path()] = {
                    ReadBytes(item.path()), info.st_ino,
                    std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
            }
        }
        return files;
    }

    // Waits for the stub to record its arguments; the launcher does not wait for it.
    static std::string WaitForStub(const std::string& path) {
        for (int i = 0; i < 600 && !Exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ReadBytes(path);
    }
};

TEST_F(DesktopAssociationTest, ContainersOpenInTheProgramFromTheDesktop) {
    const std::string programDir = MakeProgramDir("my programs/Tan drix", true);
    App().programDir = programDir;
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});

    ASSERT_TRUE(Exists(dataHome_ + "/mime/packages/org.tandrix.Tandrix.xml"));
    ASSERT_TRUE(Exists(EntryPath()));
    const std::string entry = ReadBytes(EntryPath());
    EXPECT_NE(entry.find("\nMimeType=application/x-tandrix;\n"), std::string::npos) << entry;
    ExpectStartsProgram(programDir + "tandrix");
    std::string output;
    EXPECT_EQ(Run({"desktop-file-validate", EntryPath()}, &output), 0) << output;
    // "Open With" lists read the folder's cache.
    EXPECT_NE(ReadBytes(dataHome_ + "/applications/mimeinfo.cache")
                  .find("\napplication/x-tandrix=org.tandrix.Tandrix.desktop;\n"),
              std::string::npos);

    // The type by name in any letter case, and by content alone.
    const std::string folder = Path("my files");
    for (const std::string name : {"secret file.tdx", "LOUD.TDX", "Mixed.TdX", "no extension"}) {
        SCOPED_TRACE(name);
        WriteBytes(folder + "/" + name, kContainerStart);
        ASSERT_EQ(Run({"xdg-mime", "query", "filetype", folder + "/" + name}, &output), 0);
        EXPECT_EQ(output, "application/x-tandrix");
    }

    ASSERT_EQ(Run({"xdg-mime", "query", "default", "application/x-tandrix"}, &output), 0);
    EXPECT_EQ(output, "org.tandrix.Tandrix.desktop");
    EXPECT_NE(ReadBytes(configHome_ + "/mimeapps.list")
                  .find("[Default Applications]\n"
                        "application/x-tandrix=org.tandrix.Tandrix.desktop\n"),
              std::string::npos);

    // The desktop's launcher starts the program with the file as its one argument.
    const std::string record = Path("arguments");
    setenv("TANDRIX_STUB_OUT", record.c_str(), 1);
    ASSERT_EQ(Run({"gio", "launch", EntryPath(), folder + "/secret file.tdx"}), 0);
    EXPECT_EQ(WaitForStub(record), "1\n" + folder + "/secret file.tdx\n");

    // xdg-open's own launcher, the one it takes outside the large desktops, starts it too.
    const std::string opened = Path("arguments of xdg-open");
    setenv("TANDRIX_STUB_OUT", opened.c_str(), 1);
    // xdg-open asks only whether a display is named; the stub opens no window.
    const std::vector<test::EnvChange> noDesktop = {{"DISPLAY", ":0"},
                                                    {"XDG_CURRENT_DESKTOP", std::nullopt},
                                                    {"DESKTOP_SESSION", std::nullopt},
                                                    {"KDE_FULL_SESSION", std::nullopt},
                                                    {"GNOME_DESKTOP_SESSION_ID", std::nullopt}};
    const test::ProgramRun xdgOpen =
        test::RunProgram("xdg-open", {folder + "/secret file.tdx"}, noDesktop);
    ASSERT_EQ(xdgOpen.status, 0) << xdgOpen.err;
    EXPECT_EQ(WaitForStub(opened), "1\n" + folder + "/secret file.tdx\n");

    // The program's icon and the document icon in the user's hicolor theme, in every size.
    const std::string hicolor = dataHome_ + "/icons/hicolor/";
    const struct {
        const char* installed;
        const char* beside;
    } icons[] = {
        {"scalable/apps/org.tandrix.Tandrix.svg", "500.svg"},
        {"256x256/apps/org.tandrix.Tandrix.png", "500.png"},
        {"48x48/apps/org.tandrix.Tandrix.png", "500-48.png"},
        {"scalable/mimetypes/application-x-tandrix.svg", "502.svg"},
        {"256x256/mimetypes/application-x-tandrix.png", "502.png"},
        {"48x48/mimetypes/application-x-tandrix.png", "502-48.png"},
    };
    for (const auto& icon : icons) {
        EXPECT_EQ(ReadBytes(hicolor + icon.installed),
                  ReadBytes(programDir + "icons/" + icon.beside))
            << icon.installed;
    }
}

// The desktop's launcher reads the Exec line back into the same program path and file path,
// whatever characters the desktop-entry rules reserve. (A percent sign in the program's
// folder is written as the rules ask, "%%", but GLib looks for the program under the
// undecoded name and refuses the entry; the table of Exec values covers that case.)
TEST_F(DesktopAssociationTest, LauncherFindsProgramsInAwkwardFolders) {
    const char* const folders[] = {
        "plain",       "with blanks",     "dollar $HOME", "back`tick`",
        "back\\slash", "it's; a & b | c", "hash #(x)*?",
    };
    int count = 0;
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        platform::ResetRegistry();
        const std::string programDir = MakeProgramDir(folder, false);
        App().programDir = programDir;
        RegisterShellAssociation({App().programDir.View(), App().programName.View()});
        const std::string file = programDir + "file %1 100% " + std::to_string(count) + ".tdx";
        WriteBytes(file, kContainerStart);
        const std::string record = Path("arguments " + std::to_string(++count));
        setenv("TANDRIX_STUB_OUT", record.c_str(), 1);
        ASSERT_EQ(Run({"gio", "launch", EntryPath(), file}), 0) << ReadBytes(EntryPath());
        EXPECT_EQ(WaitForStub(record), "1\n" + file + "\n") << ReadBytes(EntryPath());
    }
}

// The package installs the desktop entry under the same ID system-wide. When that entry runs
// this program (through /usr/bin's link), a per-user entry would only hide it: none is
// written and one of ours is removed, so "Open With" lists the program once. An entry of
// another copy leaves the per-user one in charge, pointing at this copy.
TEST_F(DesktopAssociationTest, TheSystemEntryOfThisProgramServesTheUser) {
    const std::string programDir = MakeProgramDir("lib/tandrix", true);
    const std::string link = Path("bin/tandrix");
    std::filesystem::create_directories(Path("bin"));
    std::filesystem::create_symlink(programDir + "tandrix", link);
    // xdg-mime splits the list at blanks as well, so these folders have none.
    const std::string systemData = Path("system-data");
    setenv("XDG_DATA_DIRS", (Path("no-data") + ":" + systemData).c_str(), 1);
    const std::string systemEntry = systemData + "/applications/org.tandrix.Tandrix.desktop";
    const std::string ownExec = "\nExec=" + programDir + "tandrix %f\n";

    struct Case {
        const char* name;
        const char* systemProgram;  // the system entry's program: "link", "self" or another
        bool userEntryBefore;       // a per-user entry of ours running another copy
        bool userEntryAfter;
    };
    const Case cases[] = {
        {"system entry runs the program through the link", "link", false, false},
        {"system entry names the program's own file", "self", false, false},
        {"per-user entry of another copy is removed", "link", true, false},
        {"system entry of another copy", "/opt/other/tandrix", false, true},
        {"per-user entry is rewritten for this copy", "/opt/other/tandrix", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        platform::ResetRegistry();
        std::filesystem::remove_all(dataHome_);
        const std::string program = std::string(c.systemProgram) == "link" ? link
                                    : std::string(c.systemProgram) == "self"
                                        ? programDir + "tandrix"
                                        : c.systemProgram;
        WriteBytes(systemEntry, "[Desktop Entry]\nType=Application\nName=Tandrix\nExec=\"" +
                                    program + "\" %f\nMimeType=application/x-tandrix;\n");
        // The package's trigger lists the entry for the type, which answers for the user.
        ASSERT_EQ(Run({"update-desktop-database", systemData + "/applications"}), 0);
        if (c.userEntryBefore) {
            WriteBytes(EntryPath(),
                       "[Desktop Entry]\nType=Application\nName=Tandrix\nExec=/old/tandrix %f\n");
        }
        App().programDir = programDir;
        RegisterShellAssociation({App().programDir.View(), App().programName.View()});

        ASSERT_EQ(Exists(EntryPath()), c.userEntryAfter);
        if (c.userEntryAfter) {
            EXPECT_NE(ReadBytes(EntryPath()).find(ownExec), std::string::npos);
        } else {
            // The program's icon comes from the package too; the document type's stays.
            EXPECT_FALSE(
                Exists(dataHome_ + "/icons/hicolor/scalable/apps/org.tandrix.Tandrix.svg"));
        }
        // Either way the default is the one ID, which the desktop finds: the user's own, or
        // the package's when the package runs this program.
        std::string output;
        ASSERT_EQ(Run({"xdg-mime", "query", "default", "application/x-tandrix"}, &output), 0);
        EXPECT_EQ(output, "org.tandrix.Tandrix.desktop");
        EXPECT_TRUE(Exists(dataHome_ + "/mime/packages/org.tandrix.Tandrix.xml"));
    }
}

// The package's MIME package and desktop entry are files of their own (packaging/); they say
// what the program writes for the user, but for the Exec line, which names the installed
// program, and the icon, which the package installs with the entry.
TEST_F(DesktopAssociationTest, ThePackageDescribesTheTypeAsTheProgramDoes) {
    const std::string packaging = std::string(TANDRIX_FIXTURES) + "/../../packaging/";
    App().programDir = MakeProgramDir("prog", false);
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_EQ(ReadBytes(packaging + "org.tandrix.Tandrix.xml"),
              ReadBytes(dataHome_ + "/mime/packages/org.tandrix.Tandrix.xml"));
    auto withoutExec = [](std::string entry) {
        const std::size_t start = entry.find("\nExec=");
        return start == std::string::npos ? entry
                                          : entry.erase(start, entry.find('\n', start + 1) - start);
    };
    const std::string packaged = ReadBytes(packaging + "org.tandrix.Tandrix.desktop");
    EXPECT_NE(packaged.find("\nExec=/usr/bin/tandrix %f\n"), std::string::npos) << packaged;
    EXPECT_EQ(withoutExec(packaged), withoutExec(ReadBytes(EntryPath())));
}

TEST_F(DesktopAssociationTest, WritingAgainLeavesTheSameFiles) {
    App().programDir = MakeProgramDir("prog", true);
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    const auto first = Snapshot();
    ASSERT_TRUE(first.count(EntryPath()));
    ASSERT_TRUE(first.count(dataHome_ + "/mime/mime.cache"));

    // Once more in the same process, then as the next start of the program.
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_EQ(Snapshot(), first);
    platform::ResetRegistry();
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_EQ(Snapshot(), first);
}

TEST_F(DesktopAssociationTest, AMovedProgramMovesTheDesktopEntry) {
    App().programDir = MakeProgramDir("old", false);
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    platform::ResetRegistry();
    const std::string moved = MakeProgramDir("new place", false);
    App().programDir = moved;
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    ExpectStartsProgram(moved + "tandrix");
}

// The default is written only where it is ours to write: when the type has none, or none it
// names is found; another program's stays, however it was chosen, and so does a list whose
// first program found is ours.
TEST_F(DesktopAssociationTest, TheUsersChoiceOfProgramStays) {
    const std::string others =
        "# my choices\n"
        "[Added Associations]\n"
        "text/plain=mousepad.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "image/png=viewer.desktop\n";
    const std::string rest =
        "\n"
        "[Removed Associations]\n"
        "text/html=browser.desktop;\n";
    const std::string ours = "application/x-tandrix=org.tandrix.Tandrix.desktop\n";
    struct Case {
        const char* what;
        std::string defaultLine;  // the type's line in the list before, or none
        bool kept;                // the list stays as it was
        std::string answer;       // what the desktop then takes
    };
    const Case cases[] = {
        {"no default for the type", "", false, "org.tandrix.Tandrix.desktop"},
        {"another program chosen", "application/x-tandrix=other.desktop\n", true, "other.desktop"},
        {"another program in a folder of its own", "application/x-tandrix=vendor-tool.desktop\n",
         true, "vendor-tool.desktop"},
        // xdg-mime looks at the first program of a list only; other desktops take the next.
        {"another program after a removed one",
         "application/x-tandrix=gone.desktop;other.desktop;\n", true, ""},
        {"a removed program", "application/x-tandrix=gone.desktop\n", false,
         "org.tandrix.Tandrix.desktop"},
        {"ours before another", "application/x-tandrix=org.tandrix.Tandrix.desktop;other.desktop\n",
         true, "org.tandrix.Tandrix.desktop"},
    };
    const std::string programDir = MakeProgramDir("prog", false);
    setenv("XDG_DATA_DIRS", Path("no-data").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetForNextCase();
        platform::ResetRegistry();
        std::filesystem::remove_all(dataHome_);
        const std::string entry = "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n";
        WriteBytes(dataHome_ + "/applications/other.desktop", entry);
        WriteBytes(dataHome_ + "/applications/vendor/tool.desktop", entry);
        const std::string before = others + c.defaultLine + rest;
        WriteBytes(configHome_ + "/mimeapps.list", before);
        App().programDir = programDir;
        RegisterShellAssociation({App().programDir.View(), App().programName.View()});
        EXPECT_EQ(ReadBytes(configHome_ + "/mimeapps.list"),
                  c.kept ? before : others + ours + rest);
        std::string output;
        ASSERT_EQ(Run({"xdg-mime", "query", "default", "application/x-tandrix"}, &output), 0);
        if (!c.answer.empty()) {
            EXPECT_EQ(output, c.answer);
        }
    }
}

// With the package installed, its files describe the type and start the program: the user
// gets no file of ours, loses those an earlier start without the package wrote, and keeps
// mimeapps.list as it was. Once the package is gone, nothing of the user's knows the type.
TEST_F(DesktopAssociationTest, TheInstalledPackageLeavesNothingPerUser) {
    const std::string packaging = std::string(TANDRIX_FIXTURES) + "/../../packaging/";
    const std::string programDir = MakeProgramDir("lib/tandrix", true);
    const std::string link = Path("bin/tandrix");
    std::filesystem::create_directories(Path("bin"));
    std::filesystem::create_symlink(programDir + "tandrix", link);
    const std::string systemData = Path("system-data");
    const std::string container = Path("files/x.tdx");
    WriteBytes(container, kContainerStart);
    auto ofOurs = [this] {
        std::vector<std::string> found;
        if (!Exists(dataHome_))
            return found;
        for (const auto& item : std::filesystem::recursive_directory_iterator(dataHome_)) {
            const std::string name = item.path().filename();
            if (name.rfind("org.tandrix.Tandrix", 0) == 0 ||
                name.rfind("application-x-tandrix", 0) == 0 || name == "tandrix")
                found.push_back(item.path());
        }
        return found;
    };
    for (const bool earlierStart : {false, true}) {
        SCOPED_TRACE(earlierStart ? "after a start without the package" : "first start");
        test::ResetForNextCase();
        platform::ResetRegistry();
        std::filesystem::remove_all(dataHome_);
        std::filesystem::remove_all(configHome_);
        App().programDir = programDir;
        setenv("XDG_DATA_DIRS", Path("no-data").c_str(), 1);
        if (earlierStart) {
            RegisterShellAssociation({App().programDir.View(), App().programName.View()});
            ASSERT_FALSE(ofOurs().empty());
            platform::ResetRegistry();
        }
        // The package's files as dpkg leaves them, its triggers run.
        WriteBytes(systemData + "/applications/org.tandrix.Tandrix.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tandrix\nExec=" + link +
                       " %f\nMimeType=application/x-tandrix;\n");
        WriteBytes(systemData + "/mime/packages/org.tandrix.Tandrix.xml",
                   ReadBytes(packaging + "org.tandrix.Tandrix.xml"));
        WriteBytes(systemData + "/icons/hicolor/scalable/mimetypes/application-x-tandrix.svg",
                   "<svg/>");
        ASSERT_EQ(Run({"update-mime-database", systemData + "/mime"}), 0);
        ASSERT_EQ(Run({"update-desktop-database", systemData + "/applications"}), 0);
        setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
        const bool listBefore = Exists(configHome_ + "/mimeapps.list");
        const std::string list = listBefore ? ReadBytes(configHome_ + "/mimeapps.list") : "";

        RegisterShellAssociation({App().programDir.View(), App().programName.View()});
        EXPECT_EQ(ofOurs(), std::vector<std::string>{});
        ASSERT_EQ(Exists(configHome_ + "/mimeapps.list"), listBefore);
        EXPECT_EQ(listBefore ? ReadBytes(configHome_ + "/mimeapps.list") : "", list);
        std::string output;
        ASSERT_EQ(Run({"xdg-mime", "query", "filetype", container}, &output), 0);
        EXPECT_EQ(output, "application/x-tandrix");
        ASSERT_EQ(Run({"xdg-mime", "query", "default", "application/x-tandrix"}, &output), 0);
        EXPECT_EQ(output, "org.tandrix.Tandrix.desktop");

        std::filesystem::remove_all(systemData);
        Run({"xdg-mime", "query", "filetype", container}, &output);
        EXPECT_NE(output, "application/x-tandrix");
    }
}

TEST_F(DesktopAssociationTest, MissingIconsAreSkipped) {
    App().programDir = MakeProgramDir("prog", false);
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_TRUE(Exists(EntryPath()));
    EXPECT_FALSE(Exists(dataHome_ + "/icons"));
}

TEST_F(DesktopAssociationTest, MissingMimeDatabaseHelperIsNoError) {
    App().programDir = MakeProgramDir("prog", false);
    const std::string emptyPath = Path("no programs");
    std::filesystem::create_directories(emptyPath);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath == nullptr ? "" : oldPath;
    setenv("PATH", emptyPath.c_str(), 1);
    ::testing::internal::CaptureStderr();
    RegisterShellAssociation({App().programDir.View(), App().programName.View()});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(Exists(dataHome_ + "/mime/packages/org.tandrix.Tandrix.xml"));
    EXPECT_FALSE(Exists(dataHome_ + "/mime/mime.cache"));
    EXPECT_TRUE(Exists(EntryPath()));
}

// A run without the window never registers; the registry layer itself writes nothing to
// the desktop until a value is set.
TEST_F(DesktopAssociationTest, BatchRunLeavesTheDesktopAlone) {
    const std::string input = Path("input.txt");
    WriteBytes(input, "some plain text");
    Run({TANDRIX_EXE, "/i=" + input, "/s=key string", "/o=" + Path("")});
    EXPECT_FALSE(Exists(dataHome_ + "/mime"));
    EXPECT_FALSE(Exists(dataHome_ + "/applications"));
    EXPECT_FALSE(Exists(configHome_ + "/mimeapps.list"));
}

}  // namespace
}  // namespace tandrix
