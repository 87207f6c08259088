// Every notice of ours fits the prompt's message area as the Qt backend draws it: measured
// with the message's own font in the area's own size. The box grows to show a longer message
// whole, up to two thirds of the screen's height; a text beyond that gets a scroll bar, and
// only then.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "keys/key_analyser.h"
#include "keys/key_file.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "platform/link_trust.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/notice_texts.h"
#include "ui/prompt_box.h"

namespace tandrix {
namespace {

// What the message area showed of one prompt.
struct Shown {
    int textHeight = 0;  // the text laid out at the area's width
    int areaHeight = 0;
    bool scrollBar = false;
    std::string text;
    int messageBottom = 0;
    int buttonsTop = 0;  // the higher of the two buttons
    int buttonsBottom = 0;
    int boxHeight = 0;
    int screenHeight = 0;  // the available area's
};

class NoticeFitQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::qt::EnsureApplication()); }

    // Shows the prompt, measures its message area, saves a picture when asked, answers it.
    static Shown Show(const std::string& text, bool smallText, const char* picture = nullptr) {
        Shown shown;
        // A timer of its own, not a posted call: inside a posted call Qt holds back the
        // posted events that lay the edit out.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == "dialog_1601" && top->isVisible())
                    box = top;
            }
            ASSERT_NE(box, nullptr);
            auto* message =
                box->findChild<QPlainTextEdit*>(QString("control_%1").arg(PromptTextEdit));
            ASSERT_NE(message, nullptr);
            // The layout, and then whether the scroll bar shows, each come as a posted event.
            QApplication::processEvents();
            QApplication::processEvents();
            // The text as the edit lays it out: its font, its wrapping, its document margin,
            // at the width of the area without a scroll bar.
            QTextDocument layout;
            layout.setDefaultFont(message->font());
            layout.setDocumentMargin(message->document()->documentMargin());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setDefaultTextOption(option);
            layout.setPlainText(message->toPlainText());
            layout.setTextWidth(message->width());
            shown.textHeight = static_cast<int>(layout.size().height());
            shown.areaHeight = message->height();
            shown.scrollBar = message->verticalScrollBar()->isVisible();
            shown.text = message->toPlainText().toStdString();
            shown.messageBottom = message->geometry().bottom();
            const QRect first = box->findChild<QAbstractButton*>("control_1")->geometry();
            const QRect second = box->findChild<QAbstractButton*>("control_2")->geometry();
            shown.buttonsTop = std::min(first.top(), second.top());
            shown.buttonsBottom = std::max(first.bottom(), second.bottom());
            shown.boxHeight = box->height();
            shown.screenHeight = box->screen()->availableGeometry().height();
            if (picture != nullptr) {
                // The runs at another scale (QT_SCALE_FACTOR) keep pictures of their own.
                const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
                const QString prefix = scale.isEmpty() ? "" : "scale-" + scale + "-";
                box->grab().save(QString(TANDRIX_BUILD_DIR) + "/" + prefix + picture);
            }
            box->close();  // ignored: the box has no close box
            QMetaObject::invokeMethod(box->findChild<QWidget*>("control_1"), "click");
        });
        timer.start(0);
        EXPECT_EQ(ShowPrompt(text.c_str(), "OK", "Quit Tandrix", smallText, nullptr), 1) << text;
        return shown;
    }
};

// A path as users have them, far longer than its field.
std::string LongPath() {
    std::string path = "/home/margaret.henderson/Documents";
    while (path.size() < 700) path += "/Quarterly Reports 2026 (Final)";
    return path + "/Budget Summary.xlsx";
}

