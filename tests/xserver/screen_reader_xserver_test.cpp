// The real program as a screen reader's user and a keyboard user drive it: a file sealed
// into a container and opened again, once only through accessibility actions and the
// editable-text interface, once only through key events; and the roles, names and states a
// screen reader announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

constexpr const char* kLetter = "Dear reader,\nthis stays between us.\n";
constexpr const char* kKey = "correct horse battery";
constexpr const char* kClassic = "Classic (More user friendly but less secure)";
constexpr const char* kXor = "XOR (Simpler and more secure)";
constexpr const char* kKeyString = "String used to EnCrypt/DeCrypt";
constexpr const char* kInputField = "File To EnCrypt/DeCrypt";

class ScreenReaderXServerTest : public XServerTest {
  protected:
    std::vector<AccessibleObject> Tree(const BackgroundProgram& program) {
        return session_->AccessibleTree(program.pid());
    }
    // The showing objects of the role and name.
    std::vector<AccessibleObject> Find(const BackgroundProgram& program, const std::string& role,
                                       const std::string& name) {
        std::vector<AccessibleObject> found;
        for (AccessibleObject& o : Tree(program)) {
            if (o.role == role && o.name == name && o.Has("showing"))
                found.push_back(std::move(o));
        }
        return found;
    }
    AccessibleObject WaitFor(const BackgroundProgram& program, const std::string& role,
                             const std::string& name, std::vector<std::string> states = {}) {
        states.push_back("showing");
        return session_->WaitForAccessible(program.pid(), role, name, states);
    }
    // Waits until the one showing object of the role and name is not in the state.
    void WaitUntilNot(const BackgroundProgram& program, const std::string& role,
                      const std::string& name, const std::string& state) {
        test::WaitUntil(
            [&] {
                const std::vector<AccessibleObject> found = Find(program, role, name);
                return found.size() == 1 && !found[0].Has(state);
            },
            "the " + role + " \"" + name + "\" not " + state);
    }
    void Act(const BackgroundProgram& program, const std::string& role, const std::string& name,
             const std::string& action) {
        WaitFor(program, role, name, {"enabled"});
        session_->DoAction(program.pid(), role, name, action);
    }

    // What the tree holds after Classic mode was chosen: the mode radios one ticked, the
    // String source offered, the go button's caption for Classic.
    void ExpectClassicChosen(const BackgroundProgram& program) {
        WaitFor(program, "push button", "Go Tandrix!");
        WaitFor(program, "radio button", "String", {"enabled"});
        const AccessibleObject classic = WaitFor(program, "radio button", kClassic, {"checked"});
        EXPECT_EQ(classic.labelledBy, std::vector<std::string>{"Mode"});
        const std::vector<AccessibleObject> xor_ = Find(program, "radio button", kXor);
        ASSERT_EQ(xor_.size(), 1u) << "the XOR radio button left the tree";
        EXPECT_FALSE(xor_[0].Has("checked")) << "both mode radio buttons ticked";
    }

    // The key never shows in a name or a description of the tree.
    void ExpectKeyNowhere(const BackgroundProgram& program) {
        for (const AccessibleObject& o : Tree(program)) {
            EXPECT_EQ(o.name.find(kKey), std::string::npos) << o.role << " named with the key";
            EXPECT_EQ(o.description.find(kKey), std::string::npos) << o.role;
        }
    }

    // Waits for the completion report, announced as an alert; answers it.
    AccessibleObject WaitForReport(const BackgroundProgram& program) {
        AccessibleObject report;
        test::WaitUntil(
            [&] {
                for (AccessibleObject& o : Tree(program)) {
                    if (o.role == "alert" && o.Has("showing")) {
                        report = std::move(o);
                        return true;
                    }
                }
                return false;
            },
            "the completion report");
        return report;
    }

    // The window on a letter, Classic mode and the String source chosen through accessibility
    // actions, the key field ready for a key.
    BackgroundProgram StartOnALetterWithAKeyString() {
        const std::string input = WriteInFolder("data/letter.txt", kLetter);
        BackgroundProgram program = StartTandrix({input});
        WaitForMainWindow(program, "Go!");
        Act(program, "radio button", kClassic, "Toggle");
        Act(program, "radio button", "String", "Toggle");
        WaitFor(program, "password text", kKeyString, {"enabled"});
        return program;
    }

    void WaitUntilReportGone(const BackgroundProgram& program) {
        test::WaitUntil(
            [&] {
                const std::vector<AccessibleObject> tree = Tree(program);
                return std::none_of(tree.begin(), tree.end(), [](const AccessibleObject& o) {
                    return o.role == "alert" && o.Has("showing");
                });
            },
            "the completion report to close");
    }

