#include "support/private_desktop.h"
#include "support/skip_unless_ci.h"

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
            std::printf("xdotool missing: \"%s\" skipped\n", c.name);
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
    EXPECT_TRUE(logged(*client, QStringLiteral("AX focused element unavailable status=6")));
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
// dictated text is never lost: it ends in the field, once, or, when the field does not show it
// in time (a window busy for 9 s), it is on the clipboard and the insertion fails; it is never
// reported as inserted while the field does not hold it.
TEST(LinuxTextInsertionTest, SlowGtkFieldReplacesItsSelectionOrTheTextStaysOnTheClipboard) {
    struct Case {
        int delayMs;
        bool confirmed;
    };
    const Case cases[] = {{600, true}, {2000, true}, {9000, false}};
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
        const QJsonObject captured = client->request(test::DesktopTool::command("capture"));
        ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(), (QJsonArray{0, 4}));
        window->request(
            test::DesktopTool::command("slow", {{QStringLiteral("delayMs"), c.delayMs}}));

        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                            30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        const bool inserted = answer.value(QStringLiteral("inserted")).toBool();
        const QByteArray clipboard =
            QByteArray::fromBase64(client->request(test::DesktopTool::command("clipboard"))
                                       .value(QStringLiteral("formats"))
                                       .toObject()
                                       .value(QStringLiteral("text/plain"))
                                       .toString()
                                       .toLatin1());
        std::printf("%d ms per change: inserted=%d after %lld ms\n", c.delayMs, inserted,
                    answer.value(QStringLiteral("elapsedMs")).toInteger());
        EXPECT_FALSE(logged(*client, QStringLiteral("path=keyboard")));
        if (!c.confirmed) {
            EXPECT_FALSE(inserted);
            EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty());
            EXPECT_EQ(clipboard, QByteArray("dictated"));
            continue;
        }
        // The window works off what it was sent; a paste on top would come after that.
        QThread::msleep(static_cast<unsigned long>(2 * c.delayMs + 500));
        const QJsonObject state = window->request(test::DesktopTool::command("state"), 30000);
        const QString field = state.value(QStringLiteral("text")).toString();
        EXPECT_TRUE(inserted) << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(field, QStringLiteral("dictated"))
            << "changes "
            << QJsonDocument(state.value(QStringLiteral("changes")).toArray())
                   .toJson(QJsonDocument::Compact)
                   .toStdString();
        // The user's clipboard was never touched.
        EXPECT_TRUE(clipboard.isEmpty());
    }
}

QByteArray clipboardText(test::DesktopTool& client) {
    return QByteArray::fromBase64(client.request(test::DesktopTool::command("clipboard"))
                                      .value(QStringLiteral("formats"))
                                      .toObject()
                                      .value(QStringLiteral("text/plain"))
                                      .toString()
                                      .toLatin1());
}

