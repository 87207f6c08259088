// The main window as it opens: the template's controls, the opening's state, tooltips and
// the system menu.
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "ui/main_template.h"

namespace tandrix::test {
namespace {

using platform::ControlClass;

// Compares the main dialog with tables of expected values, first as a bare template and then as an
// opened window. The rows of kRows serve both: the template test checks a control field by field
// at the same index, and the opening test takes id and onAtOpen from them to check what is
// enabled. Tests that use window_ call Open() first, and those that end the dialog read its result
// through ClosedStatus() afterwards. A control added, moved or reworded in the template therefore
// needs the same change here, in the same position.
struct TemplateRow {
    int id;
    ControlClass kind;
    const char* text;
    // Compared with the template's own numbers without conversion, so they are in the template's
    // units, not in pixels.
    short x, y, cx, cy;
    bool tabStop;
    // WS_GROUP starts a group that runs until the next control with the bit. DriveKeyRadio has it
    // and FileKeyRadio and StringKeyRadio do not, so the three exclude each other; XorModeRadio
    // starts a separate group, so a mode and a key source can be ticked together.
    bool group;
    // True where WS_DISABLED is absent. The progress bar's row is true as well, since that control
    // is hidden rather than disabled.
    bool onAtOpen;
};

// The controls in template (and tab) order. Identifier -1: labels, icon, group boxes.
const TemplateRow kRows[] = {
    {InputPathEdit, ControlClass::Edit, "", 8, 11, 295, 13, true, false, true},
    {ChooseInputButton, ControlClass::Button, "Choose...", 306, 11, 35, 14, true, false, true},
    {XorModeRadio, ControlClass::Button, "XOR (Simpler and more secure)", 8, 40, 123, 10, true,
     true, false},
    {ClassicModeRadio, ControlClass::Button, "Classic (More user friendly but less secure)", 8, 53,
     149, 10, true, false, false},
    {UseDescriptionCheck, ControlClass::Button, "Use", 216, 38, 26, 10, true, false, false},
    {DescriptionEdit, ControlClass::Edit, "", 169, 49, 172, 13, true, false, false},
    {DriveKeyRadio, ControlClass::Button, "Drive", 8, 84, 32, 11, false, true, false},
    {FileKeyRadio, ControlClass::Button, "File", 8, 104, 28, 11, false, false, false},
    {StringKeyRadio, ControlClass::Button, "String", 8, 141, 32, 11, false, false, false},
    {KeyDriveCombo, ControlClass::ComboBox, "", 43, 83, 52, 192, true, false, false},
    {KeyRingCombo, ControlClass::ComboBox, "", 98, 83, 205, 185, true, false, false},
    {RefreshDrivesButton, ControlClass::Button, "Refresh", 306, 83, 35, 14, true, false, false},
    {KeyFileEdit, ControlClass::Edit, "", 43, 102, 259, 14, true, false, false},
    {ChooseKeyFileButton, ControlClass::Button, "Choose...", 306, 102, 35, 14, true, false, false},
    {KeyBytesEdit, ControlClass::Edit, "", 69, 120, 53, 14, true, false, false},
    {SaveKeyNameCheck, ControlClass::Button, "Save File Name", 151, 122, 65, 10, true, false,
     false},
    {AnalyseButton, ControlClass::Button, "Analyse", 218, 120, 38, 14, true, false, false},
    {CreateKeyButton, ControlClass::Button, "Create", 260, 120, 38, 14, true, false, false},
    {KeyStoreButton, ControlClass::Button, "KeyStore", 304, 120, 38, 14, true, false, false},
    {KeyStringEdit, ControlClass::Edit, "", 43, 139, 298, 14, true, false, false},
    {SameDirButton, ControlClass::Button, "Same", 100, 170, 40, 14, true, false, false},
    {DesktopDirButton, ControlClass::Button, "Desktop", 145, 170, 40, 14, true, false, false},
    {AddNameButton, ControlClass::Button, "Add Name", 190, 170, 40, 14, true, false, false},
    {OutputDirEdit, ControlClass::Edit, "", 7, 187, 294, 13, true, false, false},
    {BrowseOutputButton, ControlClass::Button, "Browse...", 306, 186, 35, 14, true, false, false},
    {GoButton, ControlClass::Button, "Decide!", 297, 214, 50, 14, true, false, false},
    {HelpButton, ControlClass::Button, "Help", 86, 214, 50, 14, true, false, true},
    {AboutButton, ControlClass::Button, "About", 33, 214, 50, 14, true, false, true},
    {CloseButton, ControlClass::Button, "Close", 244, 214, 50, 14, true, false, true},
    {-1, ControlClass::Static, "", 5, 209, 21, 20, false, false, true},
    {-1, ControlClass::Button, "File To EnCrypt/DeCrypt", 3, 1, 344, 27, false, false, true},
    {-1, ControlClass::Button, "Output Destination", 3, 162, 344, 42, false, false, true},
    {-1, ControlClass::Button, "Description", 163, 30, 184, 36, false, false, true},
    {-1, ControlClass::Button, "Key file", 3, 71, 344, 87, false, false, true},
    {-1, ControlClass::Static, "Use", 49, 123, 15, 9, false, true, true},
    {-1, ControlClass::Static, "bytes.", 127, 123, 23, 9, false, true, true},
    {-1, ControlClass::Button, "Mode", 3, 30, 157, 36, false, false, true},
    {ProgressBar, ControlClass::ProgressBar, "", 32, 214, 210, 14, false, false, true},
};

// Matches controls by position and not by identifier, because tab order follows template order and
// the labels share the identifier -1.
TEST(MainTemplateTest, EveryControlInOrderWithItsPlaceTextAndStyle) {
    const platform::DialogTemplate& t = MainDialogTemplate();
    EXPECT_EQ(t.resourceId, 1006);
    EXPECT_EQ(t.cx, 350);
    EXPECT_EQ(t.cy, 234);
    EXPECT_STREQ(t.title, "Tandrix 1.4");
    EXPECT_STREQ(t.fontFace, "MS Sans Serif");
    EXPECT_EQ(t.fontPoints, 8);
    // Bits are tested one by one, so the template may carry further styles without failing here.
    EXPECT_NE(t.style & platform::DS_CENTER, 0u);
    EXPECT_NE(t.style & platform::DS_MODALFRAME, 0u);
    EXPECT_NE(t.style & platform::WS_SYSMENU, 0u);
    EXPECT_NE(t.style & platform::WS_MINIMIZEBOX, 0u);
    // Without a sizing border the user cannot resize the window, and the fixed control positions
    // keep fitting it.
    EXPECT_EQ(t.style & platform::WS_THICKFRAME, 0u);
    // This extended style is what makes the window a target for dropped files.
    EXPECT_NE(t.exStyle & platform::WS_EX_ACCEPTFILES, 0u);

    // Has to stop the test on a mismatch: the loop runs to controlCount and would read past the
    // end of kRows if the template were longer.
    ASSERT_EQ(t.controlCount, std::size(kRows));
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const platform::DialogControl& c = t.controls[i];
        const TemplateRow& row = kRows[i];
        // Text and identifier alone would not tell rows apart. The label gives "34: Use -1", while
        // the check box with the same text has index 4 and its own identifier.
        SCOPED_TRACE(std::to_string(i) + ": " + row.text + " " + std::to_string(row.id));
        EXPECT_EQ(c.id, row.id);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_STREQ(c.text, row.text);
        EXPECT_EQ(c.x, row.x);
        EXPECT_EQ(c.y, row.y);
        EXPECT_EQ(c.cx, row.cx);
        EXPECT_EQ(c.cy, row.cy);
        // The masked bit is turned into a bool before the comparison, since its numeric value is
        // not 1.
        EXPECT_EQ((c.style & platform::WS_TABSTOP) != 0, row.tabStop);
        EXPECT_EQ((c.style & platform::WS_GROUP) != 0, row.group);
        // The sense is reversed here: a cleared WS_DISABLED bit corresponds to onAtOpen being
        // true.
        EXPECT_EQ((c.style & platform::WS_DISABLED) == 0, row.onAtOpen);
    }
}

TEST(MainTemplateTest, ControlKindsThatMatter) {
    const platform::DialogTemplate& t = MainDialogTemplate();
    // Searches from the front and answers the first match, so it suits controls with an identifier
    // of their own but not the -1 rows.
    auto style = [&](int id) {
        for (std::size_t i = 0; i < t.controlCount; ++i) {
            if (t.controls[i].id == id)
                return t.controls[i].style;
        }
        // Records the failure and goes on. The zero returned next could satisfy a check for an
        // absent bit, such as CBS_SORT, so the missing control has to be reported here.
        ADD_FAILURE() << "no control " << id;
        // Spelled as a DWORD because both return statements of the lambda must deduce the same
        // type.
        return platform::DWORD{0};
    };
    // Button types are numbers in the low bits, not separate flags. BS_DEFPUSHBUTTON is 1 and
    // BS_AUTOCHECKBOX is 3, so a plain bit test for 1 would accept a check box too; masking and
    // comparing does not.
    EXPECT_EQ(style(GoButton) & platform::BS_TYPEMASK, platform::BS_DEFPUSHBUTTON);
    for (const int id :
         {XorModeRadio, ClassicModeRadio, DriveKeyRadio, FileKeyRadio, StringKeyRadio})
        EXPECT_EQ(style(id) & platform::BS_TYPEMASK, platform::BS_AUTORADIOBUTTON) << id;
    for (const int id : {UseDescriptionCheck, SaveKeyNameCheck})
        EXPECT_EQ(style(id) & platform::BS_TYPEMASK, platform::BS_AUTOCHECKBOX) << id;
    EXPECT_NE(style(KeyFileEdit) & platform::ES_READONLY, 0u);
    EXPECT_NE(style(KeyBytesEdit) & platform::ES_NUMBER, 0u);
    EXPECT_NE(style(KeyStringEdit) & platform::ES_PASSWORD, 0u);
    for (const int id : {KeyDriveCombo, KeyRingCombo}) {
        // The combo box kind is also a number, held in the two lowest bits, hence the mask and the
        // comparison for equality.
        EXPECT_EQ(style(id) & 0x3u, platform::CBS_DROPDOWNLIST) << id;
        // An unsorted list keeps its items in the order they were added, so an item's index does
        // not depend on its text.
        EXPECT_EQ(style(id) & platform::CBS_SORT, 0u) << id;
        EXPECT_NE(style(id) & platform::WS_VSCROLL, 0u) << id;
    }
    EXPECT_NE(style(ProgressBar) & platform::PBS_SMOOTH, 0u);
    // The bar shares its place with two buttons: it spans x 32 to 242 at y 214, over About (33 to
    // 83) and Help (86 to 136), and ends just before Close at 244. It has to start hidden.
    EXPECT_EQ(style(ProgressBar) & platform::WS_VISIBLE, 0u);
    // Looked up by index because the icon's identifier is -1. It is the first such row, after the
    // 29 controls numbered 0 to 28, so a control inserted before it shifts this number.
    EXPECT_EQ(t.controls[29].iconResource, kProgramIcon);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class MainWindowLayoutTest : public MainWindowTest {};

TEST_F(MainWindowLayoutTest, OpensInTheTemplateState) {
    Open();
    EXPECT_EQ(hl::Title(window_), "Tandrix 1.4");
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), desktop_);
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Decide!");
    EXPECT_EQ(hl::FocusedId(window_), InputPathEdit);
    EXPECT_FALSE(hl::IsVisible(window_, ProgressBar));
    EXPECT_TRUE(hl::IsVisible(window_, HelpButton));
    // Rows with -1 cannot be addressed by identifier, and the progress bar is judged by its
    // visibility above.
    for (const TemplateRow& row : kRows) {
        if (row.id == -1 || row.id == ProgressBar)
            continue;
        // Being ticked and being enabled are separate. FileKeyRadio and XorModeRadio are expected
        // to be ticked below, yet their rows say disabled, so the start-up ticks must not enable
        // them.
        EXPECT_EQ(hl::IsEnabled(window_, row.id), row.onAtOpen) << row.id;
    }
    // Without a key ring and without an argument the start-up thread ticks File and XOR.
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, XorModeRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, DriveKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(hl::CheckOf(window_, ClassicModeRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(App().mainWindow.load(), window_);
    // A source is already selected while no key is ready, so keySource alone does not mean that
    // there is a key to use.
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_EQ(App().keySource, kKeySourceFile);
    // outputDir is read from the field only when a job starts.
    EXPECT_TRUE(App().outputDir.Empty());
}

TEST_F(MainWindowLayoutTest, OpeningTooltips) {
    struct Tip {
        int id;
        const char* text;
    };
    // An empty text is an expectation too: the control must report no tooltip text. Labels, group
    // boxes and the icon are left out, as they have no identifier to ask by.
    const Tip tips[] = {
        {InputPathEdit, "File for EnCrypting or DeCrypting"},
        {ChooseInputButton, "Select File to EnCrypt or DeCrypt"},
        {XorModeRadio, "XOR mode does not differentiate between EnCrypting or DeCrypting"},
        {ClassicModeRadio, "Makes a 'tdx' format file"},
        {UseDescriptionCheck, "Select if you want to use a description"},
        {DescriptionEdit, "Description of the File"},
        {DriveKeyRadio, "Drive Key File based EnCryption (Best)"},
        {FileKeyRadio, "File based EnCryption (Better)"},
        {StringKeyRadio, "String based EnCryption (Low security)"},
        {KeyDriveCombo, "Drives with suitable Key files"},
        {KeyRingCombo, "Files in the Key file"},
        {RefreshDrivesButton, "Make Tandrix look for removable drives"},
        {KeyFileEdit, "File used to EnCrypt/DeCrypt"},
        {ChooseKeyFileButton, "Select File for file based EnCryption"},
        {KeyBytesEdit,
         "How many bytes that are used to EnCrypt the file (Leave unchanged to use all)"},
        {SaveKeyNameCheck, ""},
        {AnalyseButton,
         "Check how suitable the key file is (This test will not prove that the file is "
         "unpredictable or truly random)"},
        {CreateKeyButton,
         "Create a psudo-random key file from a RC4 stream cipher (Not high security)"},
        {KeyStoreButton, "Use Pad files generated by Tockwell"},
        {KeyStringEdit, "String used to EnCrypt/DeCrypt"},
        {SameDirButton, "Change the output path to the same as the source file"},
        {DesktopDirButton, "Change the output path to the desktop"},
        {AddNameButton, "Add the filename to the output path"},
        {OutputDirEdit, ""},
        {BrowseOutputButton, "Select Folder for EnCrypted File"},
        {GoButton, ""},
        {HelpButton, "Opens up the ReadMe file"},
        {AboutButton, "Tandrix Info"},
        {CloseButton, "Abandon Job and Quit"},
        {ProgressBar, ""},
    };
    Open();
    for (const Tip& tip : tips) EXPECT_EQ(hl::TooltipOf(window_, tip.id), tip.text) << tip.id;
}

TEST_F(MainWindowLayoutTest, SystemMenuEndsWithTheOnTopToggle) {
    Open();
    const std::vector<hl::MenuEntry> menu = hl::SystemMenu(window_);
    // Guards the index below: size() is unsigned, so with fewer than two entries size() - 2 would
    // wrap round to a huge number.
    ASSERT_GE(menu.size(), 2u);
    // Counted from the end, so the number of standard entries before the separator does not
    // matter.
    EXPECT_TRUE(menu[menu.size() - 2].separator);
    EXPECT_EQ(menu.back().id, static_cast<platform::UINT>(kOnTopToggleCommand));
    EXPECT_EQ(menu.back().text, "On Top Toggle");
    EXPECT_TRUE(menu.back().enabled);
}

// Checks the window's real band and App().onTop after both choices, so the two cannot drift apart
// unnoticed.
TEST_F(MainWindowLayoutTest, OnTopToggleTwiceReturnsToTheNormalBand) {
    Open();
    EXPECT_FALSE(hl::IsTopmost(window_));
    ASSERT_TRUE(hl::ChooseSystemMenu(window_, kOnTopToggleCommand));
    EXPECT_TRUE(hl::IsTopmost(window_));
    EXPECT_EQ(App().onTop, 1u);
    ASSERT_TRUE(hl::ChooseSystemMenu(window_, kOnTopToggleCommand));
    EXPECT_FALSE(hl::IsTopmost(window_));
    EXPECT_EQ(App().onTop, 0u);
}

// The window handles its own system command, and the standard ones must still get through. Close
// comes last because it ends the dialog that the other two need.
TEST_F(MainWindowLayoutTest, OtherSystemCommandsKeepTheirDefault) {
    Open();
    ASSERT_TRUE(hl::ChooseSystemMenu(window_, platform::SC_MINIMIZE));
    EXPECT_TRUE(hl::IsMinimised(window_));
    ASSERT_TRUE(hl::ChooseSystemMenu(window_, platform::SC_RESTORE));
    EXPECT_FALSE(hl::IsMinimised(window_));
    ASSERT_TRUE(hl::ChooseSystemMenu(window_, platform::SC_CLOSE));
    EXPECT_EQ(ClosedStatus(), 0);
}

struct CloseWay {
    // Becomes part of the test's name as well as the printed value, so it must be unique and hold
    // only letters, digits or underscores.
    const char* name;
    std::function<bool(HWND)> act;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CloseWay. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const CloseWay& way, std::ostream* out) {
    *out << way.name;
}

class MainWindowCloseTest : public MainWindowTest,
                            public ::testing::WithParamInterface<CloseWay> {};

// Runs once for each CloseWay; all of them must end with the same status 0.
TEST_P(MainWindowCloseTest, EndsTheDialog) {
    Open();
    ASSERT_TRUE(GetParam().act(window_));
    EXPECT_EQ(ClosedStatus(), 0);
}

// The last argument names the instances after the way, for example
// Ways/MainWindowCloseTest.EndsTheDialog/Escape, instead of numbering them.
INSTANTIATE_TEST_SUITE_P(
    Ways, MainWindowCloseTest,
    ::testing::Values(CloseWay{"CloseButton", [](HWND w) { return hl::Click(w, CloseButton); }},
                      CloseWay{"Escape", [](HWND w) { return hl::PressKey(w, hl::Key::Escape); }},
                      CloseWay{"CloseBox", [](HWND w) { return hl::ClickCloseBox(w); }},
                      CloseWay{"AltF4", [](HWND w) { return hl::PressKey(w, hl::Key::AltF4); }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// Calls OpenMainWindow directly on the test's thread, since the call is expected to return without
// a dialog. Any non-zero result differs from the 0 of a normal close.
TEST_F(MainWindowLayoutTest, WithoutADisplayTheWindowSaysSoAndFails) {
    hl::SimulateNoDisplay(true);
    EXPECT_NE(OpenMainWindow(), 0);
    // The setting does not belong to the fixture object, so it is switched off by hand. The check
    // above is an EXPECT, so a failure there still reaches this line.
    hl::SimulateNoDisplay(false);
}

}  // namespace
}  // namespace tandrix::test