TEST_F(NoticeFitQtTest, OurNoticesFitTheMessageArea) {
    const std::string path = LongPath();
    struct Case {
        const char* name;
        std::string text;
        bool smallText;
    };
    const Case cases[] = {
        {"path too long", PathTooLongNotice(path).shown, true},
        {"argument too long", ArgumentTooLongNotice(12), true},
        {"key file not written", KeyFileNotWrittenNotice(path).shown, true},
        {"key store waits for a folder", KeyStoreWaitingNotice(path).shown, true},
        {"key file too large", kKeyTooLargeText, true},
        {"container name unusable", kUnusableStoredNameText, true},
        {"container too short", kContainerTooShortText, true},
        {"container too large", kContainerTooLargeText, true},
        {"input empty", kInputEmptyText, true},
        {"input too large", kInputTooLargeText, true},
        {"input too large to seal", kSealTooLargeText, true},
        {"key name too long", kKeyNameTooLongText, true},
        {"key file exists", kKeyFileExistsText, true},
        {"no memory for a key", kKeyNoMemoryText, true},
        {"no random data", kKeyNoRandomText, true},
        {"key store unreadable", kStoreCannotReadText, true},
        {"key store unwritable", kStoreCannotWriteText, true},
        {"key store busy", kKeyStoreBusyText, true},
        {"key store unfinished", kKeyStoreUnfinishedText, true},
        {"key store and an input of 2 GB", kKeyStoreInputTooLargeText, true},
        {"key for an input of 2 GB", kInputTooLargeForKeyText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = Show(c.text, c.smallText);
        EXPECT_LE(shown.textHeight, shown.areaHeight) << c.text;
        EXPECT_FALSE(shown.scrollBar) << c.text;
        EXPECT_EQ(shown.text, c.text);
    }
    Show(PathTooLongNotice(path).shown, true, "prompt-path-too-long.png");
}

// The notices and questions that name a file, with paths of the length users have: the
// questions show the path whole, the notices shortened as the others are.
TEST_F(NoticeFitQtTest, NoticesNamingAFileFitWithTheirPathsWhole) {
    const std::string home = "/home/margaret.henderson";
    const platform::RefusedLink link{"/tmp/share/XOR Budget Summary.xlsx", "mallory"};
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"stored key outside its folder", StoredKeyOutsideQuestion(home + "/.ssh/id_rsa")},
        {"ring entry off its medium",
         RingKeyOutsideQuestion("Office key", home + "/Documents/keys/office.key")},
        {"link of another account", RefusedLinkNotice(link).shown},
        {"damaged journal",
         DamagedJournalNotice(home + "/.local/share/Orvantek/Random/keyblock.journal.damaged")
             .shown},
        {"pad with holes",
         PadHasHolesNotice(home + "/.local/share/Orvantek/Tockwell/PAD.txt").shown},
        {"key waits where it cannot be looked at",
         KeyStoreCannotLookText("/media/margaret/STICK", "Input/output error")},
        {"store cannot be written",
         KeyStoreCannotWriteText(home + "/.local/share/Orvantek/Random/keyblock.txt",
                                 "Read-only file system")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = Show(c.text, true);
        EXPECT_LE(shown.textHeight, shown.areaHeight) << c.text;
        EXPECT_FALSE(shown.scrollBar) << c.text;
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST_F(NoticeFitQtTest, APathIsShortenedInItsMiddleOnScreenOnly) {
    const std::string path = LongPath();
    const PathNotice notice = PathTooLongNotice(path);
    // The reason first; the path's start and its file name stay.
    EXPECT_EQ(notice.shown.rfind("File Path Error. The path is longer than 599 characters: \"", 0),
              0u);
    EXPECT_NE(notice.shown.find("\"/home/margaret"), std::string::npos) << notice.shown;
    EXPECT_NE(notice.shown.find("..."), std::string::npos) << notice.shown;
    EXPECT_NE(notice.shown.find("Budget Summary.xlsx\""), std::string::npos) << notice.shown;
    // Written out, the whole path.
    EXPECT_NE(notice.written.find("\"" + path + "\""), std::string::npos);

    // A cut never splits a character: every shortened text stays valid UTF-8.
    const std::string wide = "/home/" + std::string(200, 'x') + "/" + [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xC3\xA9";  // é
        return s;
    }();
    for (std::size_t extra = 0; extra < 4; ++extra) {
        const std::string shortened = ShortenedPath(wide.substr(0, wide.size() - 2 * extra));
        EXPECT_TRUE(QString::fromUtf8(shortened.c_str()).toUtf8().toStdString() == shortened)
            << shortened;
        EXPECT_LE(shortened.size(), kShownPathLength);
    }
    EXPECT_EQ(ShortenedPath("/home/me/a.txt"), "/home/me/a.txt");
}

// Every message that needs more than the template's three lines: the box grows, its buttons
// move down with it, and the whole message shows without a scroll bar.
TEST_F(NoticeFitQtTest, ABoxGrowsToShowItsWholeMessage) {
    struct Case {
        const char* name;
        std::string text;
        bool smallText;
    };
    const Case cases[] = {
        {"container version",
         "Tandrix file version error. You need to use the same version of Tandrix that "
         "encrypted the file.",
         false},
        {"longest rating", RatingMessage(100), true},
        {"shortest rating", RatingMessage(150), true},
        {"read error", "File Read Error with \"" + LongPath() + "\"", true},
        {"short report", "Finished XORing in 12.05 seconds.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string picture = std::string("prompt-") + c.name + ".png";
        std::replace(picture.begin(), picture.end(), ' ', '-');
        const Shown shown = Show(c.text, c.smallText, picture.c_str());
        EXPECT_LE(shown.textHeight, shown.areaHeight) << c.text;
        EXPECT_FALSE(shown.scrollBar) << c.text;
        EXPECT_EQ(shown.text, c.text);
        EXPECT_GT(shown.buttonsTop, shown.messageBottom);
        EXPECT_LE(shown.buttonsBottom, shown.boxHeight);
        EXPECT_LE(shown.boxHeight, shown.screenHeight * 2 / 3 + 1);
    }
}

TEST_F(NoticeFitQtTest, ATextBeyondTwoThirdsOfTheScreenGetsAScrollBar) {
    // Read errors naming a path each, as many as it takes to pass the screen's height.
    std::string errors;
    for (int i = 0; i < 8; ++i) errors += "File Read Error with \"" + LongPath() + "\" ";
    const Shown shown = Show(errors, true, "prompt-scroll-bar.png");
    EXPECT_GT(shown.textHeight, shown.areaHeight);
    EXPECT_TRUE(shown.scrollBar);
    EXPECT_EQ(shown.text, errors);
    // The box stops growing at two thirds of the screen, buttons still inside it.
    EXPECT_LE(shown.boxHeight, shown.screenHeight * 2 / 3 + 1);
    EXPECT_GT(shown.boxHeight, shown.screenHeight / 2);
    EXPECT_GT(shown.buttonsTop, shown.messageBottom);
    EXPECT_LE(shown.buttonsBottom, shown.boxHeight);
}

}  // namespace
}  // namespace tandrix