    void ExpectExitsWithZero(BackgroundProgram& program) {
        const std::optional<int> status = program.WaitForExit(test::kSessionWait);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 0);
    }
};

TEST_F(ScreenReaderXServerTest, SealsAndOpensAFileThroughAccessibilityActionsAlone) {
    const std::string input = WriteInFolder("data/letter.txt", kLetter);
    BackgroundProgram program = StartTandrix({input});
    WaitForMainWindow(program, "Go!");

    Act(program, "radio button", kClassic, "Toggle");
    ExpectClassicChosen(program);
    Act(program, "radio button", "String", "Toggle");
    WaitFor(program, "radio button", "String", {"checked"});
    session_->SetText(program.pid(), "password text", kKeyString, kKey);
    // The show/hide control: announced with its state, the field's name unchanged.
    Act(program, "check box", "Show key", "Toggle");
    WaitFor(program, "check box", "Show key", {"checked"});
    Act(program, "check box", "Show key", "Toggle");
    WaitUntilNot(program, "check box", "Show key", "checked");
    WaitFor(program, "password text", kKeyString);
    ExpectKeyNowhere(program);

    Act(program, "check box", "Use", "Toggle");
    WaitFor(program, "text", "Description", {"enabled"});
    session_->SetText(program.pid(), "text", "Description", "for the reader");
    Screenshot("screen-reader-before-go");
    Act(program, "push button", "Go Tandrix!", "Press");

    const AccessibleObject report = WaitForReport(program);
    EXPECT_EQ(report.description.rfind("Finished XORing in ", 0), 0u) << report.description;
    Screenshot("screen-reader-report");
    Act(program, "push button", "OK", "Press");
    WaitUntilReportGone(program);
    const std::string container = Path("data/letter.tdx");
    ASSERT_TRUE(Exists(container));
    Act(program, "push button", "Close", "Press");
    ExpectExitsWithZero(program);

    // Opened as the file manager opens a container: its path the only argument.
    ASSERT_EQ(std::remove(input.c_str()), 0);
    BackgroundProgram opener = StartTandrix({container});
    WaitForMainWindow(opener, "Go DeTandrix!");
    Act(opener, "radio button", "String", "Toggle");
    WaitFor(opener, "password text", kKeyString, {"enabled"});
    session_->SetText(opener.pid(), "password text", kKeyString, kKey);
    Act(opener, "push button", "Go DeTandrix!", "Press");
    WaitForReport(opener);
    Act(opener, "push button", "OK", "Press");
    WaitUntilReportGone(opener);
    EXPECT_EQ(ReadBytes(input), kLetter);
    Act(opener, "push button", "Close", "Press");
    ExpectExitsWithZero(opener);
}

TEST_F(ScreenReaderXServerTest, SealsAndOpensAFileWithTheKeyboardAlone) {
    const std::string input = WriteInFolder("data/letter.txt", kLetter);
    BackgroundProgram program = StartTandrix({input});
    const std::string window = WaitForMainWindow(program, "Go!");
    WaitFor(program, "text", kInputField, {"focused"});
    const auto key = [&](const std::string& keys) { session_->Key(window, keys); };

    // Tab to the mode group's ticked radio; Down chooses Classic.
    key("Tab");
    key("Tab");
    WaitFor(program, "radio button", kXor, {"focused"});
    key("Down");
    ExpectClassicChosen(program);
    // The description: Space ticks its check box, then the text.
    key("Tab");
    WaitFor(program, "check box", "Use", {"focused"});
    key("space");
    WaitFor(program, "check box", "Use", {"checked"});
    key("Tab");
    WaitFor(program, "text", "Description", {"focused"});
    session_->Type(window, "for the reader");
    // The key-source group's ticked radio is a tab stop too; Down chooses String.
    key("Tab");
    WaitFor(program, "radio button", "File", {"focused"});
    key("Down");
    WaitFor(program, "radio button", "String", {"checked", "focused"});
    key("Tab");
    WaitFor(program, "password text", kKeyString, {"focused", "enabled"});
    session_->Type(window, kKey);
    // The shortcut the show/hide control's tooltip names shows the key and hides it again.
    key("ctrl+h");
    WaitFor(program, "check box", "Show key", {"checked"});
    Screenshot("keyboard-key-shown");
    key("ctrl+h");
    WaitUntilNot(program, "check box", "Show key", "checked");
    WaitFor(program, "password text", kKeyString, {"focused"});
    Screenshot("keyboard-before-go");
    // Enter presses the default button, the go button.
    key("Return");

    WaitForReport(program);
    session_->Key(session_->WaitForWindow(kMainTitle, program.pid()), "Return");
    WaitUntilReportGone(program);
    ASSERT_TRUE(Exists(Path("data/letter.tdx")));
    // Where the job left the focus, the input field.
    WaitFor(program, "text", kInputField, {"focused"});
    // Esc does what the window's cancel does: it closes the window.
    key("Escape");
    ExpectExitsWithZero(program);

    ASSERT_EQ(std::remove(input.c_str()), 0);
    BackgroundProgram opener = StartTandrix({Path("data/letter.tdx")});
    const std::string openerWindow = WaitForMainWindow(opener, "Go DeTandrix!");
    WaitFor(opener, "text", kInputField, {"focused"});
    // A container: the mode radios and the description are off, so the second Tab reaches
    // the key source.
    session_->Key(openerWindow, "Tab");
    session_->Key(openerWindow, "Tab");
    WaitFor(opener, "radio button", "File", {"focused"});
    session_->Key(openerWindow, "Down");
    WaitFor(opener, "radio button", "String", {"checked"});
    session_->Key(openerWindow, "Tab");
    WaitFor(opener, "password text", kKeyString, {"focused"});
    session_->Type(openerWindow, kKey);
    session_->Key(openerWindow, "Return");
    WaitForReport(opener);
    session_->Key(session_->WaitForWindow(kMainTitle, opener.pid()), "Return");
    WaitUntilReportGone(opener);
    EXPECT_EQ(ReadBytes(input), kLetter);
    session_->Key(openerWindow, "Escape");
    ExpectExitsWithZero(opener);
}

