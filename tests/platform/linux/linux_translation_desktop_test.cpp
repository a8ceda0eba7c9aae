// The translation hotkey's two ways to the user's text on a real desktop: reading the focused
// GTK field through the accessibility bus, and copying the selection with an XTest Control+C
// while the clipboard of another application is kept.

#include "support/private_desktop.h"
#include "support/skip_unless_ci.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>

namespace pemroy {
namespace {

using test::DesktopTool;

// Asks again until the answer is what the test waits for, or the time is up: the window's
// changes reach the accessibility bus a moment after it answered.
QJsonObject askUntil(DesktopTool& tool, const QJsonObject& command,
                     const std::function<bool(const QJsonObject&)>& done, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    QJsonObject answer = tool.request(command);
    while (!done(answer) && timer.elapsed() < timeout_ms) {
        QThread::msleep(20);
        answer = tool.request(command);
    }
    return answer;
}

QJsonObject setField(DesktopTool& window, const QJsonObject& arguments) {
    return window.request(DesktopTool::command("set", arguments));
}

// What the window of the "window" role reads from the clipboard: each type's bytes.
QHash<QString, QByteArray> clipboardOf(DesktopTool& window) {
    const QJsonObject formats = window.request(DesktopTool::command("clipboard"))
                                    .value(QStringLiteral("formats"))
                                    .toObject();
    QHash<QString, QByteArray> result;
    for (auto format = formats.begin(); format != formats.end(); ++format) {
        result.insert(format.key(), QByteArray::fromBase64(format.value().toString().toLatin1()));
    }
    return result;
}

// The field is read with its selection, and later selected whole for the replacement; counts
// of characters beyond the basic plane are converted at the bus both ways. A password field is
// never read, and a field that lost the focus is not selected.
TEST(LinuxTranslationDesktopTest, FocusedGtkFieldIsReadAndSelectedForReplacement) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const std::unique_ptr<DesktopTool> gtk = desktop.startGtkWindow();
    if (!gtk) {
        PEMROY_SKIP_UNLESS_CI() << "Debian's Python cannot show GTK windows here";
    }
    ASSERT_TRUE(gtk->greeting().value(QStringLiteral("active")).toBool())
        << gtk->errorOutput().toStdString();
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    struct Case {
        const char* name;
        const char* fieldName;
        QString text;
        // A selection [start, end) in characters; none leaves the caret at the start.
        std::optional<std::pair<int, int>> selection;
        // Whether the field is read, and what of it is selected then.
        bool read;
        QString selected;
        // Whether the focus moves to the other field before the replacement's selection.
        bool focusMovesAway;
        const char* selectResult;
    };
    const QString emoji = QStringLiteral("I \U0001F600 you \U0001F44D\U0001F3FD");
    const Case cases[] = {
        {"no selection", "field", QStringLiteral("hello world"), std::nullopt, true, QString(),
         false, "selected"},
        {"a selection", "field", QStringLiteral("hello world"), std::pair(6, 11), true,
         QStringLiteral("world"), false, "selected"},
        {"emoji", "field", emoji, std::pair(2, 3), true, QStringLiteral("\U0001F600"), false,
         "selected"},
        {"selection after emoji", "field", emoji, std::pair(4, 10), true,
         QStringLiteral("you \U0001F44D\U0001F3FD"), false, "selected"},
        {"focus moved away", "field", QStringLiteral("hello world"), std::pair(0, 5), true,
         QStringLiteral("hello"), true, "targetLostFocus"},
        {"password field", "secret", QStringLiteral("hunter2"), std::pair(0, 7), false, QString(),
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fieldName = QString::fromLatin1(c.fieldName);
        QJsonObject arguments{{QStringLiteral("field"), fieldName},
                              {QStringLiteral("text"), c.text},
                              {QStringLiteral("focus"), true}};
        if (c.selection) {
            arguments.insert(QStringLiteral("select"),
                             QJsonArray{c.selection->first, c.selection->second});
        }
        setField(*gtk, arguments);

        const QJsonObject read =
            askUntil(*client, DesktopTool::command("field-read"), [&](const QJsonObject& answer) {
                return c.read
                           ? answer.value(QStringLiteral("value")).toString() == c.text &&
                                 answer.value(QStringLiteral("selected")).toString() == c.selected
                           : !answer.value(QStringLiteral("read")).toBool();
            });
        EXPECT_EQ(read.value(QStringLiteral("read")).toBool(), c.read);
        if (!c.read) {
            // Nothing of the password field reached the reader.
            EXPECT_FALSE(QJsonDocument(read).toJson().contains("hunter2"));
            continue;
        }
        EXPECT_EQ(read.value(QStringLiteral("value")).toString(), c.text);
        EXPECT_EQ(read.value(QStringLiteral("selected")).toString(), c.selected);

        if (c.focusMovesAway) {
            setField(*gtk, {{QStringLiteral("field"), QStringLiteral("other")},
                            {QStringLiteral("focus"), true}});
            askUntil(*gtk, DesktopTool::command("state"), [](const QJsonObject& state) {
                return state.value(QStringLiteral("focused")).toString() == QStringLiteral("other");
            });
            // A request to the window's application is answered after the reports it sent
            // before, the focus change among them.
            client->request(DesktopTool::command("captured-value"));
        }
        const QString selectResult = client->request(DesktopTool::command("field-select"))
                                         .value(QStringLiteral("result"))
                                         .toString();
        EXPECT_EQ(selectResult, QString::fromLatin1(c.selectResult));
        if (c.focusMovesAway) {
            setField(*gtk, {{QStringLiteral("field"), QStringLiteral("field")},
                            {QStringLiteral("focus"), true}});
            continue;
        }
        // GTK counts characters: the emoji with its skin tone is two.
        const QJsonArray whole{0, static_cast<int>(c.text.toStdU32String().size())};
        const QJsonObject state =
            askUntil(*gtk, DesktopTool::command("state"), [&](const QJsonObject& answer) {
                return answer.value(QStringLiteral("selection")).toArray() == whole;
            });
        EXPECT_EQ(state.value(QStringLiteral("selection")).toArray(), whole)
            << "the whole text is selected for the replacement";
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.text);
    }
}

// The synthetic copy takes the GTK field's selection, and the clipboard that another
// application owned (an image, a type of its own and text) is given back byte for byte. Without
// a selection nothing is copied, the capture gives up after its time, and the clipboard stays
// where it was. Nothing is copied from a password field, not even tried.
TEST(LinuxTranslationDesktopTest, SelectionIsCopiedAndTheClipboardComesBackWhole) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // The application that owns the clipboard, in the background.
    const auto owner = desktop.start(QStringLiteral("window"));
    ASSERT_FALSE(owner->greeting().isEmpty()) << owner->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const std::unique_ptr<DesktopTool> gtk = desktop.startGtkWindow();
    if (!gtk) {
        PEMROY_SKIP_UNLESS_CI() << "Debian's Python cannot show GTK windows here";
    }
    ASSERT_TRUE(gtk->greeting().value(QStringLiteral("active")).toBool())
        << gtk->errorOutput().toStdString();

