// What a screen reader's actions do to the real widgets under the offscreen platform: the
// widget shows only what the dialog manager holds, and the masked edit's text stays its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

using namespace platform;

constexpr int kTemplateId = 961;
constexpr int kKeyEdit = 101;
constexpr int kCombo = 102;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DialogControl kControls[] = {
    {ControlClass::Edit, kKeyEdit, "", 10, 10, 120, 12,
     kChild | WS_BORDER | WS_TABSTOP | ES_PASSWORD},
    {ControlClass::ComboBox, kCombo, "", 10, 26, 120, 60,
     kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
    {ControlClass::Button, IDCANCEL, "Cancel", 70, 44, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    kTemplateId,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    0,
    0,
    0,
    140,
    64,
    "Accessibility Test",
    "MS Sans Serif",
    8,
    1,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            for (const char* item : {"D", "E", "F"}) {
                SendMessageA(GetDlgItem(dialog, kCombo), CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(item));
            }
            SendMessageA(GetDlgItem(dialog, kCombo), CB_SETCURSEL, 0, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL)
                EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

template <class T = QWidget>
T* Control(QWidget* window, int id) {
    return window->findChild<T*>(QString("control_%1").arg(id));
}

class AccessibilityQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qt::EnsureApplication());
        RegisterDialogTemplate(&kTemplate);
    }

    static QWidget* Window() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QString("dialog_%1").arg(kTemplateId) && top->isVisible()) {
                return top;
            }
        }
        return nullptr;
    }
    // Runs act once the dialog is open with its handle, then closes the dialog.
    void Run(std::function<void(HWND, QWidget*)> act) {
        QTimer::singleShot(0, [act] {
            QWidget* window = Window();
            ASSERT_NE(window, nullptr);
            HWND dialog = GetParent(GetFocus());
            act(dialog, window);
            QMetaObject::invokeMethod(Control<QAbstractButton>(window, IDCANCEL), "click");
        });
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, Proc, 0);
    }
};

// What the accessibility events carried as text, as the bridge to screen readers receives
// them: for an update, what it removed and then what it inserted.
struct SentText {
    QObject* object;
    int position;
    QString text;
};
std::vector<SentText>& Sent() {
    static std::vector<SentText> sent;
    return sent;
}
void Record(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            Sent().push_back({event->object(), insert->changePosition(), insert->textInserted()});
            break;
        }
        case QAccessible::TextRemoved: {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            Sent().push_back({event->object(), remove->changePosition(), remove->textRemoved()});
            break;
        }
        case QAccessible::TextUpdated: {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            Sent().push_back({event->object(), update->changePosition(), update->textRemoved()});
            Sent().push_back({event->object(), update->changePosition(), update->textInserted()});
            break;
        }
        case QAccessible::ValueChanged:
            Sent().push_back(
                {event->object(), 0,
                 static_cast<QAccessibleValueChangeEvent*>(event)->value().toString()});
            break;
        default:
            break;
    }
}
// Installed before any test makes the application, so that the backend's own handler, made
// with the application, hands its events on to this one as it would to the platform's bridge.
const bool kRecording = [] {
    QAccessible::installUpdateHandler(Record);
    return true;
}();

// The handler the backend installed. The offscreen platform has no bridge to screen readers,
// so Qt sends the widgets' events nowhere; the tests hand the handler events as a line edit's
// changes make them (the X server tests watch the real ones).
QAccessible::UpdateHandler InstalledHandler() {
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(installed);
    return installed;
}

QString Masks(int count) {
    return QString(count, QChar(0x25CF));
}

bool OnlyMasks(const QString& text) {
    return text == Masks(static_cast<int>(text.size()));
}

// The masked edit's show/hide control, as a screen reader finds it inside the field.
QAbstractButton* RevealControl(QLineEdit* edit) {
    return edit->findChild<QAbstractButton*>();
}

// Types the key into the masked edit, shows it through the show/hide control's accessible
// toggle and selects it all.
QLineEdit* RevealedKey(QWidget* window, const QString& key) {
    auto* edit = Control<QLineEdit>(window, kKeyEdit);
    QTest::keyClicks(edit, key);
    QAccessibleInterface* reveal = QAccessible::queryAccessibleInterface(RevealControl(edit));
    reveal->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    edit->selectAll();
    return edit;
}

