#include "platform/linux/x11_accessibility_bus_address.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace pemroy {
namespace {

bool logged(test::DesktopTool& client, const QString& fragment) {
    const QJsonArray lines =
        client.request(test::DesktopTool::command("log")).value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& line : lines) {
        if (line.toString().contains(fragment)) {
            return true;
        }
    }
    return false;
}

QByteArray clipboardText(test::DesktopTool& client) {
    return QByteArray::fromBase64(client.request(test::DesktopTool::command("clipboard"))
                                      .value(QStringLiteral("formats"))
                                      .toObject()
                                      .value(QStringLiteral("text/plain"))
                                      .toString()
                                      .toLatin1());
}

// What the client logged, for whoever reads a failure.
void printLog(test::DesktopTool& client) {
    const QJsonArray lines =
        client.request(test::DesktopTool::command("log")).value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& line : lines) {
        std::printf("client: %s\n", line.toString().toUtf8().constData());
    }
}

// The terminals the paste tests run a program in, and how each is told to run one.
struct Terminal {
    const char* program;
    const char* windowClass;
    QStringList optionsBeforeCommand;
};
const Terminal kTerminals[] = {
    {"xterm", "XTerm", {QStringLiteral("-e")}},
    {"urxvt", "URxvt", {QStringLiteral("-e")}},
    {"xfce4-terminal",
     "Xfce4-terminal",
     {QStringLiteral("--disable-server"), QStringLiteral("-x")}},
};

// Gives the keyboard to the visible window of that class once it shows; false when none shows.
bool focusWhenShown(const test::PrivateDesktop& desktop, const QString& windowClass) {
    QElapsedTimer waited;
    for (waited.start(); waited.elapsed() < test::scaled(15000); QThread::msleep(100)) {
        if (desktop.run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), windowClass, QStringLiteral("windowfocus"),
                         QStringLiteral("--sync")})) {
            return true;
        }
    }
    return false;
}

// Starts `terminal` running the shell commands `setUp`, then `cat` into `received`: the file
// holds what the program inside receives. True once the terminal's window has the focus and the
// program has opened the file.
bool startTerminalReadingInto(const test::PrivateDesktop& desktop, const Terminal& terminal,
                              const QString& setUp, const QString& received, QProcess& process) {
    process.setProcessEnvironment(desktop.environment());
    process.start(QString::fromUtf8(terminal.program),
                  terminal.optionsBeforeCommand +
                      QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                  setUp + QStringLiteral("; exec cat > ") + received});
    if (!process.waitForStarted() ||
        !focusWhenShown(desktop, QString::fromUtf8(terminal.windowClass))) {
        return false;
    }
    QElapsedTimer waited;
    for (waited.start(); !QFile::exists(received) && waited.elapsed() < test::scaled(15000);) {
        QThread::msleep(100);
    }
    return QFile::exists(received);
}

