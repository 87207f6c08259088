// How the association's values become the desktop's files: the Exec line, the edit of
// mimeapps.list and the icon texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/desktop_integration.h"
#include "platform/registry.h"
#include "support/files.h"
#include "support/process_state_fixture.h"
#include "system/desktop_type.h"

namespace platform::desktop {
namespace {

class RegistryDesktopTest : public tandrix::test::ProcessStateTest {
  protected:
    // The base class has to set up first; the types are then described to the desktop anew for
    // each test.
    void SetUp() override {
        ProcessStateTest::SetUp();
        tandrix::DescribeTypesToDesktop();
    }
};

// The command text is split into its arguments, %1 becomes the desktop entry's %f, and quotes are
// kept only where the Exec rules need them.
TEST_F(RegistryDesktopTest, ExecValueFromTheCommandText) {
    struct Case {
        const char* command;
        const char* exec;  // as written in the desktop entry
    };
    // One backslash in the path ends up as four: quoting makes two of it and the entry's string
    // rules double those. A dollar sign gets one backslash from quoting, which becomes two. The
    // tab case starts from a real tab, while its expected text is raw and so holds a backslash
    // followed by the letter t.
    const Case cases[] = {
        {R"("/opt/tandrix/tandrix" "%1")", "/opt/tandrix/tandrix %f"},
        {R"("/opt/my apps/tandrix" "%1")", R"("/opt/my apps/tandrix" %f)"},
        {R"(/opt/tandrix/tandrix %1)", "/opt/tandrix/tandrix %f"},
        // Characters the Exec rules reserve: quoted, and inside the quotes '$', '`', '\' and
        // '"' escaped by a backslash, which the entry's string rules double again.
        {R"("/opt/a$b/tandrix" "%1")", R"("/opt/a\\$b/tandrix" %f)"},
        {R"("/opt/a`b`/tandrix" "%1")", R"("/opt/a\\`b\\`/tandrix" %f)"},
        {R"("/opt/back\slash/tandrix" "%1")", R"("/opt/back\\\\slash/tandrix" %f)"},
        {R"("/opt/it's/tandrix" "%1")", R"("/opt/it's/tandrix" %f)"},
        {R"("/opt/a;b&c|d/tandrix" "%1")", R"("/opt/a;b&c|d/tandrix" %f)"},
        // A literal percent sign is doubled, quoted or not.
        {R"("/opt/100%/tandrix" "%1")", "/opt/100%%/tandrix %f"},
        {R"("/opt/100% sure/tandrix" "%1")", R"("/opt/100%% sure/tandrix" %f)"},
        {"\"/opt/tab\there/tandrix\" \"%1\"", R"("/opt/tab\there/tandrix" %f)"},
        {R"("/opt/t/tandrix" "--flag" "%1")", "/opt/t/tandrix --flag %f"},
        // No program, or a program path that broke the quoting: no Exec at all.
        {"", ""},
        {R"("%1")", ""},
        {R"("" "%1")", ""},
        {R"("/opt/a"b/tandrix" "%1")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(DesktopExecValue(c.command), c.exec);
    }
}

// The edit works from text to text, so the rows give the whole file before and after, without
// touching a real mimeapps.list.
TEST_F(RegistryDesktopTest, DefaultApplicationSetAndEverythingElseKept) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    // An existing entry is replaced where it stands, with its whole list of applications, and a
    // second entry for the same type is dropped. Without one, the entry goes to the end of the
    // group, after comments but before the blank line. A missing group is appended after a blank
    // line, except in an empty file. Keys are compared whole, so application/x-tandrix-key does
    // not match, and a text that is already right comes back unchanged.
    const Case cases[] = {
        {"empty file", "",
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"other groups only", "[Added Associations]\ntext/plain=a.desktop;\n",
         "[Added Associations]\ntext/plain=a.desktop;\n\n"
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"no final line break", "[Added Associations]\ntext/plain=a.desktop;",
         "[Added Associations]\ntext/plain=a.desktop;\n\n"
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"added after the group's last entry, before the blank and the next group",
         "[Default Applications]\nimage/png=v.desktop\n# note\n\n[Removed Associations]\n"
         "x/y=z.desktop;\n",
         "[Default Applications]\nimage/png=v.desktop\n# note\n"
         "application/x-tandrix=org.tandrix.Tandrix.desktop\n"
         "\n[Removed Associations]\nx/y=z.desktop;\n"},
        {"replaced in place",
         "[Default Applications]\na/b=c.desktop\napplication/x-tandrix=old.desktop;x.desktop;\n"
         "d/e=f.desktop\n",
         "[Default Applications]\na/b=c.desktop\n"
         "application/x-tandrix=org.tandrix.Tandrix.desktop\n"
         "d/e=f.desktop\n"},
        {"blanks around the key, duplicate dropped",
         "[Default Applications]\n application/x-tandrix = old.desktop\n"
         "application/x-tandrix=older.desktop\n",
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"the same key in another group is not ours",
         "[Added Associations]\napplication/x-tandrix=old.desktop;\n[Default Applications]\n",
         "[Added Associations]\napplication/x-tandrix=old.desktop;\n[Default Applications]\n"
         "application/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"a longer type that starts like ours",
         "[Default Applications]\napplication/x-tandrix-key=k.desktop\n",
         "[Default Applications]\napplication/x-tandrix-key=k.desktop\n"
         "application/x-tandrix=org.tandrix.Tandrix.desktop\n"},
        {"already set",
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n",
         "[Default Applications]\napplication/x-tandrix=org.tandrix.Tandrix.desktop\n"},
    };
    for (const Case& c : cases) {
        // The row's name goes into the trace, since the multi-line texts would be hard to tell
        // apart in a failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            SetDefaultApplication(c.before, "application/x-tandrix", "org.tandrix.Tandrix.desktop"),
            c.after);
    }
}

