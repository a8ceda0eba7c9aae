#include "support/firefox_page.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QThread>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

constexpr char kFirefoxFieldsTitle[] = "Pemroy fields page";

// An input, a textarea and an editable section of the page, one above the other, each filling a
// third of the page.
QString threeFieldsPage() {
    return QStringLiteral(
        "<input aria-label=\"Line\" style=\"position:fixed;left:0;top:0;width:100%;"
        "height:33%;box-sizing:border-box\">"
        "<textarea aria-label=\"Lines\" style=\"position:fixed;left:0;top:33%;width:100%;"
        "height:33%;box-sizing:border-box\"></textarea>"
        "<div contenteditable aria-label=\"Text\" style=\"position:fixed;left:0;top:66%;"
        "width:100%;height:34%;box-sizing:border-box;border:1px solid\"></div>");
}

// The window's size as the X server has it; empty when it cannot be found.
QSize windowSize(const test::PrivateDesktop& desktop) {
    QProcess geometry;
    geometry.setProcessEnvironment(desktop.environment());
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"),
                    QLatin1String(kFirefoxFieldsTitle), QStringLiteral("getwindowgeometry"),
                    QStringLiteral("--shell")});
    if (!geometry.waitForFinished(test::scaled(10000)) || geometry.exitCode() != 0) {
        return {};
    }
    int width = 0;
    int height = 0;
    for (const QByteArray& line : geometry.readAllStandardOutput().split('\n')) {
        if (line.startsWith("WIDTH=")) {
            width = line.mid(6).toInt();
        } else if (line.startsWith("HEIGHT=")) {
            height = line.mid(7).toInt();
        }
    }
    return {width, height};
}

// Keys as the user types them into the focused window.
bool keys(const test::PrivateDesktop& desktop, const QStringList& names) {
    return desktop.run(
        QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} +
            names);
}

bool typed(const test::PrivateDesktop& desktop, const QString& text) {
    return desktop.run(
        QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// firefox answers the accessibility bus's insertion with success and changes nothing, yet it
// moves its caret when told to. Dictated text goes into firefox's fields once, at the caret or in
// place of the selection the user had, with the rest of the field kept and the user's clipboard
// back; so does a translation over a whole selection, inserted without a captured element.
TEST(FirefoxTextInsertionTest, FieldsGetTheTextOnceWhereTheUserHadTheCaret) {
    if (!test::FirefoxPage::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "firefox-esr is not installed (scripts/bootstrap --tests "
                                   "installs it)";
    }
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // firefox takes a click as focus only where a window manager activates its window.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap --tests installs it)";
    }
    test::FirefoxPage firefox(desktop, QLatin1String(kFirefoxFieldsTitle), threeFieldsPage());
    ASSERT_TRUE(firefox.waitUntilShown(desktop)) << firefox.output().toStdString();
    const QSize size = windowSize(desktop);
    ASSERT_FALSE(size.isEmpty()) << "xdotool could not tell the window's size";
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();

    struct Case {
        const char* name;
        // Which of the page's fields, from the top: the input, the textarea, the section.
        int field;
        QString value;
        int caret;            // characters from the start
        int selected;         // characters selected after the caret
        bool capturedElement; // a dictation's target; a translation inserts into the focus
        QString text;
        QString expected;
    };
    const QString sentence = QStringLiteral("please keep this");
    const Case cases[] = {
        {"input, caret after a word", 0, sentence, 7, 0, true, QStringLiteral("oh well "),
         QStringLiteral("please oh well keep this")},
        {"input, a word selected", 0, sentence, 7, 4, true, QStringLiteral("oh well"),
         QStringLiteral("please oh well this")},
        {"textarea, caret after a word", 1, sentence, 7, 0, true, QStringLiteral("oh well "),
         QStringLiteral("please oh well keep this")},
        {"textarea, a word selected", 1, sentence, 7, 4, true, QStringLiteral("oh well"),
         QStringLiteral("please oh well this")},
        {"editable section, caret after a word", 2, sentence, 7, 0, true,
         QStringLiteral("oh well "), QStringLiteral("please oh well keep this")},
        {"editable section, a word selected", 2, sentence, 7, 4, true, QStringLiteral("oh well"),
         QStringLiteral("please oh well this")},
        {"input, a translation over all of it", 0, QStringLiteral("Good morning, my friend."), 0,
         24, false, QStringLiteral("Buenos d\u00edas, mi amigo."),
         QStringLiteral("Buenos d\u00edas, mi amigo.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user clicks into the field, fills it, and puts the caret and selection in place.
        // The page starts below firefox's toolbars, about a tenth of the window down.
        const int fieldTops[] = {10, 40, 70};
        const int y = size.height() * (fieldTops[c.field] + 15) / 100;
        ASSERT_TRUE(firefox.clickAt(desktop, size.width() / 2, y));
        ASSERT_TRUE(keys(desktop, {QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
        ASSERT_TRUE(typed(desktop, c.value));
        QStringList moves{QStringLiteral("ctrl+Home")};
        for (int i = 0; i < c.caret; ++i) {
            moves.append(QStringLiteral("Right"));
        }
        for (int i = 0; i < c.selected; ++i) {
            moves.append(QStringLiteral("shift+Right"));
        }
        ASSERT_TRUE(keys(desktop, moves));

        // The press captures the field with its caret and selection, once firefox shows it.
        QJsonObject captured;
        const QJsonArray selection{c.caret, c.selected};
        const QDeadlineTimer deadline(test::scaled(20000));
        do {
            captured = client->request(test::DesktopTool::command("capture"));
            if (captured.value(QStringLiteral("value")).toString() == c.value &&
                captured.value(QStringLiteral("selection")).toArray() == selection) {
                break;
            }
            QThread::msleep(200);
        } while (!deadline.hasExpired());
        ASSERT_EQ(captured.value(QStringLiteral("value")).toString(), c.value)
            << QJsonDocument(captured).toJson().toStdString();
        ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(), selection)
            << QJsonDocument(captured).toJson().toStdString();

        // The text before the caret is read, for the dictation to join its words to it.
        if (c.caret > 0) {
            EXPECT_EQ(client->request(test::DesktopTool::command("read"))
                          .value(QStringLiteral("text"))
                          .toString(),
                      c.value.left(c.caret));
        }

        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text},
                                                  {QStringLiteral("element"), c.capturedElement}}),
            60000);
        // A firefox slowed down by a loaded machine may show the text only after the verdict:
        // the failure is withdrawn then. A failure told while the field showed the text already
        // is a wrong verdict, which no withdrawal excuses.
        if (!answer.value(QStringLiteral("inserted")).toBool()) {
            ASSERT_TRUE(answer.contains(QStringLiteral("valueAtReport")))
                << QJsonDocument(answer).toJson().toStdString();
            EXPECT_NE(answer.value(QStringLiteral("valueAtReport")).toString(), c.expected)
                << "the failure was told while the field showed the text: "
                << answer.value(QStringLiteral("error")).toString().toStdString();
            EXPECT_TRUE(client->followUpSeen(30000))
                << answer.value(QStringLiteral("error")).toString().toStdString();
        }
        EXPECT_EQ(client->capturedValueOnce(c.expected), c.expected);
        EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            break;
        }
    }
}

} // namespace
} // namespace pemroy
