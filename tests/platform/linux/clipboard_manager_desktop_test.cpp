#include "platform/linux/xcb_basics.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

// The clipboard managers of the desktops (Debian's copyq and xfce4-clipman), each on a
// private desktop with its settings in the desktop's private home, against the paste: the
// managers read every new clipboard, keep it, and some take it over or copy the primary
// selection over the clipboard. A paste's text is the application's alone: the managers'
// reads are no paste, they neither keep the text nor take the clipboard over with it, and the
// user's clipboard (text and image) and primary selection come back as they were. Text left on
// the clipboard after a failure is there for the user to paste, and no manager keeps it either.
// Who reads is told by process: the application however many connections it asks over
// (alacritty), and whatever the user runs in front (xclip in a terminal).

namespace pemroy {
namespace {

const QByteArray kManagerTestPng =
    QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwA"
                           "EhQGAhKmMIQAAAABJRU5ErkJggg==");

enum class ManagerProgram { copyq, clipman };

// One clipboard manager as a desktop runs it.
struct ManagerSetUp {
    const char* name;
    ManagerProgram program;
    // "Synchronise the clipboard and the primary selection" turned on.
    bool keepsSelectionsAlike = false;
};

// Runs a command of the desktop (a manager's own command-line client) to its end; its output,
// or nothing when it failed.
std::optional<QString> managerCommand(const test::PrivateDesktop& desktop, const QString& program,
                                      const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(desktop.environment());
    process.start(program, arguments);
    if (!process.waitForFinished(test::scaled(10000)) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether some window owns the X selection of that name on the desktop.
bool managerSelectionOwned(const test::PrivateDesktop& desktop, const QByteArray& name) {
    xcb_connection_t* connection = xcb_connect(desktop.display().toLatin1().constData(), nullptr);
    const auto close = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection) != 0) {
        return false;
    }
    const XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        atom ? xcb_get_selection_owner_reply(
                   connection, xcb_get_selection_owner(connection, atom->atom), nullptr)
             : nullptr);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// A clipboard manager running on the desktop, ended with the object.
class RunningManager {
public:
    RunningManager(const test::PrivateDesktop& desktop, const ManagerSetUp& setUp)
        : desktop_(desktop), setUp_(setUp) {
        const QProcessEnvironment environment = desktop.environment();
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        switch (setUp.program) {
        case ManagerProgram::copyq:
            process_.start(QStringLiteral("copyq"), {});
            break;
        case ManagerProgram::clipman:
            process_.start(QStringLiteral("xfce4-clipman"), {});
            break;
        }
    }
    ~RunningManager() { test::stopProcess(process_); }
    RunningManager(const RunningManager&) = delete;
    RunningManager& operator=(const RunningManager&) = delete;