// What the file holds once it holds `expected`, or when `quietMs` (scaled) have passed.
QByteArray receivedWithin(const QString& received, const QString& expected, int quietMs) {
    QByteArray bytes;
    QElapsedTimer waited;
    for (waited.start(); bytes != expected.toUtf8() && waited.elapsed() < test::scaled(quietMs);
         QThread::msleep(50)) {
        QFile file(received);
        bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return bytes;
}

// Without an accessibility bus the text goes through the clipboard and an XTest Control+V
// into a Qt window, and the clipboard another application owned comes back with every type.
TEST(LinuxTextInsertionTest, PasteThroughTheClipboardRestoresTheUserClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();

    const QByteArray binary("\x00\x01\xfe\xff binary", 11);
    const QString customType = QStringLiteral("application/x-pemroy-test");
    struct Case {
        const char* name;
        QString text;
        bool toFrontApplication; // else to wherever the focus is, without activation
        bool holdAlt;            // a modifier the user still holds
    };
    const Case cases[] = {
        {"to the front application", QStringLiteral("pasted"), true, false},
        {"beyond the basic plane, Alt held", QStringLiteral(" \u00e9\U0001F44D"), false, true},
    };
    QString expected;
    for (const Case& c : cases) {
        if (c.holdAlt && !desktop.run(QStringLiteral("xdotool"),
                                      {QStringLiteral("keydown"), QStringLiteral("alt")})) {
            PEMROY_CASE_SKIPPED_UNLESS_CI() << "xdotool could not hold Alt: " << c.name;
            continue;
        }
        window->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                     {QStringLiteral("type"), customType},
                     {QStringLiteral("data"), QString::fromLatin1(binary.toBase64())}}));
        const QJsonObject answer = client->request(test::DesktopTool::command(
            "insert",
            {{QStringLiteral("text"), c.text}, {QStringLiteral("target"), c.toFrontApplication}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        expected += c.text;
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  expected)
            << c.name;
        if (c.holdAlt) {
            EXPECT_EQ(window->request(test::DesktopTool::command("modifiers"))
                          .value(QStringLiteral("modifiers"))
                          .toInt(),
                      static_cast<int>(Qt::AltModifier))
                << c.name << ": Alt is held again after the paste";
            desktop.run(QStringLiteral("xdotool"),
                        {QStringLiteral("keyup"), QStringLiteral("alt")});
        }

        // The window learns of the new clipboard owner from an X event that may come after
        // this request: ask until its view includes the restored type.
        QJsonObject formats;
        for (int attempt = 0; attempt < 50 && !formats.contains(customType); ++attempt) {
            formats = window->request(test::DesktopTool::command("clipboard"))
                          .value(QStringLiteral("formats"))
                          .toObject();
            if (!formats.contains(customType)) {
                QThread::msleep(20);
            }
        }
        EXPECT_EQ(QByteArray::fromBase64(
                      formats.value(QStringLiteral("text/plain")).toString().toLatin1()),
                  QByteArray("user clip"))
            << c.name;
        EXPECT_EQ(QByteArray::fromBase64(formats.value(customType).toString().toLatin1()), binary)
            << c.name;
        EXPECT_FALSE(formats.contains(QStringLiteral("x-kde-passwordManagerHint"))) << c.name;
        if (::testing::Test::HasFailure()) {
            // What the insertion saw, for whoever reads the failure.
            std::printf("window clipboard: %s\n",
                        QJsonDocument(formats).toJson(QJsonDocument::Compact).constData());
            const QJsonArray lines = client->request(test::DesktopTool::command("log"))
                                         .value(QStringLiteral("lines"))
                                         .toArray();
            for (const QJsonValue& line : lines) {
                std::printf("client: %s\n", line.toString().toUtf8().constData());
            }
            std::printf("client errors: %s\n", client->errorOutput().toUtf8().constData());
            break;
        }
    }
    EXPECT_TRUE(logged(*client, QStringLiteral("restoredOriginal=true")));
    EXPECT_TRUE(
        logged(*client, QStringLiteral("AX target application reports no focused element")));
}