struct CopyKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class KeyCopyTest : public AccessibilityQtTest,
                    public ::testing::WithParamInterface<CopyKeyCase> {};

// Showing the key changes only how it is drawn: it never goes to the clipboard, where any
// other program could read it.
TEST_P(KeyCopyTest, AShownKeyStaysOutOfTheClipboard) {
    const CopyKeyCase& c = GetParam();
    Run([&c](HWND, QWidget* window) {
        QApplication::clipboard()->setText("before");
        QLineEdit* edit = RevealedKey(window, "secret key");
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before") << c.name;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << c.name;  // still shown
    });
}

const CopyKeyCase kCopyKeyCases[] = {
    {"CtrlC", Qt::Key_C, Qt::ControlModifier},
    {"CtrlX", Qt::Key_X, Qt::ControlModifier},
    {"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier},
    {"ShiftDelete", Qt::Key_Delete, Qt::ShiftModifier},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyCopyTest, ::testing::ValuesIn(kCopyKeyCases),
                         [](const ::testing::TestParamInfo<CopyKeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AccessibilityQtTest, TheContextMenuOfAShownKeyOffersNoCopy) {
    Run([](HWND, QWidget* window) {
        QLineEdit* edit = RevealedKey(window, "secret key");
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QStringList offered;
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                offered << action->text().section('\t', 0, 0).remove('&');
        }
        menu->close();
        EXPECT_FALSE(offered.isEmpty());
        EXPECT_FALSE(offered.contains("Copy")) << offered.join(",").toStdString();
        EXPECT_FALSE(offered.contains("Cut")) << offered.join(",").toStdString();
    });
}

// Nor does the input method learn it: it is told the text is sensitive whether it shows or
// not, so that it neither predicts nor remembers what is typed.
TEST_F(AccessibilityQtTest, AShownKeyStaysSensitiveToTheInputMethod) {
    Run([](HWND, QWidget* window) {
        QLineEdit* edit = RevealedKey(window, "secret key");
        const Qt::InputMethodHints sensitive =
            Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
        EXPECT_EQ(edit->inputMethodHints() & sensitive, sensitive);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(edit->inputMethodHints() & sensitive, sensitive);
    });
}

struct FocusBehindCase {
    const char* name;
    bool active;  // the window is the active one while the screen reader asks
};

class FocusBehindModalTest : public AccessibilityQtTest,
                             public ::testing::WithParamInterface<FocusBehindCase> {};

// A dialog behind a modal box takes no input, a screen reader's included: the focus it asks
// for stays where the dialog manager holds it, also once the dialog takes input again.
TEST_P(FocusBehindModalTest, FocusAskedForStaysWhereTheModelHoldsIt) {
    const FocusBehindCase& c = GetParam();
    Run([&c](HWND dialog, QWidget* window) {
        auto* edit = Control<QLineEdit>(window, kKeyEdit);
        ASSERT_EQ(GetFocus(), GetDlgItem(dialog, kKeyEdit));
        if (c.active) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        }
        EnableWindow(dialog, FALSE);
        QAccessibleInterface* cancel =
            QAccessible::queryAccessibleInterface(Control(window, IDCANCEL));
        cancel->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        EnableWindow(dialog, TRUE);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kKeyEdit)) << c.name;
        EXPECT_EQ(window->focusWidget(), edit) << c.name;
    });
}

const FocusBehindCase kFocusBehindCases[] = {
    {"Inactive", false},
    {"Active", true},
};

INSTANTIATE_TEST_SUITE_P(Windows, FocusBehindModalTest, ::testing::ValuesIn(kFocusBehindCases),
                         [](const ::testing::TestParamInfo<FocusBehindCase>& info) {
                             return std::string(info.param.name);
                         });

struct RefusedListCase {
    const char* name;
    std::function<void(HWND)> refuse;  // makes the dialog manager refuse the list's input
};