    // A 1x1 PNG and bytes no text codec would keep.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5E"
        "rkJggg==");
    const QByteArray custom("\x00\x01\xfe\xff\r\n custom", 15);
    const QString customType = QStringLiteral("application/x-pemroy-test");
    owner->request(DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                 {QStringLiteral("items"),
                  QJsonObject{{QStringLiteral("image/png"), QString::fromLatin1(png.toBase64())},
                              {customType, QString::fromLatin1(custom.toBase64())}}}}));
    const QHash<QString, QByteArray> before = clipboardOf(*owner);
    ASSERT_EQ(before.value(QStringLiteral("image/png")), png);

    struct Case {
        const char* name;
        const char* field;
        std::optional<std::pair<int, int>> selection;
        QString captured;
        // The error, or the errors any of which may come.
        QStringList errors;
        // The window's application stops answering during the capture.
        bool stopped = false;
    };
    // Where the guard cannot tell a password field (its application answers too late, as on a
    // loaded machine), no key is sent either.
    const QStringList noKeySent{QStringLiteral("secureField"), QStringLiteral("unverifiedField")};
    const Case cases[] = {
        {"a selection",
         "field",
         std::pair(6, 18),
         QStringLiteral("world \U0001F600 fine"),
         {QString()}},
        {"no selection", "field", std::nullopt, QString(), {QStringLiteral("timedOut")}},
        {"a password field", "secret", std::pair(0, 11), QString(), noKeySent},
        {"a password field whose application does not answer",
         "secret",
         std::pair(0, 11),
         QString(),
         {QStringLiteral("unverifiedField")},
         true},
    };
    const qint64 gtkPid = gtk->greeting().value(QStringLiteral("pid")).toInteger();
    ASSERT_GT(gtkPid, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("hello world \U0001F600 fine");
        QJsonObject arguments{{QStringLiteral("field"), QString::fromLatin1(c.field)},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("focus"), true}};
        if (c.selection) {
            arguments.insert(QStringLiteral("select"),
                             QJsonArray{c.selection->first, c.selection->second});
        }
        setField(*gtk, arguments);
        if (QLatin1String(c.field) == QLatin1String("field")) {
            // The bus shows the field as the window now has it.
            askUntil(*client, DesktopTool::command("field-read"), [&](const QJsonObject& read) {
                return read.value(QStringLiteral("value")).toString() == text &&
                       read.value(QStringLiteral("selected")).toString() == c.captured;
            });
        }

        if (c.stopped) {
            ::kill(static_cast<pid_t>(gtkPid), SIGSTOP);
        }
        const QJsonObject answer = client->request(DesktopTool::command("capture-selection"));
        if (c.stopped) {
            ::kill(static_cast<pid_t>(gtkPid), SIGCONT);
        }
        EXPECT_EQ(answer.value(QStringLiteral("text")).toString(), c.captured);
        EXPECT_TRUE(c.errors.contains(answer.value(QStringLiteral("error")).toString()))
            << answer.value(QStringLiteral("error")).toString().toStdString();
        std::printf("%s: capture took %lld ms\n", c.name,
                    answer.value(QStringLiteral("elapsedMs")).toInteger());

        // The owner learns of a new clipboard owner from an X event that may come after the
        // capture answered: ask until its view holds every type again.
        QHash<QString, QByteArray> after;
        for (int attempt = 0; attempt < 50 && after.value(customType) != custom; ++attempt) {
            after = clipboardOf(*owner);
            if (after.value(customType) != custom) {
                QThread::msleep(20);
            }
        }
        EXPECT_EQ(after.value(QStringLiteral("image/png")), png);
        EXPECT_EQ(after.value(customType), custom);
        EXPECT_EQ(after.value(QStringLiteral("text/plain")), QByteArray("user clip"));
        EXPECT_FALSE(after.contains(QStringLiteral("x-kde-passwordManagerHint")));
        EXPECT_EQ(gtk->request(DesktopTool::command("state")).value(QStringLiteral("text")),
                  QStringLiteral("hello world \U0001F600 fine"))
            << "the copy changed nothing in the field";
    }
}