// With the accessibility bus, the whole insertion (activation, focus, write) goes through
// AT-SPI and leaves the clipboard alone.
TEST(LinuxTextInsertionTest, AccessibleWindowIsWrittenWithoutTheClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool());
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    window->request(test::DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                 {QStringLiteral("type"), QStringLiteral("text/x-other")},
                 {QStringLiteral("data"), QStringLiteral("AA==")}}));

    const QJsonObject answer = client->request(test::DesktopTool::command(
        "insert", {{QStringLiteral("text"), QStringLiteral("through the bus")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("through the bus"));
    EXPECT_TRUE(logged(*client, QStringLiteral("Paste completed path=accessibility")));
    // The field had the focus already: asked, and not given it again.
    EXPECT_TRUE(logged(*client, QStringLiteral("AX target focus restore skipped")));
    // The window still owns its clipboard: nobody wrote it.
    const QJsonObject formats = window->request(test::DesktopTool::command("clipboard"))
                                    .value(QStringLiteral("formats"))
                                    .toObject();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/x-other")));
}

// A window that is busy for 600 ms after each change lets the accessibility write run out of
// time and applies it afterwards: the text arrives once, and the paste is not tried on top.
TEST(LinuxTextInsertionTest, SlowWindowGetsTheTextOnce) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool());
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    window->request(test::DesktopTool::command("slow", {{QStringLiteral("delayMs"), 600}}));

    const QJsonObject answer = client->request(test::DesktopTool::command(
        "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    // A paste would arrive after the window's busy spells: give it time to show.
    QThread::msleep(1500);
    EXPECT_EQ(window->request(test::DesktopTool::command("state"), 20000)
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("dictated"));
    EXPECT_TRUE(logged(*client, QStringLiteral("AX selectedText status=2")));
    EXPECT_TRUE(logged(*client, QStringLiteral("write timed out")));
    EXPECT_FALSE(logged(*client, QStringLiteral("path=keyboard")));
}

// A GTK field that is busy after each change with a word selected: the deletion of the
// selection and the insertion both run out of time, and the window applies them later. The
// dictated text is never lost and never reported as inserted while the field does not hold it:
// it ends in the field, once. A window busy for 5 s a change shows it after 10 s, about when the
// insertion gives up: either the insertion sees it, or the failure's follow-up does. One busy for
// 8 s shows it only after the insertion gave up: the follow-up sees it and gives the user's
// clipboard back.
TEST(LinuxTextInsertionTest, SlowGtkFieldReplacesItsSelectionOrTheFailureSeesItLate) {
    enum class When { inTime, eitherWay, late };
    struct Case {
        int delayMs;
        When when;
    };
    const Case cases[] = {
        {600, When::inTime}, {2000, When::inTime}, {5000, When::eitherWay}, {8000, When::late}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        const test::PrivateDesktop desktop;
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
        const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
        if (!window) {
            PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
        }
        ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
            << window->errorOutput().toStdString();
        const auto client = desktop.start(QStringLiteral("client"));
        ASSERT_TRUE(client->waitUntilCaptured())
            << "the window never showed on the accessibility bus";
        window->request(
            test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("keep")},
                                               {QStringLiteral("select"), QJsonArray{0, 4}}}));
        // Captured at the press, as the dictation does.
        const QJsonObject captured = client->captureOnceAnswered();
        ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(), (QJsonArray{0, 4}));
        window->request(
            test::DesktopTool::command("slow", {{QStringLiteral("delayMs"), c.delayMs}}));
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));

        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                            60000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        const bool inserted = answer.value(QStringLiteral("inserted")).toBool();
        std::printf("%d ms per change: inserted=%d after %lld ms\n", c.delayMs, inserted,
                    answer.value(QStringLiteral("elapsedMs")).toInteger());
        EXPECT_FALSE(logged(*client, QStringLiteral("path=keyboard")));
        if (c.when != When::eitherWay) {
            EXPECT_EQ(inserted, c.when == When::inTime)
                << answer.value(QStringLiteral("error")).toString().toStdString();
        }
        if (!inserted) {
            // Not seen yet: on the clipboard for the user, and watched on; unless the window
            // showed the text a moment after the failure was told, and the follow-up has seen it
            // and given the user's clipboard back already (the two in one step).
            EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty());
            ASSERT_TRUE(answer.value(QStringLiteral("watched")).toBool());
            const QByteArray clipboard = clipboardText(*client);
            const bool seenAlready = client->request(test::DesktopTool::command("follow-up"))
                                         .value(QStringLiteral("seen"))
                                         .toBool();
            EXPECT_TRUE(clipboard == "dictated" || (seenAlready && clipboard == "user clip"))
                << clipboard.toStdString();
            QJsonObject followUp;
            QElapsedTimer waited;
            for (waited.start(); waited.elapsed() < test::scaled(40000); QThread::msleep(200)) {
                followUp = client->request(test::DesktopTool::command("follow-up"));
                if (followUp.value(QStringLiteral("ended")).toBool()) {
                    break;
                }
            }
            EXPECT_TRUE(followUp.value(QStringLiteral("seen")).toBool())
                << QJsonDocument(followUp).toJson(QJsonDocument::Compact).toStdString();
        }
        // Never touched, or given back once the text showed.
        EXPECT_EQ(clipboardText(*client), QByteArray("user clip"));
        // The window works off what it was sent; a paste on top would come after that.
        QThread::msleep(static_cast<unsigned long>(2 * c.delayMs + 500));
        const QJsonObject state = window->request(test::DesktopTool::command("state"), 30000);
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), QStringLiteral("dictated"))
            << "changes "
            << QJsonDocument(state.value(QStringLiteral("changes")).toArray())
                   .toJson(QJsonDocument::Compact)
                   .toStdString();
        if (::testing::Test::HasFailure()) {
            printLog(*client);
        }
    }
}