class RefusedListTest : public AccessibilityQtTest,
                        public ::testing::WithParamInterface<RefusedListCase> {};

// A drop-down list that takes no input does not open for a screen reader's press either: an
// open list would let the user pick what the dialog manager refuses, and behind a modal box
// it would hold the keyboard and the mouse, whose input goes nowhere.
TEST_P(RefusedListTest, AScreenReaderPressLeavesTheListClosed) {
    const RefusedListCase& c = GetParam();
    Run([&c](HWND dialog, QWidget* window) {
        auto* combo = Control<QComboBox>(window, kCombo);
        c.refuse(dialog);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo);
        list->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(combo->view()->isVisible()) << c.name;
        if (combo->view()->isVisible())
            combo->hidePopup();
        EnableWindow(dialog, TRUE);
    });
}

const RefusedListCase kRefusedListCases[] = {
    {"Disabled", [](HWND d) { EnableWindow(GetDlgItem(d, kCombo), FALSE); }},
    {"BehindAModalBox", [](HWND d) { EnableWindow(d, FALSE); }},
};

INSTANTIATE_TEST_SUITE_P(Lists, RefusedListTest, ::testing::ValuesIn(kRefusedListCases),
                         [](const ::testing::TestParamInfo<RefusedListCase>& info) {
                             return std::string(info.param.name);
                         });

constexpr const char* kKey = "Qx9 horse";

// One change of a line edit's text as Qt announces it, with the text it carries.
struct EventCase {
    const char* name;
    std::function<void(QObject*, QAccessible::UpdateHandler)> send;
    std::vector<SentText> masked;  // what reaches the bridge while the key is masked
};

template <class Event, class... Args>
void Send(QAccessible::UpdateHandler handler, QObject* object, Args... args) {
    Event event(object, args...);
    handler(&event);
}

const EventCase kEventCases[] = {
    {"Typed",
     [](QObject* e, auto h) { Send<QAccessibleTextInsertEvent>(h, e, 3, QString("Qx")); },
     {{nullptr, 3, Masks(2)}}},
    {"Deleted",
     [](QObject* e, auto h) { Send<QAccessibleTextRemoveEvent>(h, e, 2, QString("x")); },
     {{nullptr, 2, Masks(1)}}},
    {"Replaced",
     [](QObject* e, auto h) {
         Send<QAccessibleTextUpdateEvent>(h, e, 0, QString("Qx9"), QString("horse"));
     },
     {{nullptr, 0, Masks(3)}, {nullptr, 0, Masks(5)}}},
    {"Value",
     [](QObject* e, auto h) { Send<QAccessibleValueChangeEvent>(h, e, QVariant(QString(kKey))); },
     {{nullptr, 0, Masks(9)}}},
};

void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyEventTest : public AccessibilityQtTest, public ::testing::WithParamInterface<EventCase> {};

// The text a masked key's changes send goes to screen readers as one mask character per
// character, at its place; once the key shows, and for any other field, as it is.
TEST_P(KeyEventTest, AMaskedKeyChangeCarriesMaskCharactersOnly) {
    const EventCase& c = GetParam();
    Run([&c](HWND, QWidget* window) {
        auto* edit = Control<QLineEdit>(window, kKeyEdit);
        auto* combo = Control(window, kCombo);
        const QAccessible::UpdateHandler handler = InstalledHandler();
        ASSERT_NE(handler, nullptr);
        const auto sent = [&](QObject* object) {
            Sent().clear();
            c.send(object, handler);
            return Sent();
        };
        const std::vector<SentText> masked = sent(edit);
        ASSERT_EQ(masked.size(), c.masked.size()) << c.name;
        for (std::size_t i = 0; i < masked.size(); ++i) {
            EXPECT_EQ(masked[i].object, edit) << c.name;
            EXPECT_EQ(masked[i].position, c.masked[i].position) << c.name;
            EXPECT_EQ(masked[i].text.toStdString(), c.masked[i].text.toStdString()) << c.name;
        }
        const std::vector<SentText> other = sent(combo);
        ASSERT_EQ(other.size(), c.masked.size()) << c.name;
        EXPECT_FALSE(OnlyMasks(other.back().text)) << c.name;
        RevealedKey(window, "");
        const std::vector<SentText> shown = sent(edit);
        ASSERT_EQ(shown.size(), c.masked.size()) << c.name;
        EXPECT_EQ(shown.back().text.toStdString(), other.back().text.toStdString()) << c.name;
    });
}