    // Waits until the manager watches the clipboard, with its settings made; false when it
    // never does.
    bool waitUntilReady() {
        if (!process_.waitForStarted()) {
            return false;
        }
        const QDeadlineTimer deadline(test::scaled(20000));
        for (;;) {
            if (answers()) {
                return setUp_.program != ManagerProgram::copyq || !setUp_.keepsSelectionsAlike ||
                       keepCopyQsSelectionsAlike();
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            QThread::msleep(100);
        }
    }

    // The texts the manager keeps. xfce4-clipman tells only once it has ended: it writes them
    // down as it quits.
    QStringList history() {
        switch (setUp_.program) {
        case ManagerProgram::copyq: {
            // Each item's text, by its row.
            QStringList texts;
            const int count = command(QStringLiteral("copyq"), {QStringLiteral("count")})
                                  .value_or(QString())
                                  .trimmed()
                                  .toInt();
            for (int row = 0; row < count; ++row) {
                texts << command(QStringLiteral("copyq"),
                                 {QStringLiteral("read"), QStringLiteral("text/plain"),
                                  QString::number(row)})
                             .value_or(QString());
            }
            return texts;
        }
        case ManagerProgram::clipman: {
            test::stopProcess(process_);
            QFile saved(desktop_.environment().value(QStringLiteral("XDG_CACHE_HOME")) +
                        QStringLiteral("/xfce4/clipman/textsrc"));
            if (!saved.open(QIODevice::ReadOnly)) {
                return {};
            }
            const QString texts = QString::fromUtf8(saved.readAll());
            const qsizetype start = texts.indexOf(QStringLiteral("texts="));
            return start < 0 ? QStringList()
                             : texts.mid(start + 6)
                                   .section(QLatin1Char('\n'), 0, 0)
                                   .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
        }
        return {};
    }

private:
    std::optional<QString> command(const QString& program, const QStringList& arguments) const {
        return managerCommand(desktop_, program, arguments);
    }

    bool answers() const {
        switch (setUp_.program) {
        case ManagerProgram::copyq:
            return command(QStringLiteral("copyq"), {QStringLiteral("eval"), QStringLiteral("1")})
                .has_value();
        case ManagerProgram::clipman:
            // It takes the selection of the desktop's clipboard manager once it watches.
            return managerSelectionOwned(desktop_, QByteArrayLiteral("CLIPBOARD_MANAGER"));
        }
        return false;
    }

    // CopyQ's settings are made through the running server.
    bool keepCopyQsSelectionsAlike() const {
        for (const char* option : {"copy_clipboard", "copy_selection", "check_selection"}) {
            if (!command(QStringLiteral("copyq"),
                         {QStringLiteral("config"), QString::fromLatin1(option),
                          QStringLiteral("true")})) {
                return false;
            }
        }
        return true;
    }

    const test::PrivateDesktop& desktop_;
    const ManagerSetUp setUp_;
    QProcess process_;
};

// What a program that pastes would find on the clipboard: each target with its data, as the
// GTK window reads them.
QJsonObject clipboardTargets(test::DesktopTool& reader) {
    return reader.request(test::DesktopTool::command("targets"))
        .value(QStringLiteral("targets"))
        .toObject();
}

QString primarySelectionText(test::DesktopTool& client) {
    return QString::fromUtf8(QByteArray::fromBase64(
        client
            .request(test::DesktopTool::command("clipboard", {{QStringLiteral("selection"), true}}))
            .value(QStringLiteral("formats"))
            .toObject()
            .value(QStringLiteral("text/plain"))
            .toString()
            .toLatin1()));
}

// The text the client itself finds on the clipboard.
QString clientClipboardText(test::DesktopTool& client) {
    return QString::fromUtf8(
        QByteArray::fromBase64(client.request(test::DesktopTool::command("clipboard"))
                                   .value(QStringLiteral("formats"))
                                   .toObject()
                                   .value(QStringLiteral("text/plain"))
                                   .toString()
                                   .toLatin1()));
}

void printManagerTestLog(test::DesktopTool& client) {
    const QJsonArray lines =
        client.request(test::DesktopTool::command("log")).value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& line : lines) {
        std::printf("client: %s\n", line.toString().toUtf8().constData());
    }
}

// Gives the keyboard to the visible window of that class once it shows.
bool focusWindowOfClass(const test::PrivateDesktop& desktop, const QString& windowClass) {
    const QDeadlineTimer deadline(test::scaled(15000));
    while (!desktop.run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), windowClass, QStringLiteral("windowraise"),
                         QStringLiteral("windowfocus"), QStringLiteral("--sync")})) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// Where a case pastes.
enum class PasteTarget {
    qtField,          // a Qt field that pastes
    readOnlyQtField,  // one that never asks for the text
    xterm,            // xterm, which pastes the primary selection
    xtermUnbound,     // xterm whose paste key does nothing
    refusingTkEntry,  // a Tk entry that asks for the text and refuses it
    alacritty,        // alacritty, which asks for the clipboard over connections of its own
    alacrittyUnbound, // alacritty whose paste key does nothing
};

struct ManagerCase {
    const char* name;
    PasteTarget target;
    QString text;
    bool inserted;
    // The application asked for the text and did not take it; else, when not inserted, it
    // never asked.
    bool refused;
};

// The desktop of one manager with the windows the cases paste into, and the client that pastes.
class ManagerDesk {
public:
    explicit ManagerDesk(const ManagerSetUp& setUp) : setUp_(setUp) {}