// A GTK entry selects all of its text when it is given the focus: the text still goes where
// the caret or selection was when it was captured, and the rest of the field stays.
TEST(LinuxTextInsertionTest, GtkEntryKeepsItsTextAroundTheCaretOrSelectionOfTheCapture) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // Selects as the user does elsewhere: the primary selection that a middle click pastes. It
    // starts first, so that the GTK window has the focus after it.
    const auto qtWindow =
        desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(qtWindow->greeting().isEmpty()) << qtWindow->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    struct Case {
        const char* name;
        QJsonObject place; // the caret or selection at the capture
        bool focusMovedAway;
        QString text;
        QString expected;
    };
    const QString kept = QStringLiteral("please keep this");
    const Case cases[] = {
        {"caret at the end",
         {{QStringLiteral("caret"), 16}},
         false,
         QStringLiteral(" and more"),
         QStringLiteral("please keep this and more")},
        {"caret in the middle",
         {{QStringLiteral("caret"), 7}},
         false,
         QStringLiteral("really "),
         QStringLiteral("please really keep this")},
        {"a word selected",
         {{QStringLiteral("select"), QJsonArray{7, 11}}},
         false,
         QStringLiteral("hold"),
         QStringLiteral("please hold this")},
        {"the focus given back from another field",
         {{QStringLiteral("caret"), 16}},
         true,
         QStringLiteral("!"),
         QStringLiteral("please keep this!")},
    };
    const QByteArray png =
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwA"
                               "EhQGAhKmMIQAAAABJRU5ErkJggg==");
    for (const Case& c : cases) {
        QJsonObject set = c.place;
        set.insert(QStringLiteral("text"), kept);
        set.insert(QStringLiteral("focus"), true);
        window->request(test::DesktopTool::command("set", set));
        const QJsonObject captured = client->captureOnceAnswered();
        ASSERT_TRUE(captured.value(QStringLiteral("captured")).toBool()) << c.name;
        if (c.focusMovedAway) {
            window->request(test::DesktopTool::command(
                "set", {{QStringLiteral("field"), QStringLiteral("other")},
                        {QStringLiteral("focus"), true}}));
            // While the user speaks, something is selected in another program.
            qtWindow->request(test::DesktopTool::command(
                "copy", {{QStringLiteral("text"), QStringLiteral("user primary")},
                         {QStringLiteral("type"), QStringLiteral("image/png")},
                         {QStringLiteral("data"), QString::fromLatin1(png.toBase64())},
                         {QStringLiteral("selection"), true}}));
        }
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject state = window->request(test::DesktopTool::command("state"));
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.expected) << c.name;
        EXPECT_EQ(state.value(QStringLiteral("focused")).toString(), QStringLiteral("field"))
            << c.name;
        if (c.focusMovedAway) {
            // Giving the field the focus back selected all of it for a moment: the selection
            // the user made elsewhere is still what a middle click pastes, image and all.
            const QJsonObject primary = client
                                            ->request(test::DesktopTool::command(
                                                "clipboard", {{QStringLiteral("selection"), true}}))
                                            .value(QStringLiteral("formats"))
                                            .toObject();
            EXPECT_EQ(QByteArray::fromBase64(
                          primary.value(QStringLiteral("text/plain")).toString().toLatin1()),
                      QByteArray("user primary"))
                << c.name;
            EXPECT_EQ(QByteArray::fromBase64(
                          primary.value(QStringLiteral("image/png")).toString().toLatin1()),
                      png)
                << c.name;
        }
        if (::testing::Test::HasFailure()) {
            printLog(*client);
        }
    }
    EXPECT_TRUE(logged(*client, QStringLiteral("Paste completed path=accessibility")));
}

// A field that takes no edit, neither written through accessibility nor pasted (GTK asks for
// the clipboard all the same), is no insertion: the text stays on the clipboard and the
// insertion fails, with or without a selection, and in an empty field.
TEST(LinuxTextInsertionTest, GtkFieldThatTakesNoEditLeavesTheTextOnTheClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    struct Case {
        const char* name;
        QString text;
        QJsonObject place;
    };
    const Case cases[] = {
        {"caret at the end", QStringLiteral("a "), {{QStringLiteral("caret"), 2}}},
        {"a word selected",
         QStringLiteral("a keep"),
         {{QStringLiteral("select"), QJsonArray{2, 6}}}},
        {"empty field", QString(), {{QStringLiteral("caret"), 0}}},
    };
    for (const Case& c : cases) {
        QJsonObject set = c.place;
        set.insert(QStringLiteral("text"), c.text);
        set.insert(QStringLiteral("focus"), true);
        set.insert(QStringLiteral("refuse"), true);
        window->request(test::DesktopTool::command("set", set));
        ASSERT_TRUE(client->captureOnceAnswered().value(QStringLiteral("captured")).toBool())
            << c.name;
        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                            20000);
        ASSERT_FALSE(answer.isEmpty()) << c.name << ": no answer from the insertion";
        EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool()) << c.name;
        EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty()) << c.name;
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  c.text)
            << c.name;
        EXPECT_EQ(clipboardText(*client), QByteArray("dictated")) << c.name;
    }
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste completed")));
}

// A view that cannot be edited is sent no paste chord (GTK would ask for the clipboard and drop
// the text): the text stays on the clipboard and the failure says the element takes no text,
// whether the insertion has a captured target (a dictation) or goes wherever the focus is (a
// translation).
TEST(LinuxTextInsertionTest, ReadOnlyGtkViewIsSentNothingAndTheTextStaysOnTheClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const QString sentence = QStringLiteral("Good morning, my friend.");
    window->request(
        test::DesktopTool::command("set", {{QStringLiteral("field"), QStringLiteral("view")},
                                           {QStringLiteral("text"), sentence},
                                           {QStringLiteral("editable"), false},
                                           {QStringLiteral("focus"), true},
                                           {QStringLiteral("select"), QJsonArray{0, 24}}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the view never showed on the accessibility bus";
    for (const bool dictation : {false, true}) {
        const char* name = dictation ? "with the captured view" : "wherever the focus is";
        const QString text =
            dictation ? QStringLiteral("dictated") : QStringLiteral("Buenos días.");
        const QJsonObject answer = client->request(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), text}, {QStringLiteral("target"), dictation}}));
        EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool()) << name;
        EXPECT_TRUE(answer.value(QStringLiteral("notEditable")).toBool())
            << name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(window
                      ->request(test::DesktopTool::command(
                          "state", {{QStringLiteral("field"), QStringLiteral("view")}}))
                      .value(QStringLiteral("text"))
                      .toString(),
                  sentence)
            << name;
        EXPECT_EQ(QString::fromUtf8(clipboardText(*client)), text) << name;
    }
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste keyboard event posted")));
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste completed")));
}