// An icon text is a program path, a comma and an index. The index counts from resource 500, so
// index 2 gives 502 and index 0 gives 500.
TEST_F(RegistryDesktopTest, IconTexts) {
    struct Case {
        const char* text;
        bool ok;
        const char* program;
        int resource;
    };
    // The split is at the last comma, which lets a folder such as "my, apps" keep its own. A
    // missing index, one that is not a number and an empty program are refused.
    const Case cases[] = {
        {"/opt/tandrix/tandrix,2", true, "/opt/tandrix/tandrix", 502},
        {"/opt/my, apps/tandrix,0", true, "/opt/my, apps/tandrix", 500},
        {"/opt/tandrix/tandrix", false, "", 0},
        {"/opt/tandrix/tandrix,", false, "", 0},
        {"/opt/tandrix/tandrix,x", false, "", 0},
        {",2", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string program;
        int resource = 0;
        EXPECT_EQ(ParseIconText(c.text, &program, &resource), c.ok);
        // The outputs are compared only after a successful parse; the test sets no rule for what
        // they hold after a refusal.
        if (c.ok) {
            EXPECT_EQ(program, c.program);
            EXPECT_EQ(resource, c.resource);
        }
    }
}

// A program run from its build folder (build-x/src/tandrix) finds its pictures, copied
// beside it by the build or else in the source tree's packaging/icons.
TEST_F(RegistryDesktopTest, IconsOfAProgramInItsBuildFolder) {
    namespace fs = std::filesystem;
    // The fixtures folder lies two levels below the top of the source tree. Both paths are made
    // canonical, because the comparison of parent folders below would otherwise fail on ".." parts
    // or symbolic links.
    const fs::path source = fs::weakly_canonical(fs::path(TANDRIX_FIXTURES) / ".." / "..");
    const fs::path build = fs::weakly_canonical(TANDRIX_BUILD_DIR);
    // The search under test expects the build folder directly inside the source tree, so another
    // layout skips the test instead of failing it.
    if (build.parent_path() != source)
        GTEST_SKIP() << "build folder outside the source tree";
    const fs::path picture = source / "packaging" / "icons" / "500.svg";
    if (!fs::exists(picture))
        GTEST_SKIP() << "no picture of the program's icon yet";
    // Either the copy beside the program or the picture in the source tree may be found, so the
    // contents are compared and not the paths.
    const std::string found = FindIconFile(TANDRIX_EXE, 500);
    ASSERT_FALSE(found.empty());
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(found), bytes(picture)) << found;
    // A resource number without a picture gives an empty string.
    EXPECT_EQ(FindIconFile(TANDRIX_EXE, 599), "");
}

// The package puts the program in <prefix>/lib/tandrix and its pictures in the hicolor theme
// of <prefix>/share under the names the desktop asks for; the program finds them there.
TEST_F(RegistryDesktopTest, IconsOfAnInstalledProgramInTheHicolorTheme) {
    using tandrix::test::ReadBytes;
    using tandrix::test::WriteBytes;
    // The temporary folder plays the part of the install prefix, so the lookup has to get from
    // lib/tandrix to share by the program's path alone.
    tandrix::test::TempFolder prefix("installed");
    const std::string program = prefix.Path("lib/tandrix/tandrix");
    // An empty file is enough here, as the program is not run.
    WriteBytes(program, "");
    struct Case {
        int resource;
        const char* picture;  // under share/icons/hicolor/scalable/
    };
    // The program's icon and the icon of its file type live in different folders of the theme and
    // are named after the application and the MIME type, not after the resource number.
    const Case cases[] = {
        {500, "apps/org.tandrix.Tandrix.svg"},
        {502, "mimetypes/application-x-tandrix.svg"},
    };
    for (const Case& c : cases) {
        const std::string picture = prefix.Path("share/icons/hicolor/scalable/") + c.picture;
        // Each picture contains its own relative path, so returning the wrong one of the two would
        // show in the bytes compared below.
        WriteBytes(picture, std::string("<svg>") + c.picture + "</svg>");
        const std::string found = FindIconFile(program, c.resource);
        ASSERT_FALSE(found.empty()) << c.picture;
        EXPECT_EQ(ReadBytes(found), ReadBytes(picture)) << found;
    }
    // Number 501 lies between two numbers that have pictures and must not be answered with either
    // of them.
    EXPECT_EQ(FindIconFile(program, 501), "");
}

// The extension is matched without regard to letter case but must include its dot: "tdx" finds
// nothing, and neither does an extension that was not described. Not found is a null pointer,
// hence the ASSERT before the fields are read.
TEST_F(RegistryDesktopTest, KnownTypesByExtensionInAnyLetterCase) {
    for (const char* extension : {".tdx", ".TDX", ".Tdx"}) {
        const KnownType* type = FindKnownType(extension);
        ASSERT_NE(type, nullptr) << extension;
        EXPECT_EQ(type->mimeType, "application/x-tandrix");
        EXPECT_EQ(type->magic, "TNDX1300");
    }
    EXPECT_EQ(FindKnownType(".txt"), nullptr);
    EXPECT_EQ(FindKnownType("tdx"), nullptr);
}

}  // namespace
}  // namespace platform::desktop