    // Why it cannot run; empty when it runs.
    QString start() {
        if (!desktop_.available()) {
            return QStringLiteral("no private desktop: ") + desktop_.reason();
        }
        manager_ = std::make_unique<RunningManager>(desktop_, setUp_);
        if (!manager_->waitUntilReady()) {
            return QStringLiteral("%1 did not start (scripts/bootstrap --tests installs it)")
                .arg(QString::fromUtf8(setUp_.name));
        }
        reader_ = desktop_.startGtkWindow();
        if (!reader_) {
            return QStringLiteral("no GTK window (python3-gi, gir1.2-gtk-3.0)");
        }
        tk_ = desktop_.startTkWindow();
        if (!tk_) {
            return QStringLiteral("no Tk window (python3-tk)");
        }
        window_ = desktop_.start(QStringLiteral("window"), desktop_.withoutAccessibilityBus());
        client_ = desktop_.start(QStringLiteral("client"), desktop_.withoutAccessibilityBus());
        if (window_->greeting().isEmpty() || client_->greeting().isEmpty()) {
            return QStringLiteral("the test helper did not start");
        }
        return {};
    }

    // The clipboard as the user left it: a text selected, then a text and an image copied.
    // Once the manager has seen them (one that keeps the selections alike has copied the
    // clipboard's text over the primary selection): the clipboard's targets and the primary
    // selection's text.
    std::pair<QJsonObject, QString> copyAsTheUser() {
        window_->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user selection")},
                     {QStringLiteral("selection"), true}}));
        if (setUp_.keepsSelectionsAlike) {
            // Copied over the clipboard before the user copies there, not after.
            const QDeadlineTimer copied(test::scaled(10000));
            while (reader_->request(test::DesktopTool::command("clipboard"))
                           .value(QStringLiteral("text"))
                           .toString() != QStringLiteral("user selection") &&
                   !copied.hasExpired()) {
                QThread::msleep(50);
            }
        }
        window_->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                     {QStringLiteral("type"), QStringLiteral("image/png")},
                     {QStringLiteral("data"), QString::fromLatin1(kManagerTestPng.toBase64())}}));
        const QDeadlineTimer deadline(test::scaled(10000));
        std::pair<QJsonObject, QString> seen;
        do {
            seen = {clipboardTargets(*reader_), primarySelectionText(*client_)};
            const bool kept = setUp_.program == ManagerProgram::clipman ||
                              manager_->history().contains(QStringLiteral("user clip"));
            const bool alike =
                !setUp_.keepsSelectionsAlike || seen.second == QStringLiteral("user clip");
            if (kept && alike && seen.first.contains(QStringLiteral("image/png"))) {
                break;
            }
            QThread::msleep(50);
        } while (!deadline.hasExpired());
        return seen;
    }

    // The user copies a text alone, which every manager keeps; the history once the manager
    // has it (xfce4-clipman tells its history only as it ends).
    QStringList historyWithTextCopied(const QString& text) {
        window_->request(test::DesktopTool::command("copy", {{QStringLiteral("text"), text}}));
        const QDeadlineTimer deadline(test::scaled(10000));
        QStringList history = manager_->history();
        while (setUp_.program != ManagerProgram::clipman && !history.contains(text) &&
               !deadline.hasExpired()) {
            QThread::msleep(50);
            history = manager_->history();
        }
        return history;
    }

    // Starts the program a case pastes into and gives it the keyboard; its process id, none
    // when it did not show.
    std::optional<qint64> prepare(PasteTarget target, const QString& received) {
        switch (target) {
        case PasteTarget::qtField:
        case PasteTarget::readOnlyQtField:
            window_->request(test::DesktopTool::command(
                "set", {{QStringLiteral("text"), QString()},
                        {QStringLiteral("focus"), true},
                        {QStringLiteral("readOnly"), target == PasteTarget::readOnlyQtField}}));
            return window_->processId();
        case PasteTarget::refusingTkEntry:
            tk_->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()},
                                                            {QStringLiteral("focus"), true},
                                                            {QStringLiteral("refuse"), true}}));
            // In front, as the window the user types in stands: what another window stands over
            // proves nothing of a refusal.
            if (!desktop_.focusTkWindow()) {
                return std::nullopt;
            }
            return tk_->processId();
        case PasteTarget::xterm:
        case PasteTarget::xtermUnbound: {
            QStringList arguments;
            if (target == PasteTarget::xtermUnbound) {
                arguments << QStringLiteral("-xrm")
                          << QStringLiteral("XTerm.vt100.translations: #override "
                                            "Shift<Key>Insert: string(\"\")");
            }
            return startTerminal(QStringLiteral("xterm"), arguments, QStringLiteral("XTerm"),
                                 received);
        }
        case PasteTarget::alacritty:
        case PasteTarget::alacrittyUnbound: {
            // Its own settings, so that the user's own are never read.
            QFile settings(QFileInfo(received).dir().filePath(QStringLiteral("alacritty.yml")));
            if (!settings.open(QIODevice::WriteOnly)) {
                return std::nullopt;
            }
            if (target == PasteTarget::alacrittyUnbound) {
                settings.write("key_bindings:\n"
                               "  - { key: V, mods: Control|Shift, action: None }\n");
            }
            settings.close();
            return startTerminal(QStringLiteral("alacritty"),
                                 {QStringLiteral("--config-file"), settings.fileName()},
                                 QStringLiteral("Alacritty"), received);
        }
        }
        return std::nullopt;
    }

    // Starts a terminal whose program writes what it is given to `received`, and gives it the
    // keyboard; its process id once it runs, none when it did not show.
    std::optional<qint64> startTerminal(const QString& program, QStringList arguments,
                                        const QString& windowClass, const QString& received) {
        arguments << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c")
                  << QStringLiteral("stty -icanon; exec cat > ") + received;
        terminal_ = std::make_unique<QProcess>();
        terminal_->setProcessEnvironment(desktop_.environment());
        terminal_->start(program, arguments);
        if (!terminal_->waitForStarted()) {
            return std::nullopt;
        }
        const std::optional<qint64> shown = focusWindowOfClass(desktop_, windowClass)
                                                ? std::optional(terminal_->processId())
                                                : std::nullopt;
        const QDeadlineTimer deadline(test::scaled(15000));
        while (shown && !QFile::exists(received) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        return QFile::exists(received) ? shown : std::nullopt;
    }

    // What the case's program shows or received.
    QString delivered(PasteTarget target, const QString& received) {
        switch (target) {
        case PasteTarget::qtField:
        case PasteTarget::readOnlyQtField:
            return window_->request(test::DesktopTool::command("state"))
                .value(QStringLiteral("text"))
                .toString();
        case PasteTarget::refusingTkEntry:
            return tk_->request(test::DesktopTool::command("state"))
                .value(QStringLiteral("text"))
                .toString();
        case PasteTarget::xterm:
        case PasteTarget::xtermUnbound:
        case PasteTarget::alacritty:
        case PasteTarget::alacrittyUnbound: {
            QFile file(received);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
        }
        return {};
    }

    void endTerminal() {
        for (std::unique_ptr<QProcess>* terminal : {&terminal_, &xclipTerminal_}) {
            if (*terminal) {
                test::stopProcess(**terminal);
                terminal->reset();
            }
        }
    }

    // What `xclip -o` prints of the clipboard, typed into a terminal given the keyboard (here
    // run by the terminal's shell once the terminal has it); its error output when it fails.
    QString readWithXclip(const QTemporaryDir& folder) {
        const QString go = folder.filePath(QStringLiteral("go"));
        const QString out = folder.filePath(QStringLiteral("xclip"));
        xclipTerminal_ = std::make_unique<QProcess>();
        xclipTerminal_->setProcessEnvironment(desktop_.environment());
        xclipTerminal_->start(
            QStringLiteral("xterm"),
            {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("while [ ! -e %1 ]; do sleep 0.05; done; "
                            "xclip -o -selection clipboard > %2.part 2>&1; mv %2.part %2")
                 .arg(go, out)});
        if (!xclipTerminal_->waitForStarted() ||
            !focusWindowOfClass(desktop_, QStringLiteral("XTerm"))) {
            return QStringLiteral("(the terminal did not take the keyboard)");
        }
        QFile(go).open(QIODevice::WriteOnly);
        const QDeadlineTimer deadline(test::scaled(15000));
        while (!QFile::exists(out) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        QFile printed(out);
        return printed.open(QIODevice::ReadOnly) ? QString::fromUtf8(printed.readAll())
                                                 : QStringLiteral("(xclip did not end)");
    }

    // What `xclip -o` prints of the clipboard run from behind, as a clipboard manager reads it:
    // under no window that has the keyboard; nothing when it finds no text.
    std::optional<QString> readFromBehind() const {
        return managerCommand(
            desktop_, QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    }

    // The text on the clipboard as the user pastes it by hand into the GTK window, given the
    // keyboard.
    QString pastedIntoTheGtkWindow() {
        if (!focusWindowOfClass(desktop_, QStringLiteral("gtk_test_window"))) {
            return QStringLiteral("(the GTK window did not take the keyboard)");
        }
        return reader_->request(test::DesktopTool::command("clipboard"))
            .value(QStringLiteral("text"))
            .toString();
    }

    // What the terminal's own paste of the primary selection by hand, Shift+Insert, gives the
    // program in it, once it has given it anything.
    QString pastedByShiftInsert(const QString& received) {
        if (!desktop_.run(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("shift+Insert")})) {
            return QStringLiteral("(no key sent)");
        }
        const QDeadlineTimer deadline(test::scaled(15000));
        QFile file(received);
        while (file.size() == 0 && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Gives the keyboard to the Qt window, its field focused; false when it does not take it.
    bool focusQtWindow() {
        window_->request(test::DesktopTool::command("set", {{QStringLiteral("focus"), true}}));
        return focusWindowOfClass(desktop_, QStringLiteral("pemroy_test_desktop"));
    }

    // The text on the clipboard as the user pastes it by hand, into another window given the
    // keyboard.
    QString pastedByTheUser() {
        if (!focusQtWindow()) {
            return QStringLiteral("(the window to paste into did not take the keyboard)");
        }
        return clientClipboardText(*window_);
    }

    test::DesktopTool& client() { return *client_; }
    test::DesktopTool& reader() { return *reader_; }
    RunningManager& manager() { return *manager_; }

private:
    const ManagerSetUp setUp_;
    const test::PrivateDesktop desktop_;
    std::unique_ptr<RunningManager> manager_;
    std::unique_ptr<test::DesktopTool> reader_;
    std::unique_ptr<test::DesktopTool> tk_;
    std::unique_ptr<test::DesktopTool> window_;
    std::unique_ptr<test::DesktopTool> client_;
    std::unique_ptr<QProcess> terminal_;
    std::unique_ptr<QProcess> xclipTerminal_;
};

const ManagerCase kManagerCases[] = {
    {"a Qt field that pastes", PasteTarget::qtField, QStringLiteral("dictated into Qt"), true,
     false},
    {"a Qt field that never asks for the text", PasteTarget::readOnlyQtField,
     QStringLiteral("dictated into a read-only field"), false, false},
    {"xterm, which pastes the primary selection", PasteTarget::xterm,
     QStringLiteral("dictated into xterm"), true, false},
    {"xterm whose paste key does nothing", PasteTarget::xtermUnbound,
     QStringLiteral("dictated into a deaf xterm"), false, false},
    {"a Tk entry that refuses the text", PasteTarget::refusingTkEntry,
     QStringLiteral("dictated into a refusing entry"), false, true},
};

// The manager kept a copy of the user's but none of the texts.
void expectNoneKept(ManagerDesk& desk, const QStringList& texts) {
    const QStringList history = desk.historyWithTextCopied(QStringLiteral("user text copy"));
    EXPECT_TRUE(history.contains(QStringLiteral("user text copy")))
        << history.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : texts) {
        EXPECT_FALSE(history.contains(text))
            << text.toStdString() << " kept: " << history.join(QStringLiteral(" | ")).toStdString();
    }
}

// Runs every case against one manager; `only` names the targets to run, all when empty.
void pasteBesideManager(const ManagerSetUp& setUp, std::vector<PasteTarget> only = {}) {
    ManagerDesk desk(setUp);
    if (const QString reason = desk.start(); !reason.isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << reason.toStdString();
    }
    QStringList dictated;
    for (const ManagerCase& c : kManagerCases) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.target) == only.end()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("received"));
        const std::pair<QJsonObject, QString> before = desk.copyAsTheUser();
        ASSERT_TRUE(before.first.contains(QStringLiteral("image/png")))
            << QJsonDocument(before.first).toJson(QJsonDocument::Compact).toStdString();
        ASSERT_TRUE(desk.prepare(c.target, received)) << "the window did not show";
        const QJsonObject answer = desk.client().request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}), 30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.inserted)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("refused")).toBool(), c.refused)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        const QString delivered = desk.delivered(c.target, received);
        EXPECT_EQ(delivered.contains(c.text), c.inserted) << delivered.toStdString();
        if (c.inserted) {
            // The user's clipboard, text and image, and primary selection as they were.
            const QJsonObject after = clipboardTargets(desk.reader());
            EXPECT_EQ(after, before.first)
                << "before "
                << QJsonDocument(before.first).toJson(QJsonDocument::Compact).toStdString()
                << "\nafter " << QJsonDocument(after).toJson(QJsonDocument::Compact).toStdString();
            EXPECT_EQ(primarySelectionText(desk.client()), before.second);
        } else {
            // The failure says that the text is on the clipboard: it is, for the application
            // that may still ask and for the user, who pastes it by hand elsewhere.
            EXPECT_EQ(clientClipboardText(desk.client()), c.text);
            EXPECT_EQ(desk.pastedByTheUser(), c.text);
        }
        dictated << c.text;
        desk.endTerminal();
        if (::testing::Test::HasFailure()) {
            printManagerTestLog(desk.client());
            return;
        }
    }
    // The text of a paste, and the text left for the user, are read by the application the
    // user pastes into alone: no manager keeps them.
    if (setUp.program == ManagerProgram::clipman) {
        // It writes its history down only when it quits from its own menu.
        return;
    }
    expectNoneKept(desk, dictated);
}