// The clipboard given back after a paste offers what its owner offered, each with its data: no
// image formats that Qt would add for an image, none of them empty. A clipboard that held
// nothing keeps the text as an ordinary copy, without the marker that keeps it out of
// clipboard histories.
TEST(LinuxTextInsertionTest, ClipboardGivenBackOffersTheTargetsItHad) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // The GTK window only reads the clipboard; the Qt window takes the focus after it.
    const std::unique_ptr<test::DesktopTool> reader = desktop.startGtkWindow();
    if (!reader) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const auto targets = [&reader] {
        return reader->request(test::DesktopTool::command("targets"))
            .value(QStringLiteral("targets"))
            .toObject();
    };

    // Nothing on the clipboard: the text stays for the user, and a program that reads the
    // clipboard from behind (a clipboard manager) is shown only the marker that says skip it.
    QJsonObject answer = client->request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), QStringLiteral("kept")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject kept = targets();
    EXPECT_EQ(kept.keys(), QStringList{QStringLiteral("x-kde-passwordManagerHint")})
        << QJsonDocument(kept).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(clipboardText(*client), QByteArray("kept"));

    // Text and an image, as an image editor or a browser copies them.
    const QByteArray png =
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwA"
                               "EhQGAhKmMIQAAAABJRU5ErkJggg==");
    window->request(test::DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                 {QStringLiteral("type"), QStringLiteral("image/png")},
                 {QStringLiteral("data"), QString::fromLatin1(png.toBase64())}}));
    const QJsonObject before = targets();
    ASSERT_TRUE(before.contains(QStringLiteral("image/png")))
        << QJsonDocument(before).toJson(QJsonDocument::Compact).toStdString();
    answer = client->request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), QStringLiteral("pasted")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    ASSERT_TRUE(logged(*client, QStringLiteral("restoredOriginal=true")));
    const QJsonObject after = targets();
    EXPECT_EQ(QStringList(after.keys()), QStringList(before.keys()))
        << "before " << QJsonDocument(before).toJson(QJsonDocument::Compact).toStdString()
        << "\nafter " << QJsonDocument(after).toJson(QJsonDocument::Compact).toStdString();
    for (auto target = after.begin(); target != after.end(); ++target) {
        EXPECT_GT(target.value().toInt(), 0) << target.key().toStdString() << " gives no data";
    }
}

// Each terminal runs `cat` into a file in its shell's place: the file holds what the program
// inside received. A chord the terminal does not bind reaches the program as a control
// character, and the text never arrives.
TEST(LinuxTextInsertionTest, TerminalsPassThePastedTextToTheirProgram) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const QString text = QStringLiteral("dictated into a terminal");
    for (const Terminal& terminal : kTerminals) {
        if (!test::installed(QString::fromUtf8(terminal.program))) {
            PEMROY_CASE_SKIPPED_UNLESS_CI()
                << terminal.program << " is not installed (scripts/bootstrap installs it)";
            continue;
        }
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("received"));
        QProcess process;
        ASSERT_TRUE(startTerminalReadingInto(desktop, terminal, QStringLiteral("stty -icanon"),
                                             received, process))
            << terminal.program << " did not start";

        const QString frontId = client->request(test::DesktopTool::command("frontmost"))
                                    .value(QStringLiteral("id"))
                                    .toString();
        const QJsonObject answer =
            client->request(test::DesktopTool::command("insert", {{QStringLiteral("text"), text}}));
        EXPECT_EQ(QString::fromUtf8(receivedWithin(received, text, 3000)), text)
            << terminal.program << " (front application " << frontId.toStdString() << ")";
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << terminal.program << ": "
            << answer.value(QStringLiteral("error")).toString().toStdString();
        // Nothing was selected before, so a middle click has nothing to paste afterwards.
        EXPECT_FALSE(client
                         ->request(test::DesktopTool::command(
                             "clipboard", {{QStringLiteral("selection"), true}}))
                         .value(QStringLiteral("formats"))
                         .toObject()
                         .contains(QStringLiteral("text/plain")))
            << terminal.program << ": the primary selection still holds the text";
        process.kill();
        process.waitForFinished();
    }
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste failed")));
}

