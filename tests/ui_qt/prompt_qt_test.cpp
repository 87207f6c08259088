// The prompt box drawn by the Qt backend under the offscreen platform, pressed through Qt's
// own event path. Each case leaves a screenshot in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/prompt_box.h"

namespace tandrix {
namespace {

// Each test shows a real modal prompt, and ShowPrompt returns only with its answer. The checks
// therefore travel as a callback that runs while the box is open and ends with the click or key
// that answers it. The helpers find the box and its controls by Qt object name, so they need no
// pointers from the code under test.
class PromptQtTest : public test::ProcessStateTest {
  protected:
    // A fatal failure here makes gtest skip the test body, so no prompt is attempted without a
    // QApplication.
    void SetUp() override { ASSERT_TRUE(platform::qt::EnsureApplication()); }

    // Runs act on the open box from inside its own modal loop, then answers what the prompt
    // answered.
    int AskAndAct(const char* text, const char* caption1, const char* caption2, bool smallText,
                  std::function<void(QWidget*)> act) {
        // Queued before ShowPrompt blocks: a zero timer fires only once an event loop runs, and
        // here that is the prompt's own. The lambda holds its own copy of act.
        QTimer::singleShot(0, [act] {
            QWidget* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // topLevelWidgets lists hidden windows too, so the name alone could match a box
                // that is not open.
                if (top->objectName() == "dialog_1601" && top->isVisible())
                    box = top;
            }
            // On failure this returns from the lambda alone, not from AskAndAct, and act is not
            // run.
            ASSERT_NE(box, nullptr);
            act(box);
        });
        return ShowPrompt(text, caption1, caption2, smallText, nullptr);
    }

    // Null when the box has no such button; id 2 looks for "control_2".
    static QAbstractButton* Button(QWidget* box, int id) {
        return box->findChild<QAbstractButton*>(QString("control_%1").arg(id));
    }
    static QPlainTextEdit* Message(QWidget* box) {
        return box->findChild<QPlainTextEdit*>(QString("control_%1").arg(PromptTextEdit));
    }
    static void Screenshot(QWidget* box, const char* name) {
        const QString path = QString(TANDRIX_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(box->grab().save(path)) << path.toStdString();
    }
    // The caption's text fits inside its button, with a margin on either side.
    static void ExpectCaptionFits(QAbstractButton* button) {
        const QFontMetrics metrics(button->font());
        // Both margins together take 8 pixels and the comparison is strict: a caption 92 pixels
        // wide needs a button of at least 101.
        EXPECT_LT(metrics.horizontalAdvance(button->text()) + 8, button->width())
            << button->text().toStdString();
        EXPECT_LT(metrics.height(), button->height());
    }
};

TEST_F(PromptQtTest, SecondButtonClickedThroughQtAnswers2) {
    const int answer =
        AskAndAct("Output File name already exists.", "Overwrite file with new one?", "Abort XOR",
                  false, [](QWidget* box) {
                      EXPECT_EQ(box->windowTitle(), "Tandrix 1.4");
                      EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
                      EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
                      QAbstractButton* first = Button(box, PromptButton1);
                      QAbstractButton* second = Button(box, PromptButton2);
                      ASSERT_NE(first, nullptr);
                      ASSERT_NE(second, nullptr);
                      EXPECT_EQ(first->text(), "Overwrite file with new one?");
                      EXPECT_EQ(second->text(), "Abort XOR");
                      // QFontInfo tells the family really drawn, where font() would only repeat
                      // the one asked for, so a substituted font fails here.
                      EXPECT_EQ(QFontInfo(first->font()).family(), "Liberation Sans");
                      EXPECT_LE(QFontMetrics(first->font()).height(), 20);
                      ExpectCaptionFits(first);
                      ExpectCaptionFits(second);
                      // Buttons below the message and inside the box.
                      EXPECT_GE(first->geometry().top(), Message(box)->geometry().bottom());
                      EXPECT_LE(second->geometry().bottom(), box->height());
                      EXPECT_LE(second->geometry().right(), box->width());
                      // Asked of the box and not of the application, so the answer does not depend
                      // on the window being active.
                      EXPECT_EQ(box->focusWidget(), first);
                      // Taken before the click, which ends the prompt.
                      Screenshot(box, "prompt-box.png");
                      QTest::mouseClick(second, Qt::LeftButton);
                  });
    EXPECT_EQ(answer, 2);
}

TEST_F(PromptQtTest, KeysReachTheDialogManager) {
    struct Case {
        Qt::Key key;
        int answer;
    };
    // A fresh prompt for each key. Both keys go to the first button, so Escape answering 2 shows
    // that it does not simply press the button it is sent to.
    for (const Case c : {Case{Qt::Key_Escape, 2}, Case{Qt::Key_Return, 1}}) {
        const int answer =
            AskAndAct("File Too Big", "OK", "Quit Tandrix", false,
                      [c](QWidget* box) { QTest::keyClick(Button(box, PromptButton1), c.key); });
        EXPECT_EQ(answer, c.answer) << c.key;
    }
}

TEST_F(PromptQtTest, TabMovesTheFocusToTheSecondButton) {
    const int answer = AskAndAct("File Too Big", "OK", "Quit Tandrix", false, [](QWidget* box) {
        QTest::keyClick(Button(box, PromptButton1), Qt::Key_Tab);
        // keyClick delivers to the widget it is given, focused or not. Only this check proves that
        // Tab moved the focus; the answer 2 proves that Space presses the second button.
        EXPECT_EQ(box->focusWidget(), Button(box, PromptButton2));
        QTest::keyClick(Button(box, PromptButton2), Qt::Key_Space);
    });
    EXPECT_EQ(answer, 2);
}

TEST_F(PromptQtTest, LongSmallTextWrapsInsideTheMessageArea) {
    const char* text =
        "No valid index in any removable drive. Refer to ReadMe for further details. The key "
        "ring lists key files by a display name and a file name, one per line.";
    const int answer = AskAndAct(text, "OK", "Open ReadMe", true, [](QWidget* box) {
        QPlainTextEdit* message = Message(box);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isReadOnly());
        // A scroll bar only for a text that overflows the area; this one fits.
        EXPECT_EQ(message->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_FALSE(message->verticalScrollBar()->isVisible());
        EXPECT_EQ(message->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The small message is held to 16 pixels a line, while the buttons keep the limit of 20
        // that they have beside normal text.
        EXPECT_LE(QFontMetrics(message->font()).height(), 16);
        EXPECT_LE(QFontMetrics(Button(box, PromptButton1)->font()).height(), 20);
        // The message and the buttons lie side by side with the icon, inside the box.
        EXPECT_LE(message->geometry().right(), box->width());
        Screenshot(box, "prompt-box-small.png");
        // A click on the message does not close the box.
        QTest::mouseClick(message->viewport(), Qt::LeftButton);
        // The click went to the viewport because that is the part of a QPlainTextEdit that
        // receives the mouse.
        EXPECT_TRUE(box->isVisible());
        // The prompt still needs an answer, or its modal loop would go on.
        QTest::mouseClick(Button(box, PromptButton1), Qt::LeftButton);
    });
    EXPECT_EQ(answer, 1);
}

}  // namespace
}  // namespace tandrix