// Tk offers nothing on the accessibility bus, and its entry on X11 pastes beside its
// selection, which stays. A translation of the selected text, copied from it, replaces that
// text all the same, and the user's clipboard comes back.
TEST(LinuxTranslationDesktopTest, TkEntrysSelectionIsReplacedByItsTranslation) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<DesktopTool> tk = desktop.startTkWindow();
    if (!tk) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    ASSERT_TRUE(tk->greeting().value(QStringLiteral("active")).toBool())
        << tk->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();

    const QString sentence = QStringLiteral("Good morning, my friend.");
    setField(*tk, {{QStringLiteral("text"), sentence},
                   {QStringLiteral("select"), QJsonArray{0, int(sentence.size())}},
                   {QStringLiteral("focus"), true}});
    // Tk asks the X server for the focus when it is next idle: the copy key goes to the window
    // that has it.
    ASSERT_TRUE(desktop.focusTkWindow());
    // The user copied in the same window before: Tk copies the selection into the clipboard it
    // owns without claiming it anew.
    tk->request(
        DesktopTool::command("copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    // The hotkey copies the selection, then pastes the translation over it.
    // Copied in time on a second or third press where a loaded machine is slow to tell of it.
    QJsonObject copied;
    for (int press = 0; press < 3 && copied.value(QStringLiteral("text")).toString().isEmpty();
         ++press) {
        copied = client->request(DesktopTool::command("capture-selection"));
    }
    ASSERT_EQ(copied.value(QStringLiteral("text")).toString(), sentence)
        << QJsonDocument(copied).toJson().toStdString();
    const QString translation = QStringLiteral("Buenos d\u00edas, mi amigo.");
    const QJsonObject answer =
        client->request(DesktopTool::command("insert", {{QStringLiteral("text"), translation},
                                                        {QStringLiteral("element"), false},
                                                        {QStringLiteral("copied"), sentence}}),
                        30000);
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject state =
        askUntil(*tk, DesktopTool::command("state"), [&](const QJsonObject& now) {
            return now.value(QStringLiteral("text")).toString() == translation;
        });
    EXPECT_EQ(state.value(QStringLiteral("text")).toString(), translation);
    EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
    if (::testing::Test::HasFailure()) {
        client->printLog();
    }
}

} // namespace
} // namespace pemroy