// A GTK entry selects all of its text when it is given the focus: the text still goes where
// the caret or selection was when it was captured, and the rest of the field stays.
TEST(LinuxTextInsertionTest, GtkEntryKeepsItsTextAroundTheCaretOrSelectionOfTheCapture) {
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
    for (const Case& c : cases) {
        QJsonObject set = c.place;
        set.insert(QStringLiteral("text"), kept);
        set.insert(QStringLiteral("focus"), true);
        window->request(test::DesktopTool::command("set", set));
        const QJsonObject captured = client->request(test::DesktopTool::command("capture"));
        ASSERT_TRUE(captured.value(QStringLiteral("captured")).toBool()) << c.name;
        if (c.focusMovedAway) {
            window->request(test::DesktopTool::command(
                "set", {{QStringLiteral("field"), QStringLiteral("other")},
                        {QStringLiteral("focus"), true}}));
        }
        const QJsonObject answer = client->request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject state = window->request(test::DesktopTool::command("state"));
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.expected) << c.name;
        EXPECT_EQ(state.value(QStringLiteral("focused")).toString(), QStringLiteral("field"))
            << c.name;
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
        ASSERT_TRUE(client->request(test::DesktopTool::command("capture"))
                        .value(QStringLiteral("captured"))
                        .toBool())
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

    // Nothing on the clipboard: the text stays, as text only.
    QJsonObject answer = client->request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), QStringLiteral("kept")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject kept = targets();
    EXPECT_FALSE(kept.contains(QStringLiteral("x-kde-passwordManagerHint")))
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
    struct Terminal {
        const char* program;
        const char* windowClass;
        QStringList optionsBeforeCommand;
    };
    const Terminal terminals[] = {
        {"xterm", "XTerm", {QStringLiteral("-e")}},
        {"urxvt", "URxvt", {QStringLiteral("-e")}},
        {"xfce4-terminal",
         "Xfce4-terminal",
         {QStringLiteral("--disable-server"), QStringLiteral("-x")}},
    };
    const QString text = QStringLiteral("dictated into a terminal");
    for (const Terminal& terminal : terminals) {
        const QString program = QString::fromUtf8(terminal.program);
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            std::printf("%s is not installed (scripts/bootstrap installs it): skipped\n",
                        terminal.program);
            continue;
        }
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("received"));
        QProcess process;
        process.setProcessEnvironment(desktop.environment());
        process.start(program,
                      terminal.optionsBeforeCommand +
                          QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("stty -icanon; exec cat > ") + received});
        ASSERT_TRUE(process.waitForStarted()) << terminal.program;
        // Ready once its window has the focus and the program inside has opened the file.
        QElapsedTimer waited;
        waited.start();
        bool focused = false;
        while (!(focused && QFile::exists(received)) && waited.elapsed() < 15000) {
            focused =
                focused ||
                desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--class"), QString::fromUtf8(terminal.windowClass),
                             QStringLiteral("windowfocus"), QStringLiteral("--sync")});
            QThread::msleep(100);
        }
        ASSERT_TRUE(focused && QFile::exists(received)) << terminal.program << " did not start";

        const QString frontId = client->request(test::DesktopTool::command("frontmost"))
                                    .value(QStringLiteral("id"))
                                    .toString();
        const QJsonObject answer =
            client->request(test::DesktopTool::command("insert", {{QStringLiteral("text"), text}}));
        QByteArray bytes;
        for (waited.restart(); bytes != text.toUtf8() && waited.elapsed() < 3000;
             QThread::msleep(50)) {
            QFile file(received);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        EXPECT_EQ(QString::fromUtf8(bytes), text)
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
    while (!(focused && QFile::exists(received)) && waited.elapsed() < 15000) {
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
    for (waited.restart(); fileText() != text && waited.elapsed() < 5000; QThread::msleep(50)) {
    }
    EXPECT_EQ(fileText(), text);
    terminal.kill();
    terminal.waitForFinished();
}

// A paste that the front application does not take (a read-only field) is reported as a
// failure, and the user's clipboard comes back.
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
    EXPECT_TRUE(logged(*client, QStringLiteral("restoredOriginal=true")));
}

// Tk offers nothing on the accessibility bus, and its entry asks for the clipboard on Control+V
// before its insertion fails: a read-only entry and one whose validation refuses the edit take
// the text and show nothing. The picture of the window tells them from an entry that shows the
// text: that paste is done and the user's clipboard comes back; the refused text stays on the
// clipboard, and the insertion fails.
TEST(LinuxTextInsertionTest, TkEntryCountsThePasteOnlyWhenItShowsTheText) {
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
    struct Case {
        const char* name;
        QJsonObject set;
        bool accepts;
    };
    // The entry that takes the text comes last: no paste before it may be reported as done.
    const Case cases[] = {
        {"read-only entry", {{QStringLiteral("state"), QStringLiteral("readonly")}}, false},
        {"entry whose validation refuses every edit", {{QStringLiteral("refuse"), true}}, false},
        {"entry that takes the text", {}, true},
    };
    for (const Case& c : cases) {
        QJsonObject set = c.set;
        set.insert(QStringLiteral("text"), QStringLiteral("a "));
        set.insert(QStringLiteral("caret"), 2);
        set.insert(QStringLiteral("focus"), true);
        window->request(test::DesktopTool::command("set", set));
        window->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                            20000);
        ASSERT_FALSE(answer.isEmpty()) << c.name << ": no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.accepts)
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("error")).toString().isEmpty(), c.accepts) << c.name;
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  c.accepts ? QStringLiteral("a dictated") : QStringLiteral("a "))
            << c.name;
        EXPECT_EQ(clipboardText(*client),
                  c.accepts ? QByteArray("user clip") : QByteArray("dictated"))
            << c.name;
        EXPECT_EQ(logged(*client, QStringLiteral("Paste completed")), c.accepts) << c.name;
        EXPECT_TRUE(logged(*client, c.accepts ? QStringLiteral("Paste window changed")
                                              : QStringLiteral("the window did not change")))
            << c.name;
    }
}

} // namespace
} // namespace pemroy