constexpr const char* kMask = "\u25CF";

std::string Masks(std::size_t count) {
    std::string masks;
    for (std::size_t i = 0; i < count; ++i) masks += kMask;
    return masks;
}

// The key typed on the keyboard travels the accessibility bus only as mask characters, one for
// each character, in the text events and in the field's text; once the user shows the key, as it
// is.
TEST_F(ScreenReaderXServerTest, ATypedKeyTravelsTheBusMaskedUntilShown) {
    constexpr const char* kTyped = "Qx9#Vj7";
    const std::string typed = kTyped;
    BackgroundProgram listener = session_->ListenToAccessibility();
    const std::string input = WriteInFolder("data/letter.txt", kLetter);
    BackgroundProgram program = StartTandrix({input});
    const std::string window = WaitForMainWindow(program, "Go!");
    Act(program, "radio button", kClassic, "Toggle");
    Act(program, "radio button", "String", "Toggle");
    ClickControl(program, "password text", kKeyString);
    WaitFor(program, "password text", kKeyString, {"focused"});

    const auto field = [&] {
        std::vector<test::AccessibleEvent> events;
        for (test::AccessibleEvent& e : test::XSession::Heard(listener, program.pid())) {
            if (e.name == kKeyString)
                events.push_back(std::move(e));
        }
        return events;
    };
    // How many characters the field's events of the type say changed.
    const auto changed = [&](const std::string& type) {
        int count = 0;
        for (const test::AccessibleEvent& e : field()) {
            if (e.type == type)
                count += e.detail2;
        }
        return count;
    };
    session_->Type(window, kTyped);
    test::WaitUntil([&] { return changed("object:text-changed:insert") >= int(typed.size()); },
                    "an insertion heard for each typed character");
    session_->Key(window, "BackSpace");
    test::WaitUntil([&] { return changed("object:text-changed:delete") >= 1; },
                    "the deletion heard");
    EXPECT_EQ(session_->ReadText(program.pid(), "password text", kKeyString),
              Masks(typed.size() - 1));
    // A text change carries a mask character for each character; any other event of the
    // field carries no text (a caret move its place).
    for (const test::AccessibleEvent& e : field()) {
        if (e.type.rfind("object:text-changed:", 0) == 0) {
            EXPECT_EQ(e.data, Masks(static_cast<std::size_t>(e.detail2))) << e.type;
        } else {
            EXPECT_TRUE(std::all_of(e.data.begin(), e.data.end(), ::isdigit))
                << e.type << " " << e.data;
        }
    }
    for (const test::AccessibleEvent& e : test::XSession::Heard(listener, program.pid())) {
        for (std::size_t at = 0; at + 2 <= typed.size(); ++at)
            EXPECT_EQ(e.data.find(typed.substr(at, 2)), std::string::npos)
                << e.type << " " << e.data;
    }

    // Shown, it is what a sighted user sees.
    session_->Key(window, "ctrl+h");
    WaitFor(program, "check box", "Show key", {"checked"});
    EXPECT_EQ(session_->ReadText(program.pid(), "text", kKeyString),
              typed.substr(0, typed.size() - 1));
    session_->Type(window, "s");
    test::WaitUntil(
        [&] {
            const std::vector<test::AccessibleEvent> events = field();
            return std::any_of(events.begin(), events.end(), [](const test::AccessibleEvent& e) {
                return e.type == "object:text-changed:insert" && e.data == "s";
            });
        },
        "the shown key's insertion heard as it is");
}