TEST(ClipboardManagerDesktopTest, CopyQ) {
    pasteBesideManager({"copyq", ManagerProgram::copyq});
}

TEST(ClipboardManagerDesktopTest, XfceClipman) {
    pasteBesideManager({"xfce4-clipman", ManagerProgram::clipman});
}

// A manager that keeps the clipboard and the primary selection alike copies each new selection
// over the clipboard, text only: the user's image would be gone after a paste into xterm.
TEST(ClipboardManagerDesktopTest, ManagersThatKeepTheSelectionsAlike) {
    for (const ManagerSetUp& setUp : {ManagerSetUp{"copyq", ManagerProgram::copyq, true}}) {
        SCOPED_TRACE(setUp.name);
        pasteBesideManager(setUp, {PasteTarget::xterm, PasteTarget::qtField});
        if (::testing::Test::HasFailure() || ::testing::Test::IsSkipped()) {
            return;
        }
    }
}

// What the user does once the insertion has ended.
enum class AfterInsertion {
    nothing,
    // Runs `xclip -o` in a terminal given the keyboard, as terminal editors read the clipboard.
    xclipInTheFocusedTerminal,
    // Pastes by hand into a second window during the watch for the application's late request.
    pasteIntoASecondWindow,
    // Pastes the primary selection by hand in the terminal that did not take the paste.
    shiftInsertInTheTerminal,
};

