// The control rule: which controls each state enables, the go button's caption and the
// direction tooltips.
#include <algorithm>
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace tandrix::test {
namespace {

// Every control the rule governs.
const int kGoverned[] = {
    FileKeyRadio,     OutputDirEdit,       BrowseOutputButton,  SameDirButton,
    DesktopDirButton, AddNameButton,       StringKeyRadio,      XorModeRadio,
    ClassicModeRadio, DriveKeyRadio,       UseDescriptionCheck, DescriptionEdit,
    KeyBytesEdit,     ChooseKeyFileButton, KeyFileEdit,         CreateKeyButton,
    KeyStoreButton,   AnalyseButton,       SaveKeyNameCheck,    KeyDriveCombo,
    KeyRingCombo,     RefreshDrivesButton, KeyStringEdit,       GoButton,
};
// Never touched by the rule.
const int kUngoverned[] = {InputPathEdit, ChooseInputButton, HelpButton, AboutButton, CloseButton};

// One row of the rule's table: Apply copies the six numbers into App(), and the rest is what
// UpdateControls must make of them. In source 0 is Drive, 1 is File and 2 is String; classic goes
// into containerMode, and an encrypting of 0 means that a container is to be opened.
struct State {
    const char* name;
    std::uint32_t loaded, encrypting, classic, described, ready, source;
    // The governed controls enabled; every other governed one is disabled, except that
    // DescriptionEdit keeps its state when decrypting.
    std::vector<int> enabled;
    const char* goCaption;
};

// These are enabled in each row with an input loaded, whatever the source, mode or direction, and
// in no row without one.
const std::vector<int> kOutput = {FileKeyRadio,  OutputDirEdit,    BrowseOutputButton,
                                  SameDirButton, DesktopDirButton, AddNameButton};

// Takes base by value, so the shared kOutput is copied and not extended. Order does not matter,
// because the test only searches the result.
std::vector<int> With(std::vector<int> base, const std::vector<int>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Must stay below kOutput, since objects at namespace scope in one file are initialised in the
// order they are written. With no input, a ready key in the File source still enables Analyse and
// Go, while the String source enables nothing even when ready is 1. StringKeyRadio needs both an
// input and Classic. Source 7 has to give the same controls as source 2.
const State kStates[] = {
    {"plain file, XOR, File source, no key", 1, 1, 0, 0, 0, 1,
     With(kOutput, {XorModeRadio, ClassicModeRadio, DriveKeyRadio, KeyBytesEdit,
                    ChooseKeyFileButton, KeyFileEdit, CreateKeyButton, KeyStoreButton}),
     "Go!"},
    {"plain file, Classic, File source, no key", 1, 1, 1, 0, 0, 1,
     With(kOutput, {StringKeyRadio, XorModeRadio, ClassicModeRadio, DriveKeyRadio,
                    UseDescriptionCheck, KeyBytesEdit, ChooseKeyFileButton, KeyFileEdit,
                    CreateKeyButton, KeyStoreButton, SaveKeyNameCheck}),
     "Go Tandrix!"},
    {"plain file, Classic with description, key ready", 1, 1, 1, 1, 1, 1,
     With(kOutput,
          {StringKeyRadio, XorModeRadio, ClassicModeRadio, DriveKeyRadio, UseDescriptionCheck,
           DescriptionEdit, KeyBytesEdit, ChooseKeyFileButton, KeyFileEdit, CreateKeyButton,
           KeyStoreButton, AnalyseButton, SaveKeyNameCheck, GoButton}),
     "Go Tandrix!"},
    {"container loaded, key ready", 1, 0, 1, 1, 1, 1,
     With(kOutput, {StringKeyRadio, ChooseKeyFileButton, KeyFileEdit, CreateKeyButton,
                    KeyStoreButton, AnalyseButton, GoButton}),
     "Go DeTandrix!"},
    {"File source, key ready, no input", 0, 1, 0, 0, 1, 1, {AnalyseButton, GoButton}, "Go!"},
    {"String source, input, no key", 1, 1, 1, 0, 0, 2,
     With(kOutput, {StringKeyRadio, XorModeRadio, ClassicModeRadio, DriveKeyRadio,
                    UseDescriptionCheck, KeyStringEdit, GoButton}),
     "Go Tandrix!"},
    {"String source without input", 0, 1, 1, 0, 1, 2, {}, "Go Tandrix!"},
    {"an unknown source counts as String", 1, 1, 1, 0, 0, 7,
     With(kOutput, {StringKeyRadio, XorModeRadio, ClassicModeRadio, DriveKeyRadio,
                    UseDescriptionCheck, KeyStringEdit, GoButton}),
     "Go Tandrix!"},
    {"Drive source, input, key ready", 1, 1, 0, 0, 1, 0,
     With(kOutput, {XorModeRadio, ClassicModeRadio, DriveKeyRadio, KeyDriveCombo, KeyRingCombo,
                    RefreshDrivesButton, GoButton}),
     "Go!"},
    {"Drive source, no input, no key", 0, 1, 0, 0, 0, 0, {}, "Go!"},
    {"Drive source, container, no key", 1, 0, 1, 0, 0, 0,
     With(kOutput, {StringKeyRadio, KeyDriveCombo, KeyRingCombo, RefreshDrivesButton}),
     "Go DeTandrix!"},
};

class MainWindowControlsTest : public MainWindowTest {
  protected:
    // Writes the fields directly instead of clicking, so that states no radio offers, such as
    // source 7, can be tested too. UpdateControls comes last because it reads all of them.
    void Apply(const State& s) {
        AppState& app = App();
        app.inputLoaded = s.loaded;
        app.encrypting = s.encrypting;
        app.containerMode = s.classic;
        app.useDescription = s.described;
        app.keyReady = s.ready;
        app.keySource = s.source;
        UpdateControls(window_);
    }
};

TEST_F(MainWindowControlsTest, EachStateEnablesItsControls) {
    Open();
    // Each state runs with DescriptionEdit off and then on beforehand; with one start alone, a
    // control left as it was could not be told from one that the rule had set.
    for (const bool descriptionBefore : {false, true}) {
        for (const State& s : kStates) {
            SCOPED_TRACE(std::string(s.name) + (descriptionBefore ? " (description on)" : ""));
            EnableControl(window_, DescriptionEdit, descriptionBefore);
            // Switched off ahead of the rule and expected off after it, so a rule that enabled one
            // of these would be caught.
            for (const int id : kUngoverned) EnableControl(window_, id, false);
            Apply(s);
            for (const int id : kGoverned) {
                bool expected =
                    std::find(s.enabled.begin(), s.enabled.end(), id) != s.enabled.end();
                // When decrypting the rule leaves this control alone, so the list does not count.
                // For the loaded container with a ready key the list lacks DescriptionEdit, yet it
                // is expected on in the round that started with it on.
                if (id == DescriptionEdit && s.encrypting == 0)
                    expected = descriptionBefore;
                EXPECT_EQ(hl::IsEnabled(window_, id), expected) << "control " << id;
            }
            for (const int id : kUngoverned) {
                EXPECT_FALSE(hl::IsEnabled(window_, id)) << id;
                EnableControl(window_, id, true);
            }
            EXPECT_EQ(hl::TextOf(window_, GoButton), s.goCaption);
            // The rule reads the state and writes none of it.
            EXPECT_EQ(App().keyReady, s.ready);
            EXPECT_EQ(App().keySource, s.source);
        }
    }
}

TEST_F(MainWindowControlsTest, DirectionTooltips) {
    struct Row {
        int id;
        const char* encrypting;
        const char* decrypting;
    };
    // InputPathEdit is listed although the enabling rule never touches it: its tooltip follows the
    // direction all the same.
    const Row rows[] = {
        {BrowseOutputButton, "Select Folder for EnCrypted File",
         "Select Folder for DeCrypted File"},
        {OutputDirEdit, "Output Folder for EnCrypted File", "Output Folder for DeCrypted File"},
        {GoButton, "EnTandrix", "DeTandrix"},
        {InputPathEdit, "File to be EnCrypted", "File to be DeCrypted"},
    };
    Open();
    // The direction goes there and back, so the texts must be replaced both ways and not merely
    // set on the first update.
    for (const std::uint32_t encrypting : {1u, 0u, 1u}) {
        App().encrypting = encrypting;
        App().inputLoaded = 1;
        UpdateControls(window_);
        for (const Row& row : rows) {
            EXPECT_EQ(hl::TooltipOf(window_, row.id),
                      encrypting == 1 ? row.encrypting : row.decrypting)
                << row.id << " encrypting " << encrypting;
        }
    }
}

TEST_F(MainWindowControlsTest, WithoutAWindowNothingChanges) {
    Open();
    // With an input loaded an update would enable FileKeyRadio and set another caption on the go
    // button, so both staying as they were shows that the null window stopped it.
    App().inputLoaded = 1;
    UpdateControls(nullptr);
    EXPECT_FALSE(hl::IsEnabled(window_, FileKeyRadio));
    // This is the caption the button has before the first update; none of the states in the table
    // gives it.
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Decide!");
}

TEST_F(MainWindowControlsTest, ShowAndEnableHelpersReachTheControl) {
    Open();
    ShowControl(window_, ProgressBar, platform::SW_SHOW);
    EXPECT_TRUE(hl::IsVisible(window_, ProgressBar));
    ShowControl(window_, ProgressBar, platform::SW_HIDE);
    EXPECT_FALSE(hl::IsVisible(window_, ProgressBar));
    EnableControl(window_, GoButton, true);
    EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
    // Setting a tooltip twice has to leave the second text alone, neither keeping the first nor
    // joining the two.
    SetTooltip(window_, SaveKeyNameCheck, "first");
    SetTooltip(window_, SaveKeyNameCheck, "second");
    EXPECT_EQ(hl::TooltipOf(window_, SaveKeyNameCheck), "second");
    // The argument is not a yes or no value: 1 puts the window on top and 2 takes it down again,
    // although both are nonzero.
    SetTopmost(window_, 1);
    EXPECT_TRUE(hl::IsTopmost(window_));
    SetTopmost(window_, 2);
    EXPECT_FALSE(hl::IsTopmost(window_));
}

}  // namespace
}  // namespace tandrix::test