// rxvt-unicode asks before it pastes a text with line breaks: the insertion is not reported as
// done, the text waits on the clipboard, and it reaches the program once the user says yes.
TEST(LinuxTextInsertionTest, RxvtUnicodeHoldsALineBreakUntilTheUserConfirms) {
    if (QStandardPaths::findExecutable(QStringLiteral("urxvt")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "urxvt is not installed (scripts/bootstrap installs it)";
    }
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received"));
    QProcess terminal;
    terminal.setProcessEnvironment(desktop.environment());
    terminal.start(QStringLiteral("urxvt"),
                   {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty -icanon; exec cat > ") + received});
    ASSERT_TRUE(terminal.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    bool focused = false;
    while (!(focused && QFile::exists(received)) && waited.elapsed() < test::scaled(15000)) {
        focused = focused || desktop.run(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--class"), QStringLiteral("URxvt"),
                                          QStringLiteral("windowfocus"), QStringLiteral("--sync")});
        QThread::msleep(100);
    }
    ASSERT_TRUE(focused && QFile::exists(received)) << "urxvt did not start";
    const auto fileText = [&received] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    const QString text = QStringLiteral("first line\nsecond line");
    const QJsonObject answer =
        client->request(test::DesktopTool::command("insert", {{QStringLiteral("text"), text}}));
    EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_TRUE(answer.value(QStringLiteral("awaitingConfirmation")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(QString::fromUtf8(clipboardText(*client)), text);
    EXPECT_EQ(fileText(), QString()) << "pasted without the user's yes";
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste completed")));

    desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("y")});
    for (waited.restart(); fileText() != text && waited.elapsed() < test::scaled(5000);
         QThread::msleep(50)) {
    }
    EXPECT_EQ(fileText(), text);
    terminal.kill();
    terminal.waitForFinished();
}

// A paste that the front application does not take (a read-only field) is reported as a
// failure; the text stays what the application would get, should it ask late.
TEST(LinuxTextInsertionTest, PasteNobodyTakesIsAnError) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool());
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    window->request(test::DesktopTool::command("set", {{QStringLiteral("readOnly"), true}}));
    window->request(test::DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                 {QStringLiteral("type"), QStringLiteral("text/x-other")},
                 {QStringLiteral("data"), QStringLiteral("AA==")}}));

    const QJsonObject answer = client->request(test::DesktopTool::command(
        "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
    EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_TRUE(logged(*client, QStringLiteral("Paste failed path=keyboard")));
    EXPECT_FALSE(logged(*client, QStringLiteral("Paste completed")));
    // The text stays what a late request would get, and the failure watches for one.
    EXPECT_EQ(clipboardText(*client), QByteArray("dictated"));
    EXPECT_TRUE(client->request(test::DesktopTool::command("follow-up"))
                    .value(QStringLiteral("watched"))
                    .toBool());
}

// FeatherPad, a Qt 5 editor: its first edit of a document also redraws its toolbar and title.
// It is read and written through the accessibility bus where it finds the bus; started where it
// cannot (the address on the display stale, no session bus), the paste into a fresh document is
// judged from its window and counts, however short. Either way the user's clipboard comes back
// and the saved file holds the text once.
TEST(LinuxTextInsertionTest, FeatherPadsFirstEditCountsThePaste) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("featherpad")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "featherpad is not installed (scripts/bootstrap installs it)";
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const X11AccessibilityBusAddress onDisplay(desktop.display().toUtf8());
    // Where the display publishes the bus's address, it is made stale while an unread editor
    // starts, and put back.
    const QString busAddress = onDisplay.published();
    const QString noBus =
        QStringLiteral("unix:path=") + QDir::tempPath() + QStringLiteral("/pemroy-no-such-bus");
    struct Case {
        const char* name;
        bool readable;
        QString text;
        const char* path; // what the log says the insertion went by
    };
    const Case cases[] = {
        {"read", true, QStringLiteral("dictated into an editor"), "path=accessibility"},
        {"unread", false, QStringLiteral("dictated into an editor"), "Paste window sight=drawn"},
        {"unread, one letter", false, QStringLiteral("I"), "Paste window sight=drawn"},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("note.txt"));
        QFile(document).open(QIODevice::WriteOnly);
        QProcess editor;
        QProcessEnvironment environment = desktop.environment();
        // Its own settings, in the test's folder: no session is restored.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.filePath(QStringLiteral("config")));
        if (!c.readable) {
            ASSERT_TRUE(busAddress.isEmpty() || onDisplay.publish(noBus));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
        }
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral("featherpad"), {QStringLiteral("--standalone"), document});
        ASSERT_TRUE(editor.waitForStarted()) << c.name;
        const bool focused = focusWhenShown(desktop, QStringLiteral("featherpad"));
        QThread::msleep(static_cast<unsigned long>(test::scaled(500))); // its window settles
        ASSERT_TRUE(busAddress.isEmpty() || onDisplay.publish(busAddress));
        ASSERT_TRUE(focused) << c.name << ": featherpad did not show";

        const int logLines = client->request(test::DesktopTool::command("log"))
                                 .value(QStringLiteral("lines"))
                                 .toArray()
                                 .size();
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}), 30000);
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(clipboardText(*client), QByteArray("user clip")) << c.name;
        const QJsonArray lines = client->request(test::DesktopTool::command("log"))
                                     .value(QStringLiteral("lines"))
                                     .toArray();
        EXPECT_TRUE(std::any_of(lines.begin() + logLines, lines.end(),
                                [&c](const QJsonValue& line) {
                                    return line.toString().contains(QString::fromUtf8(c.path));
                                }))
            << c.name << ": not by " << c.path;

        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QByteArray saved;
        QElapsedTimer waited;
        for (waited.start();
             saved.trimmed() != c.text.toUtf8() && waited.elapsed() < test::scaled(5000);
             QThread::msleep(100)) {
            QFile file(document);
            saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        EXPECT_EQ(QString::fromUtf8(saved.trimmed()), c.text) << c.name;
        editor.kill();
        editor.waitForFinished();
        if (::testing::Test::HasFailure()) {
            printLog(*client);
            return;
        }
    }
}