struct RequestorCase {
    const char* name;
    PasteTarget target;
    QString text;
    bool inserted;
    AfterInsertion after;
};

const RequestorCase kRequestorCases[] = {
    {"alacritty, which asks over connections of its own", PasteTarget::alacritty,
     QStringLiteral("dictated into alacritty"), true, AfterInsertion::nothing},
    {"xclip in the focused terminal reads the text left after a failure",
     PasteTarget::readOnlyQtField, QStringLiteral("read by xclip"), false,
     AfterInsertion::xclipInTheFocusedTerminal},
    {"the user's paste into a second window is no late request of the application's",
     PasteTarget::readOnlyQtField, QStringLiteral("pasted elsewhere by hand"), false,
     AfterInsertion::pasteIntoASecondWindow},
    {"Shift+Insert in the terminal that did not take the paste", PasteTarget::alacrittyUnbound,
     QStringLiteral("left in the primary selection"), false,
     AfterInsertion::shiftInsertInTheTerminal},
};

// Who reads a paste's text is told by process: the application, over however many connections
// it asks, and the programs the user runs in front, which read the text left for the user; but
// only the application's request is its paste, and a terminal's user finds the text where the
// terminal pastes by hand. The manager reading from behind keeps none of it.
TEST(ClipboardManagerDesktopTest, TheTextIsForTheApplicationAndWhatTheUserRunsInFront) {
    ManagerDesk desk({"copyq", ManagerProgram::copyq});
    if (const QString reason = desk.start(); !reason.isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << reason.toStdString();
    }
    QStringList dictated;
    for (const RequestorCase& c : kRequestorCases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("received"));
        const std::pair<QJsonObject, QString> before = desk.copyAsTheUser();
        ASSERT_TRUE(desk.prepare(c.target, received)) << "the window did not show";
        const QJsonObject answer = desk.client().request(
            test::DesktopTool::command("insert", {{QStringLiteral("text"), c.text}}), 30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.inserted)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        switch (c.after) {
        case AfterInsertion::nothing:
            EXPECT_TRUE(desk.delivered(c.target, received).contains(c.text))
                << desk.delivered(c.target, received).toStdString();
            EXPECT_EQ(QJsonDocument(clipboardTargets(desk.reader())).toJson().toStdString(),
                      QJsonDocument(before.first).toJson().toStdString());
            break;
        case AfterInsertion::xclipInTheFocusedTerminal:
            EXPECT_EQ(desk.readWithXclip(folder), c.text);
            break;
        case AfterInsertion::pasteIntoASecondWindow:
            EXPECT_EQ(desk.pastedIntoTheGtkWindow(), c.text);
            EXPECT_FALSE(desk.client().followUpSeen(60000))
                << "the failure was withdrawn as if the application had asked";
            EXPECT_EQ(clientClipboardText(desk.client()), c.text);
            break;
        case AfterInsertion::shiftInsertInTheTerminal:
            EXPECT_EQ(desk.pastedByShiftInsert(received), c.text);
            break;
        }
        dictated << c.text;
        desk.endTerminal();
        if (::testing::Test::HasFailure()) {
            printManagerTestLog(desk.client());
            return;
        }
    }
    expectNoneKept(desk, dictated);
}