// A screen reader's copy takes the key to the clipboard no more than the keyboard's copy does,
// shown or masked; what it copies from another field does go there.
TEST_F(ScreenReaderXServerTest, AScreenReaderCopiesNoKeyToTheClipboard) {
    BackgroundProgram program = StartOnALetterWithAKeyString();
    session_->SetText(program.pid(), "password text", kKeyString, kKey);
    constexpr const char* kOutput = "Output Destination";
    const std::string output = session_->ReadText(program.pid(), "text", kOutput);

    struct Copy {
        const char* role;  // of the key field
        bool shown;
    };
    for (const Copy& c : {Copy{"password text", false}, Copy{"text", true}}) {
        SCOPED_TRACE(c.role);
        if (c.shown) {
            Act(program, "check box", "Show key", "Toggle");
            WaitFor(program, "check box", "Show key", {"checked"});
        }
        session_->EditThroughClipboard(program.pid(), c.role, kKeyString, "copy");
        session_->EditThroughClipboard(program.pid(), "text", kOutput, "paste");
        EXPECT_EQ(session_->ReadText(program.pid(), "text", kOutput), output);
    }
    session_->EditThroughClipboard(program.pid(), "text", kInputField, "copy");
    session_->EditThroughClipboard(program.pid(), "text", kOutput, "paste");
    EXPECT_EQ(session_->ReadText(program.pid(), "text", kOutput), Path("data/letter.txt") + output);
}

// One row of what a screen reader announces for a control.
struct RoleRow {
    const char* role;
    const char* name;
    std::vector<std::string> states;   // all of these
    std::vector<std::string> without;  // none of these
    std::vector<std::string> labelledBy;
};

TEST_F(ScreenReaderXServerTest, ControlsHaveTheRolesNamesAndStatesOfTheirKind) {
    BackgroundProgram program = StartOnALetterWithAKeyString();

    const RoleRow rows[] = {
        {"text", kInputField, {"editable"}, {"read-only"}, {}},
        {"push button", "Choose...", {"enabled"}, {}, {}},
        {"radio button", kXor, {"enabled"}, {"checked"}, {"Mode"}},
        {"radio button", kClassic, {"checked"}, {}, {"Mode"}},
        {"check box", "Use", {"enabled"}, {"checked"}, {}},
        {"text", "Description", {"editable"}, {"enabled"}, {}},
        {"radio button", "Drive", {"enabled"}, {"checked"}, {"Key file"}},
        {"radio button", "File", {"enabled"}, {"checked"}, {"Key file"}},
        {"radio button", "String", {"checked"}, {}, {"Key file"}},
        {"combo box", "Drives with suitable Key files", {}, {"enabled"}, {}},
        // Read-only, and said so: not editable.
        {"text", "File used to EnCrypt/DeCrypt", {"read-only"}, {"editable"}, {}},
        {"password text", kKeyString, {"editable", "enabled"}, {}, {}},
        {"check box", "Show key", {"enabled"}, {"checked"}, {}},
        {"text", "Output Destination", {"editable"}, {}, {}},
        {"push button", "Go Tandrix!", {"enabled"}, {}, {}},
    };
    const std::vector<AccessibleObject> tree = Tree(program);
    for (const RoleRow& row : rows) {
        SCOPED_TRACE(std::string(row.role) + " " + row.name);
        const auto it = std::find_if(tree.begin(), tree.end(), [&](const AccessibleObject& o) {
            return o.role == row.role && o.name == row.name;
        });
        ASSERT_NE(it, tree.end());
        for (const std::string& s : row.states) EXPECT_TRUE(it->Has(s)) << s;
        for (const std::string& s : row.without) EXPECT_FALSE(it->Has(s)) << s;
        EXPECT_EQ(it->labelledBy, row.labelledBy);
    }
    // The progress bar, shown only while a job runs, is named by what it shows.
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const AccessibleObject& o) {
        return o.role == "progress bar" && o.name == "Progress";
    }));
}

}  // namespace
}  // namespace tandrix::xserver
