#include "support/chromium_page.h"
#include "support/firefox_page.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/window_managed_desktop_fixture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

namespace pemroy {
namespace {

// A browser showing one page, as the test started it.
using Browser =
    std::variant<std::unique_ptr<test::FirefoxPage>, std::unique_ptr<test::ChromiumPage>>;

enum class BrowserKind { firefox, chromium };

// The browser showing the page; null where it is not installed or did not show.
std::unique_ptr<Browser> startBrowser(const test::PrivateDesktop& desktop, BrowserKind kind,
                                      const QString& title, const QString& page) {
    if (kind == BrowserKind::firefox) {
        if (!test::FirefoxPage::installed()) {
            return nullptr;
        }
        auto firefox = std::make_unique<test::FirefoxPage>(desktop, title, page);
        return firefox->waitUntilShown(desktop) ? std::make_unique<Browser>(std::move(firefox))
                                                : nullptr;
    }
    if (!test::ChromiumPage::installed()) {
        return nullptr;
    }
    auto chromium = std::make_unique<test::ChromiumPage>(desktop, title, page);
    return chromium->waitUntilShown(desktop) ? std::make_unique<Browser>(std::move(chromium))
                                             : nullptr;
}

// What xdotool prints for the visible window titled `title`, after the arguments given.
QString askAboutWindow(const test::PrivateDesktop& desktop, const QString& title,
                       const QStringList& arguments) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(desktop.environment());
    xdotool.start(QStringLiteral("xdotool"),
                  QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), title} +
                      arguments);
    if (!xdotool.waitForFinished(test::scaled(10000)) || xdotool.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

// The user clicks into the window titled `title` at a point given in hundredths of its width and
// height.
bool clickAtPercent(const test::PrivateDesktop& desktop, const QString& title, int x, int y) {
    QSize size;
    const QStringList geometry =
        askAboutWindow(desktop, title,
                       {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")})
            .split(QLatin1Char('\n'));
    for (const QString& line : geometry) {
        if (line.startsWith(QStringLiteral("WIDTH="))) {
            size.setWidth(line.mid(6).toInt());
        } else if (line.startsWith(QStringLiteral("HEIGHT="))) {
            size.setHeight(line.mid(7).toInt());
        }
    }
    return !size.isEmpty() &&
           desktop.run(
               QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                title, QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                QString::number(size.width() * x / 100), QString::number(size.height() * y / 100),
                QStringLiteral("click"), QStringLiteral("1")});
}

// Keys as the user types them into the focused window.
bool pressKeys(const test::PrivateDesktop& desktop, const QStringList& names) {
    return names.isEmpty() ||
           desktop.run(
               QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                   names);
}

QStringList repeated(const QString& key, int times) {
    QStringList keys;
    for (int i = 0; i < times; ++i) {
        keys.append(key);
    }
    return keys;
}

// A web mail's editor of paragraphs (a bold word, a link, a list among them) and a chat's editor
// of lines. The page shows the words of both in its title, each line ended by " / ", the two
// editors apart by " || ", as every edit leaves them (the no-break spaces an editor makes of
// spaces next to an insertion shown as spaces); F8 puts both back as they were.
QString mailPage() {
    return QStringLiteral(
        "<div id=\"mail\" contenteditable aria-label=\"Mail\" style=\"position:fixed;left:0;"
        "top:0;width:100%;height:60%;box-sizing:border-box;border:1px solid\">"
        "<p>Dear Ann,</p><p>please <b>keep this</b> safe</p>"
        "<p>see <a href=\"https://example.org/\">the link here</a> now</p>"
        "<ul><li>first item</li><li>second item</li></ul></div>"
        "<div id=\"chat\" contenteditable aria-label=\"Chat\" style=\"position:fixed;left:0;"
        "top:60%;width:100%;height:40%;box-sizing:border-box;border:1px solid\">"
        "<div>line one</div><div>line <b>two</b> here</div></div>"
        "<script>"
        "const editors = [document.getElementById('mail'), document.getElementById('chat')];"
        "const first = editors.map(e => e.innerHTML);"
        "const title = document.title;"
        "function show() { document.title = title + ' | ' + editors.map(e => "
        "e.innerText.trim().replace(/\\s*\\n\\s*/g, ' / ').replace(/\\u00a0/g, ' '))"
        ".join(' || ') + ' |'; }"
        "document.addEventListener('input', show);"
        "document.addEventListener('keydown', k => { if (k.key === 'F8') { k.preventDefault();"
        " editors.forEach((e, i) => { e.innerHTML = first[i]; }); show(); } });"
        "show();"
        "</script>");
}

// The editors' words as the page's title shows them.
QString editorsText(const test::PrivateDesktop& desktop, const QString& title) {
    const QString name = askAboutWindow(desktop, title, {QStringLiteral("getwindowname")});
    const qsizetype start = name.indexOf(QStringLiteral(" | "));
    const qsizetype end = name.lastIndexOf(QStringLiteral(" |"));
    return start >= 0 && end > start ? name.mid(start + 3, end - start - 3) : QString();
}

QString editorsTextOnceItIs(const test::PrivateDesktop& desktop, const QString& title,
                            const QString& expected) {
    QString text;
    const QDeadlineTimer deadline(test::scaled(10000));
    do {
        text = editorsText(desktop, title);
        if (text == expected) {
            break;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return text;
}

// The press captures the field with its caret and selection, asked again until the browser shows
// it as the keys left it.
QJsonObject captureOnceItIs(test::DesktopTool& client, const QString& value,
                            const QJsonArray& selection) {
    QJsonObject captured;
    const QDeadlineTimer deadline(test::scaled(20000));
    do {
        captured = client.request(test::DesktopTool::command("capture"));
        if (captured.value(QStringLiteral("value")).toString() == value &&
            captured.value(QStringLiteral("selection")).toArray() == selection) {
            break;
        }
        QThread::msleep(200);
    } while (!deadline.hasExpired());
    return captured;
}

// Inserts as the dictation (its words joined to the field's) or the translation does, into the
// target captured last; the user's clipboard is back afterwards. A browser slowed down by a
// loaded machine may show the text only after the verdict: the failure is withdrawn then.
// With `atPress`, the target is the one the hotkey's last press made.
void insertAndExpectClipboardBack(test::DesktopTool& client, const QString& text, bool join,
                                  bool atPress = false) {
    client.request(test::DesktopTool::command(
        "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    QJsonObject arguments{{QStringLiteral("text"), text}, {QStringLiteral("join"), join}};
    if (atPress) {
        arguments.insert(QStringLiteral("target"), QStringLiteral("press"));
    }
    const QJsonObject answer =
        client.request(test::DesktopTool::command("insert", arguments), 60000);
    if (!answer.value(QStringLiteral("inserted")).toBool()) {
        EXPECT_TRUE(client.followUpSeen(30000))
            << answer.value(QStringLiteral("error")).toString().toStdString();
    }
    EXPECT_EQ(client.clipboardText(), QByteArray("user clip"));
}

// The dictation's hotkey pressed as the user presses it: held while the press captures the
// field (its grab holds the keyboard meanwhile, and the browser's window loses the focus), then
// released. What the press captured.
QJsonObject captureAtThePress(const test::PrivateDesktop& desktop, test::DesktopTool& client) {
    const int before = client.request(test::DesktopTool::command("pressed"))
                           .value(QStringLiteral("presses"))
                           .toInt();
    desktop.run(QStringLiteral("xdotool"),
                {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")});
    QJsonObject pressed;
    const QDeadlineTimer deadline(test::scaled(10000));
    do {
        pressed = client.request(test::DesktopTool::command("pressed"));
        if (pressed.value(QStringLiteral("presses")).toInt() > before) {
            break;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    desktop.run(QStringLiteral("xdotool"),
                {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
    return pressed.value(QStringLiteral("capture")).toObject();
}

using WebEditorInsertionTest = test::WindowManagedDesktopFixture;

struct BrowserCase {
    const char* name;
    BrowserKind kind;
};
const BrowserCase kBrowsers[] = {{"firefox", BrowserKind::firefox},
                                 {"chromium", BrowserKind::chromium}};

// A web mail's or chat's editor is made of paragraphs or lines; on the accessibility bus the
// editor's text is one object character for each of them, and the words, the caret and the
// selection are in the paragraph (or the link, or the list item) below. The dictation goes in
// there once, joined to the words around the caret, and is told done; a translation reads the
// words selected. A selection across two paragraphs is replaced whole: the translation takes all
// of it, never the part in one paragraph.
TEST_F(WebEditorInsertionTest, TextGoesWhereTheCaretIsInTheParagraphsOfAnEditor) {
    // openbox keeps Alt+Space for its window menu.
    ASSERT_TRUE(client->registerHotkey(true));

    const QString mail = QStringLiteral("Dear Ann, / please keep this safe / see the link here "
                                        "now / first item / second item");
    const QString chat = QStringLiteral("line one / line two here");
    const QString start = mail + QStringLiteral(" || ") + chat;
    const auto replaced = [&start](const QString& before, const QString& after) {
        QString text = start;
        return text.replace(before, after);
    };
    struct Case {
        const char* name;
        // The chat's editor, else the mail's.
        bool chat;
        // After Control+Home: where the caret and the selection go.
        QStringList keys;
        // The element that holds the caret, and its caret and selection (UTF-16 units).
        QString field;
        QJsonArray selection;
        // A translation of the selected words, else a dictation.
        bool translation;
        // The words selected as the translation reads them; empty where it cannot read them in
        // the field, and they are copied instead.
        QString selectedWords;
        QString text;
        QString expected;
        // Captured at the dictation hotkey's press, as the dictation captures it.
        bool atPress = false;
    };
    const QString paragraph = QStringLiteral("please keep this safe");
    const QStringList acrossTwoParagraphs = QStringList(repeated(QStringLiteral("Right"), 5))
                                            << QStringLiteral("shift+End")
                                            << repeated(QStringLiteral("shift+Right"), 8);
    // A dictation of "oh well" that makes `before` in the editors' words `after`.
    const auto dictation = [&replaced](const char* name, bool chat, const QStringList& keys,
                                       const QString& field, const QJsonArray& selection,
                                       const QString& before, const QString& after,
                                       bool atPress = false) {
        return Case{.name = name,
                    .chat = chat,
                    .keys = keys,
                    .field = field,
                    .selection = selection,
                    .translation = false,
                    .selectedWords = {},
                    .text = QStringLiteral("oh well"),
                    .expected = replaced(before, after),
                    .atPress = atPress};
    };
    const Case cases[] = {
        dictation("caret after a bold word", false,
                  QStringList{QStringLiteral("Down")} + repeated(QStringLiteral("Right"), 11),
                  paragraph, {11, 0}, QStringLiteral("please keep this"),
                  QStringLiteral("please keep oh well this")),
        dictation("caret at the start of a paragraph", false, {QStringLiteral("Down")}, paragraph,
                  {0, 0}, QStringLiteral("please"), QStringLiteral("oh well please")),
        dictation("caret at the end of a paragraph", false, {QStringLiteral("End")},
                  QStringLiteral("Dear Ann,"), {9, 0}, QStringLiteral("Ann,"),
                  QStringLiteral("Ann, oh well")),
        dictation("caret in a link", false,
                  QStringList{QStringLiteral("Down"), QStringLiteral("Down")} +
                      repeated(QStringLiteral("Right"), 7),
                  QStringLiteral("the link here"), {3, 0}, QStringLiteral("the link"),
                  QStringLiteral("the oh well link")),
        dictation("caret at the end of a list item", false,
                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("End")},
                  QStringLiteral("\u2022 first item"), {12, 0}, QStringLiteral("first item"),
                  QStringLiteral("first item oh well")),
        dictation("a word selected in a paragraph", false,
                  QStringList{QStringLiteral("Down")} + repeated(QStringLiteral("Right"), 7) +
                      repeated(QStringLiteral("shift+Right"), 4),
                  paragraph, {7, 4}, QStringLiteral("keep this"), QStringLiteral("oh well this")),
        dictation("a selection across two paragraphs", false, acrossTwoParagraphs,
                  QStringLiteral("Dear Ann,"), {5, 4}, QStringLiteral("Ann, / please keep"),
                  QStringLiteral("oh well keep")),
        dictation("caret in a line of a chat", true,
                  QStringList{QStringLiteral("Down")} + repeated(QStringLiteral("Right"), 5),
                  QStringLiteral("line two here"), {5, 0}, QStringLiteral("line two"),
                  QStringLiteral("line oh well two")),
        {"translation of words selected in a paragraph",
         false,
         QStringList{QStringLiteral("Down")} + repeated(QStringLiteral("Right"), 7) +
             repeated(QStringLiteral("shift+Right"), 9),
         paragraph,
         {7, 9},
         true,
         QStringLiteral("keep this"),
         QStringLiteral("guarda esto"),
         replaced(QStringLiteral("keep this"), QStringLiteral("guarda esto"))},
        {"translation of a selection across two paragraphs",
         false,
         acrossTwoParagraphs,
         QStringLiteral("Dear Ann,"),
         {5, 4},
         true,
         {},
         QStringLiteral("Ana, por favor "),
         replaced(QStringLiteral("Ann, / please keep"), QStringLiteral("Ana, por favor keep"))},
        dictation("caret after a bold word, at the hotkey's press", false,
                  QStringList{QStringLiteral("Down")} + repeated(QStringLiteral("Right"), 11),
                  paragraph, {11, 0}, QStringLiteral("please keep this"),
                  QStringLiteral("please keep oh well this"), true),
        dictation("a selection across two paragraphs, at the hotkey's press", false,
                  acrossTwoParagraphs, QStringLiteral("Dear Ann,"), {5, 4},
                  QStringLiteral("Ann, / please keep"), QStringLiteral("oh well keep"), true),
    };
    for (const BrowserCase& browser : kBrowsers) {
        SCOPED_TRACE(browser.name);
        const QString title = QStringLiteral("Pemroy %1 mail").arg(QLatin1String(browser.name));
        const std::unique_ptr<Browser> page =
            startBrowser(desktop, browser.kind, title, mailPage());
        if (!page) {
            PEMROY_CASE_SKIPPED_UNLESS_CI()
                << browser.name << " did not show (scripts/bootstrap --tests installs it)";
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The user clicks into the editor, which comes back as it was, and puts the caret
            // and selection in place. firefox's page starts below its toolbars.
            const int top = browser.kind == BrowserKind::firefox ? 12 : 0;
            ASSERT_TRUE(
                clickAtPercent(desktop, title, 50, top + (c.chat ? 75 : 30) * (100 - top) / 100));
            ASSERT_TRUE(pressKeys(desktop, {QStringLiteral("F8"), QStringLiteral("ctrl+Home")}));
            ASSERT_TRUE(pressKeys(desktop, c.keys));
            ASSERT_EQ(editorsTextOnceItIs(desktop, title, start), start);

            const QJsonObject captured = c.atPress ? captureAtThePress(desktop, *client)
                                                   : captureOnceItIs(*client, c.field, c.selection);
            ASSERT_EQ(captured.value(QStringLiteral("value")).toString(), c.field)
                << QJsonDocument(captured).toJson().toStdString();
            ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(), c.selection)
                << QJsonDocument(captured).toJson().toStdString();
            if (c.translation) {
                // The hotkey reads the selected words in the field, or copies the selection.
                const QJsonObject read = client->request(test::DesktopTool::command("field-read"));
                EXPECT_EQ(read.value(QStringLiteral("read")).toBool(), !c.selectedWords.isEmpty())
                    << QJsonDocument(read).toJson().toStdString();
                if (!c.selectedWords.isEmpty()) {
                    EXPECT_EQ(read.value(QStringLiteral("selected")).toString(), c.selectedWords);
                } else {
                    const QJsonObject copied =
                        client->request(test::DesktopTool::command("capture-selection"), 20000);
                    const QString words =
                        copied.value(QStringLiteral("text")).toString().simplified();
                    EXPECT_EQ(words, QStringLiteral("Ann, please"))
                        << QJsonDocument(copied).toJson().toStdString();
                }
            } else if (!c.atPress) {
                // The text before the caret, read for the dictation's context, is the field's.
                const int caret = c.selection.at(0).toInt();
                if (caret > 0) {
                    EXPECT_EQ(client->request(test::DesktopTool::command("read"))
                                  .value(QStringLiteral("text"))
                                  .toString(),
                              c.field.left(caret));
                }
            }
            insertAndExpectClipboardBack(*client, c.text, !c.translation, c.atPress);
            EXPECT_EQ(editorsTextOnceItIs(desktop, title, c.expected), c.expected);
            if (::testing::Test::HasFailure()) {
                client->printLog();
                return;
            }
        }
    }
}

// chromium reports a selection's offsets one character early for each emoji before it, while
// its text and caret count right. The selection is taken where the user made it, in an input, a
// textarea and an editable section: a translation reads the sentence selected and replaces it
// whole, and a dictation over a selected word replaces that word, told done. firefox, whose
// offsets are right, does the same.
TEST_F(WebEditorInsertionTest, ASelectionAfterAnEmojiIsTakenWhereTheUserMadeIt) {
    // An input, a textarea and an editable section, one above the other. F8 and F9 fill the
    // focused one with the first or the second case's text (typed, an emoji may not arrive).
    const QString page = QStringLiteral(
        "<input aria-label=\"Line\" style=\"position:fixed;left:0;top:0;width:100%;"
        "height:33%;box-sizing:border-box\">"
        "<textarea aria-label=\"Lines\" style=\"position:fixed;left:0;top:33%;width:100%;"
        "height:33%;box-sizing:border-box\"></textarea>"
        "<div contenteditable aria-label=\"Text\" style=\"position:fixed;left:0;top:66%;"
        "width:100%;height:34%;box-sizing:border-box;border:1px solid\"></div>"
        "<script>"
        "const texts = {F8: 'Hi \\u{1F642}. Good morning, my friend. Bye.',"
        " F9: '\\u{1F642} please keep this'};"
        "document.addEventListener('keydown', k => { const e = document.activeElement;"
        " if (!(k.key in texts)) { return; } k.preventDefault();"
        " if ('value' in e) { e.value = texts[k.key]; } else { e.textContent = texts[k.key]; } });"
        "</script>");
    struct Case {
        const char* name;
        // The key that fills the field with the value.
        QString fill;
        QString value;
        // Characters from the start, and selected after it.
        int caret;
        int selected;
        bool translation;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"a sentence translated after an emoji", QStringLiteral("F8"),
         QStringLiteral("Hi \U0001F642. Good morning, my friend. Bye."), 6, 24, true,
         QStringLiteral("Buenos d\u00edas, mi amigo."),
         QStringLiteral("Hi \U0001F642. Buenos d\u00edas, mi amigo. Bye.")},
        {"a word dictated over after an emoji", QStringLiteral("F9"),
         QStringLiteral("\U0001F642 please keep this"), 9, 4, false, QStringLiteral("oh well"),
         QStringLiteral("\U0001F642 please oh well this")},
    };
    for (const BrowserCase& browser : kBrowsers) {
        SCOPED_TRACE(browser.name);
        const QString title = QStringLiteral("Pemroy %1 emoji").arg(QLatin1String(browser.name));
        const std::unique_ptr<Browser> shown = startBrowser(desktop, browser.kind, title, page);
        if (!shown) {
            PEMROY_CASE_SKIPPED_UNLESS_CI()
                << browser.name << " did not show (scripts/bootstrap --tests installs it)";
            continue;
        }
        const int top = browser.kind == BrowserKind::firefox ? 12 : 0;
        for (int field = 0; field < 3; ++field) {
            SCOPED_TRACE(field);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const int y = top + (field * 33 + 16) * (100 - top) / 100;
                ASSERT_TRUE(clickAtPercent(desktop, title, 50, y));
                ASSERT_TRUE(pressKeys(desktop, {c.fill}));
                ASSERT_TRUE(
                    pressKeys(desktop, QStringList{QStringLiteral("ctrl+Home")} +
                                           repeated(QStringLiteral("Right"), c.caret) +
                                           repeated(QStringLiteral("shift+Right"), c.selected)));
                // The selection in UTF-16 units: the emoji before it counts two.
                const QList<uint> characters = c.value.toUcs4();
                const int start =
                    int(QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                          c.caret)
                            .size());
                const QJsonObject captured = captureOnceItIs(*client, c.value, {start, c.selected});
                ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(),
                          (QJsonArray{start, c.selected}))
                    << QJsonDocument(captured).toJson().toStdString();
                if (c.translation) {
                    const QJsonObject read =
                        client->request(test::DesktopTool::command("field-read"));
                    EXPECT_EQ(read.value(QStringLiteral("selected")).toString(),
                              c.value.mid(start, c.selected));
                }
                insertAndExpectClipboardBack(*client, c.text, !c.translation);
                EXPECT_EQ(client->capturedValueOnce(c.expected), c.expected);
                if (::testing::Test::HasFailure()) {
                    client->printLog();
                    return;
                }
            }
        }
    }
}

} // namespace
} // namespace pemroy