// Tk offers nothing on the accessibility bus: a paste into it is judged from its window,
// pictured before the chord and looked at once Tk asked for the text. Every paste that went in
// counts, however little it changed (one letter) and whatever else changed with it (a tall text
// that wraps, a field that takes the text two seconds late); a paste the widget refused (a
// read-only entry, one whose validation refuses) fails with the text left on the clipboard, as
// long as nothing but the caret moved in the window. A window that animates elsewhere (a clock)
// cannot tell a refusal: that paste counts, as the README says.
TEST(LinuxTextInsertionTest, TkWindowsCountThePasteUnlessTheyStayStill) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const QString wrapping =
        QStringLiteral("a sentence long enough to wrap in the text widget, and then some more "
                       "words so that it takes a second line of its own");
    struct Case {
        const char* name;
        QJsonObject set;
        QString text;
        bool accepts;
        QString before = QStringLiteral("a ");
    };
    const QJsonObject tallText{{QStringLiteral("widget"), QStringLiteral("text")},
                               {QStringLiteral("size"), QJsonArray{500, 760}}};
    const auto with = [](QJsonObject set, const char* key, const QJsonValue& value) {
        set.insert(QString::fromUtf8(key), value);
        return set;
    };
    // Tk asks for the text on Control+V before its insertion fails: every refusal is a request
    // and nothing drawn. Entry cases first; the tall text makes the window tall for the rest.
    const Case cases[] = {
        {"read-only entry",
         {{QStringLiteral("state"), QStringLiteral("readonly")}},
         QStringLiteral("dictated"),
         false},
        {"entry whose validation refuses every edit",
         {{QStringLiteral("refuse"), true}},
         QStringLiteral("dictated"),
         false},
        {"entry that takes the text", {}, QStringLiteral("dictated"), true},
        {"one letter into an entry", {}, QStringLiteral("a"), true},
        {"entry that takes the text two seconds after it asked",
         {{QStringLiteral("lateMs"), 2000}},
         QStringLiteral("dictated"),
         true},
        {"two lines into a tall text", tallText, QStringLiteral("first line\nsecond line"), true},
        {"one letter into a tall text", tallText, QStringLiteral("I"), true},
        {"a text that wraps in a tall text", tallText, wrapping, true},
        {"tall text whose window is read-only", with(tallText, "state", QStringLiteral("disabled")),
         QStringLiteral("dictated"), false},
        {"a refusal in a window whose clock ticks: it cannot be told, the paste counts",
         {{QStringLiteral("refuse"), true}, {QStringLiteral("clock"), true}},
         QStringLiteral("dictated"),
         true,
         QStringLiteral("a ")},
    };
    for (const Case& c : cases) {
        QJsonObject set = c.set;
        set.insert(QStringLiteral("text"), c.before);
        set.insert(QStringLiteral("caret"), 2);
        set.insert(QStringLiteral("focus"), true);
        window->request(test::DesktopTool::command("set", set));
        window->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}), 30000);
        ASSERT_FALSE(answer.isEmpty()) << c.name << ": no answer from the insertion";
        const bool reallyIn = c.accepts && !c.set.contains(QStringLiteral("clock"));
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.accepts)
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("refused")).toBool(), !c.accepts) << c.name;
        // The late entry shows the text once its two seconds are over.
        QJsonObject state;
        const QString expected = reallyIn ? c.before + c.text : c.before;
        QElapsedTimer waited;
        for (waited.start(); waited.elapsed() < test::scaled(5000); QThread::msleep(50)) {
            state = window->request(test::DesktopTool::command("state", c.set));
            if (state.value(QStringLiteral("text")).toString() == expected) {
                break;
            }
        }
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), expected) << c.name;
        EXPECT_EQ(clipboardText(*client), c.accepts ? QByteArray("user clip") : c.text.toUtf8())
            << c.name;
        if (::testing::Test::HasFailure()) {
            printLog(*client);
            break;
        }
    }
}