INSTANTIATE_TEST_SUITE_P(Changes, KeyEventTest, ::testing::ValuesIn(kEventCases),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

// What a screen reader asks of the masked edit's accessible interface.
struct ReadCase {
    const char* name;
    std::function<QString(QAccessibleTextInterface*)> read;
};

QString At(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType boundary) {
    int start = 0;
    int end = 0;
    return text->textAtOffset(offset, boundary, &start, &end);
}

const ReadCase kReadCases[] = {
    {"Text", [](QAccessibleTextInterface* t) { return t->text(0, t->characterCount()); }},
    {"Range", [](QAccessibleTextInterface* t) { return t->text(2, 5); }},
    {"Character", [](QAccessibleTextInterface* t) { return At(t, 1, QAccessible::CharBoundary); }},
    {"Word", [](QAccessibleTextInterface* t) { return At(t, 1, QAccessible::WordBoundary); }},
    {"Line", [](QAccessibleTextInterface* t) { return At(t, 1, QAccessible::LineBoundary); }},
    {"Whole", [](QAccessibleTextInterface* t) { return At(t, 1, QAccessible::NoBoundary); }},
    {"Before",
     [](QAccessibleTextInterface* t) {
         int start = 0;
         int end = 0;
         return t->textBeforeOffset(4, QAccessible::CharBoundary, &start, &end);
     }},
    {"After",
     [](QAccessibleTextInterface* t) {
         int start = 0;
         int end = 0;
         return t->textAfterOffset(1, QAccessible::CharBoundary, &start, &end);
     }},
};

// A masked key reads as a sighted user sees it, one mask character per character, whatever
// part of it a screen reader asks for; shown, as it is.
TEST_F(AccessibilityQtTest, AMaskedKeyReadsAsMaskCharactersOnly) {
    Run([](HWND, QWidget* window) {
        auto* edit = Control<QLineEdit>(window, kKeyEdit);
        QTest::keyClicks(edit, kKey);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit);
        ASSERT_NE(field->textInterface(), nullptr);
        EXPECT_TRUE(field->state().passwordEdit);
        EXPECT_EQ(field->textInterface()->characterCount(), edit->text().size());
        EXPECT_EQ(field->text(QAccessible::Value).toStdString(),
                  Masks(static_cast<int>(edit->text().size())).toStdString());
        for (const ReadCase& c : kReadCases) {
            const QString read = c.read(field->textInterface());
            EXPECT_FALSE(read.isEmpty()) << c.name;
            EXPECT_TRUE(OnlyMasks(read)) << c.name << ": " << read.toStdString();
        }
        RevealedKey(window, "");
        EXPECT_FALSE(field->state().passwordEdit);
        EXPECT_EQ(field->text(QAccessible::Value).toStdString(), kKey);
        EXPECT_EQ(field->textInterface()->text(0, 100).toStdString(), kKey);
    });
}

// The editable-text interface still changes the key, as typing does, while it is masked.
TEST_F(AccessibilityQtTest, AMaskedKeyStaysEditableThroughItsInterface) {
    Run([](HWND dialog, QWidget* window) {
        auto* edit = Control<QLineEdit>(window, kKeyEdit);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit);
        QAccessibleEditableTextInterface* editable = field->editableTextInterface();
        ASSERT_NE(editable, nullptr);
        editable->replaceText(0, 0, "horse");
        editable->insertText(0, "Qx9 ");
        editable->deleteText(4, 5);
        editable->insertText(4, "h");
        char held[32] = {};
        GetDlgItemTextA(dialog, kKeyEdit, held, sizeof held);
        EXPECT_STREQ(held, kKey);
        EXPECT_EQ(field->textInterface()->text(0, 100).toStdString(), Masks(9).toStdString());
    });
}

}  // namespace
}  // namespace tandrix