// A dictation a field refused (a password a Tk entry would not take) is left on the clipboard
// for the user. The next dictation, into a Qt field, sets it aside and puts it back as it was
// left: the user still pastes it by hand in front, but `xclip -o` run from behind reads nothing
// of it and the manager keeps none of it.
TEST(ClipboardManagerDesktopTest, TextLeftForTheUserKeepsItsReadersWhenALaterPasteGivesItBack) {
    ManagerDesk desk({"copyq", ManagerProgram::copyq});
    if (const QString reason = desk.start(); !reason.isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << reason.toStdString();
    }
    const QString refused = QStringLiteral("refused password");
    const QString dictated = QStringLiteral("dictated after the refusal");
    const QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received"));
    desk.copyAsTheUser();
    ASSERT_TRUE(desk.prepare(PasteTarget::refusingTkEntry, received));
    const QJsonObject first = desk.client().request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), refused}}), 30000);
    ASSERT_TRUE(first.value(QStringLiteral("refused")).toBool())
        << QJsonDocument(first).toJson().toStdString();
    ASSERT_TRUE(desk.prepare(PasteTarget::qtField, received));
    ASSERT_TRUE(desk.focusQtWindow());
    const QJsonObject second = desk.client().request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), dictated}}), 30000);
    ASSERT_TRUE(second.value(QStringLiteral("inserted")).toBool())
        << QJsonDocument(second).toJson().toStdString();

    const std::optional<QString> behind = desk.readFromBehind();
    EXPECT_FALSE(behind && behind->contains(refused)) << behind.value_or(QString()).toStdString();
    EXPECT_EQ(desk.pastedByTheUser(), refused);
    if (::testing::Test::HasFailure()) {
        printManagerTestLog(desk.client());
        return;
    }
    expectNoneKept(desk, {refused, dictated});
}