// Each terminal runs a program that reads what is typed into a file, in the states a user
// leaves a terminal in: scrolled back through its history, with the echo turned off (a
// password prompt, `stty -echo; cat`), given one letter. A terminal that asked for the text
// handed it to the program: the paste counts whatever the screen shows, and the user's
// clipboard comes back.
TEST(LinuxTextInsertionTest, TerminalsInEveryStateCountThePasteTheyAskedFor) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    struct State {
        const char* name;
        QString setUp; // shell commands before the reading program
        bool scrollBack;
        QString text;
    };
    const State states[] = {
        {"scrolled back", QStringLiteral("seq 400; stty -icanon"), true,
         QStringLiteral("dictated")},
        {"echo off", QStringLiteral("stty -icanon -echo"), false, QStringLiteral("dictated")},
        {"one letter", QStringLiteral("stty -icanon"), false, QStringLiteral("I")},
    };
    for (const Terminal& terminal : kTerminals) {
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromUtf8(terminal.program)).isEmpty())
            << terminal.program << " is not installed (scripts/bootstrap installs it)";
        for (const State& state : states) {
            const std::string name = std::string(terminal.program) + ", " + state.name;
            const QTemporaryDir folder;
            const QString received = folder.filePath(QStringLiteral("received"));
            QProcess process;
            ASSERT_TRUE(startTerminalReadingInto(desktop, terminal, state.setUp, received, process))
                << name << ": did not start";
            if (state.scrollBack) {
                ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                        {QStringLiteral("key"), QStringLiteral("shift+Prior")}))
                    << name;
            }
            client->request(test::DesktopTool::command(
                "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
            const QJsonObject answer = client->request(
                test::DesktopTool::command("insert", {{QStringLiteral("text"), state.text}}),
                30000);
            EXPECT_EQ(QString::fromUtf8(receivedWithin(received, state.text, 5000)), state.text)
                << name;
            EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
                << name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
            EXPECT_EQ(clipboardText(*client), QByteArray("user clip")) << name;
            process.kill();
            process.waitForFinished();
            if (::testing::Test::HasFailure()) {
                printLog(*client);
                return;
            }
        }
    }
}

// GTK's password entry reads as bullets: the text counts as in by the entry's length. A spin
// button for digits takes no letters: that is a refusal, never a slow application, and the text
// stays on the clipboard.
TEST(LinuxTextInsertionTest, GtkPasswordAndDigitFieldsAreJudgedByWhatTheyTake) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    struct Case {
        const char* name;
        const char* field;
        QString before;
        QString text;
        bool takes;
    };
    const Case cases[] = {
        {"password entry", "secret", QStringLiteral("open"), QStringLiteral(" sesame \u00e9"),
         true},
        {"digits into a spin button", "number", QStringLiteral("1"), QStringLiteral("42"), true},
        {"letters into a spin button", "number", QStringLiteral("1"), QStringLiteral("forty"),
         false},
    };
    for (const Case& c : cases) {
        const QJsonObject field{{QStringLiteral("field"), QString::fromUtf8(c.field)}};
        QJsonObject set = field;
        set.insert(QStringLiteral("text"), c.before);
        set.insert(QStringLiteral("focus"), true);
        set.insert(QStringLiteral("caret"), c.before.size());
        window->request(test::DesktopTool::command("set", set));
        client->captureOnceAnswered();
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}), 30000);
        ASSERT_FALSE(answer.isEmpty()) << c.name << ": no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.takes)
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("refused")).toBool(), !c.takes) << c.name;
        EXPECT_EQ(window->request(test::DesktopTool::command("state", field))
                      .value(QStringLiteral("text"))
                      .toString(),
                  c.takes ? c.before + c.text : c.before)
            << c.name;
        if (!c.takes) {
            EXPECT_EQ(clipboardText(*client), c.text.toUtf8()) << c.name;
        }
        if (::testing::Test::HasFailure()) {
            printLog(*client);
        }
    }
}

} // namespace
} // namespace pemroy