// A clipboard manager the user started from the terminal they dictate into (`copyq &` typed
// there) reads each new clipboard as it comes, the dictation among them. It is a program the
// user runs in front, not the terminal: a terminal whose paste key does nothing has not pasted,
// and the text waits on the clipboard; alacritty busy at the key pastes the dictation once it
// asks, not the user's clipboard given back early.
TEST(ClipboardManagerDesktopTest, AManagerStartedFromTheTerminalIsNotTheTerminal) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    struct Case {
        const char* name;
        bool pasteKeyBound;
        int busyMs;
        bool inserted;
    };
    const Case cases[] = {
        {"alacritty whose paste key does nothing", false, 0, false},
        {"alacritty busy at the key", true, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("received"));
        const QString text = QStringLiteral("dictated beside a manager of its own");
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        QFile settings(folder.filePath(QStringLiteral("alacritty.yml")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        if (!c.pasteKeyBound) {
            settings.write("key_bindings:\n"
                           "  - { key: V, mods: Control|Shift, action: None }\n");
        }
        settings.close();
        QProcess terminal;
        terminal.setProcessEnvironment(desktop.environment());
        terminal.start(QStringLiteral("alacritty"),
                       {QStringLiteral("--config-file"), settings.fileName(), QStringLiteral("-e"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("copyq & stty -icanon; exec cat > ") + received});
        const auto stop = qScopeGuard([&] {
            managerCommand(desktop, QStringLiteral("copyq"), {QStringLiteral("exit")});
            test::stopProcess(terminal);
        });
        ASSERT_TRUE(terminal.waitForStarted()) << "alacritty did not start";
        ASSERT_TRUE(focusWindowOfClass(desktop, QStringLiteral("Alacritty")));
        const QDeadlineTimer ready(test::scaled(20000));
        while (!managerCommand(desktop, QStringLiteral("copyq"),
                               {QStringLiteral("eval"), QStringLiteral("1")})) {
            ASSERT_FALSE(ready.hasExpired()) << "copyq did not start in the terminal";
            QThread::msleep(100);
        }
        while (!QFile::exists(received)) {
            ASSERT_FALSE(ready.hasExpired()) << "the terminal's program did not start";
            QThread::msleep(50);
        }
        const auto terminalId = static_cast<pid_t>(terminal.processId());
        if (c.busyMs > 0) {
            ASSERT_EQ(::kill(terminalId, SIGSTOP), 0);
        }
        const auto resume = qScopeGuard([terminalId] { ::kill(terminalId, SIGCONT); });
        client->send(test::DesktopTool::command("insert", {{QStringLiteral("text"), text}}));
        if (c.busyMs > 0) {
            QThread::msleep(c.busyMs);
            ::kill(terminalId, SIGCONT);
        }
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), c.inserted)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        QFile file(received);
        QString delivered;
        const QDeadlineTimer arrived(test::scaled(c.inserted ? 10000 : 1000));
        do {
            QThread::msleep(50);
            delivered =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            file.close();
        } while (delivered.isEmpty() && !arrived.hasExpired());
        EXPECT_EQ(delivered, c.inserted ? text : QString());
        EXPECT_EQ(clientClipboardText(*client), c.inserted ? QStringLiteral("user clip") : text);
        if (::testing::Test::HasFailure()) {
            printManagerTestLog(*client);
            return;
        }
    }
}

} // namespace
} // namespace pemroy
