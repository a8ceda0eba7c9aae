// The real program's capture of a selection that no accessible field holds, on a private
// desktop: the translation hotkey, as the test configures it, pressed with xdotool over a
// terminal running a program and over a selectable GTK label. The copy must reach the
// application (not the hotkey's own key grab), and no key may stop the terminal's program.

#include "core/coding/settings_keys.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/interface/stored_modifiers.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/support/user_defaults.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace pemroy {
namespace {

using test::DesktopTool;

// The translation hotkey the tests store, and the same chord as xdotool names it.
constexpr quint32 kTranslationKeyCode = 17; // T
constexpr quint32 kTranslationModifiers = kControlModifier | kOptionModifier;
const QString kTranslationChord = QStringLiteral("ctrl+alt+t");

const QString kEnglish = QStringLiteral("The house is big.");
const QString kSpanish = QStringLiteral("La casa es grande.");

// Waits for what takes `timeout_ms` on a quiet machine, scaled by the load.
bool waitUntil(const std::function<bool()>& done, int timeout_ms) {
    const QDeadlineTimer deadline(test::scaled(timeout_ms));
    while (!done() && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    return done();
}

bool processAlive(qint64 processId) {
    return processId > 0 && ::kill(static_cast<pid_t>(processId), 0) == 0;
}

// Gone, or ended and waiting for its parent to take note (a zombie).
bool processEnded(qint64 processId) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    return !processAlive(processId) ||
           (status.open(QIODevice::ReadOnly) && QString::fromLatin1(status.readAll())
                                                    .section(QLatin1Char(')'), -1)
                                                    .trimmed()
                                                    .startsWith(QLatin1Char('Z')));
}

// A desktop with a sound server (so no first-run window takes the focus), a GTK window whose
// selectable label has the focus with its text selected (it also reads the clipboard), and the
// program translating between English and Spanish on the hotkey stored here.
class CaptureDesktop {
public:
    CaptureDesktop() : sound_(test::PrivateSoundServer::pipeMicrophone()) {
        if (!desktop_.available()) {
            reason_ = "no private desktop: " + desktop_.reason().toStdString();
            return;
        }
        if (!sound_.running()) {
            reason_ = "no private sound server";
            return;
        }
        if (ApertiumTranslationEngine().status(QStringLiteral("en"), QStringLiteral("es")) !=
            TranslationPairStatus::installed) {
            reason_ = "apertium-eng-spa is not installed";
            return;
        }
        label_ = desktop_.startGtkLabelWindow();
        if (!label_) {
            reason_ = "Debian's Python cannot show GTK windows here";
            return;
        }
        QProcessEnvironment environment = desktop_.environment();
        environment.insert(test::PrivateDesktop::withQtAccessibility());
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound_.server()));
        const QString settingsFolder =
            QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).filePath("Pemroy");
        QDir().mkpath(settingsFolder);
        {
            UserDefaults defaults(QDir(settingsFolder).filePath(QStringLiteral("Pemroy.ini")));
            ApplicationEvents events;
            SettingsStore settings(defaults, events);
            settings.setTranslationLanguagePair(
                {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
                 TranslationLanguage::spanish});
            defaults.setInteger(settings_keys::translationHotkeyKeyCode, kTranslationKeyCode);
            defaults.setInteger(settings_keys::translationHotkeyModifierFlags,
                                kTranslationModifiers);
        }
        program_.emplace(environment);
    }

    const std::string& reason() const { return reason_; }
    const test::PrivateDesktop& desktop() const { return desktop_; }
    DesktopTool& label() { return *label_; }
    test::RunningProgram& program() { return *program_; }

    // quickly: the keys come up at once, so the hotkey's grab has ended before anything it
    // started could reach the keyboard.
    bool pressTranslationHotkey(bool quickly = false) const {
        QStringList arguments{QStringLiteral("key")};
        if (quickly) {
            arguments << QStringLiteral("--delay") << QStringLiteral("0");
        }
        return desktop_.run(QStringLiteral("xdotool"), arguments << kTranslationChord);
    }
    // Holds the hotkey down for a while, as a slow hand does.
    bool holdTranslationHotkey(int milliseconds) const {
        if (!desktop_.run(QStringLiteral("xdotool"),
                          {QStringLiteral("keydown"), kTranslationChord})) {
            return false;
        }
        QThread::msleep(milliseconds);
        return desktop_.run(QStringLiteral("xdotool"),
                            {QStringLiteral("keyup"), kTranslationChord});
    }
    // What an X client printed, when it exits 0.
    QString output(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(desktop_.environment());
        process.start(program, arguments);
        if (!process.waitForFinished(test::scaled(10000)) || process.exitCode() != 0) {
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // The label's window is active with its whole text selected, once the X server has given
    // it the focus (a loaded machine shows the window a while after it answers).
    ::testing::AssertionResult labelSelectedInFront() {
        QJsonObject state;
        const bool ready = waitUntil(
            [&] {
                state = label_->request(DesktopTool::command("focus"));
                return state.value(QStringLiteral("active")).toBool() &&
                       state.value(QStringLiteral("selection")).toArray().size() == 2;
            },
            10000);
        if (ready) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the label's window is not active with its text selected: "
               << QJsonDocument(state).toJson().toStdString();
    }
    QString clipboardText() {
        return label_->request(DesktopTool::command("clipboard"))
            .value(QStringLiteral("text"))
            .toString();
    }

    // The steps from the hotkey's press to the translation on the clipboard, each seen in the
    // program's log as it comes: a failure names the first step that did not happen, with the
    // log read up to then. The program was ready (its hotkey registered) before the press.
    ::testing::AssertionResult pressWasSeen() {
        return step("the program saw the hotkey's press",
                    QStringLiteral("Translation hotkey pressed"));
    }
    ::testing::AssertionResult step(const char* what, const QString& logged,
                                    int timeout_ms = 10000) {
        if (program_->waitFor(logged, timeout_ms)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "this step did not happen: " << what << " (\""
                                             << logged.toStdString() << "\" is not in its log)\n"
                                             << program_->log().toStdString();
    }
    // The translation reaches the clipboard; the program's own limit for the engine is 30 s. A
    // translation the program says failed is not waited for.
    ::testing::AssertionResult clipboardGets(const std::function<bool(const QString&)>& wanted) {
        const QDeadlineTimer deadline(test::scaled(45000));
        const auto translationFailed = [this] {
            return program_->log().contains(QStringLiteral("Translation failed")) ||
                   program_->log().contains(QStringLiteral("Translation refused"));
        };
        QString text = clipboardText();
        while (!wanted(text) && !translationFailed() && !deadline.hasExpired()) {
            program_->readFor(100);
            text = clipboardText();
        }
        if (wanted(text)) {
            return ::testing::AssertionSuccess();
        }
        program_->readFor(100);
        return ::testing::AssertionFailure()
               << "this step did not happen: "
               << (translationFailed() ? "the translation (the program says it failed)"
                                       : "the translation on the clipboard")
               << "; the clipboard holds \"" << text.toStdString() << "\"\n"
               << program_->log().toStdString();
    }

private:
    test::PrivateDesktop desktop_;
    test::PrivateSoundServer sound_;
    std::unique_ptr<DesktopTool> label_;
    std::optional<test::RunningProgram> program_;
    std::string reason_;
};

#define START_OR_SKIP(rig)                                                                         \
    CaptureDesktop rig;                                                                            \
    if (!(rig).reason().empty()) {                                                                 \
        PEMROY_SKIP_UNLESS_CI() << (rig).reason();                                                 \
    }                                                                                              \
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));                                      \
    ASSERT_TRUE((rig).step("the program got ready and registered the hotkey",                      \
                           QStringLiteral("Registered translation hotkey"), 20000))

// An xterm on the desktop whose program prints a line and then writes every byte the terminal
// gives it into a file, as it comes.
class XtermWithProgram {
public:
    explicit XtermWithProgram(const CaptureDesktop& rig) : rig_(rig) {
        pidFile_ = dir_.filePath(QStringLiteral("program.pid"));
        typed_ = dir_.filePath(QStringLiteral("typed"));
        xterm_.setProcessEnvironment(rig.desktop().environment());
        xterm_.start(QStringLiteral("xterm"),
                     {QStringLiteral("-geometry"), QStringLiteral("60x5+0+0"), QStringLiteral("-e"),
                      QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("echo $$ > '%1'; echo '%2'; stty -icanon min 1 -echo; "
                                     "exec cat > '%3'")
                          .arg(pidFile_, kEnglish, typed_)});
    }
    ~XtermWithProgram() {
        xterm_.kill();
        xterm_.waitForFinished(test::scaled(5000));
    }
    XtermWithProgram(const XtermWithProgram&) = delete;
    XtermWithProgram& operator=(const XtermWithProgram&) = delete;

    // Waits for the program to run and the window to show, and gives the window the focus;
    // an empty string says which step failed.
    std::string start() {
        if (!xterm_.waitForStarted(test::scaled(5000))) {
            return "xterm is not installed";
        }
        const bool running = waitUntil(
            [&] {
                QFile file(pidFile_);
                programPid_ =
                    file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
                return programPid_ > 0 && QFile::exists(typed_);
            },
            10000);
        if (!running) {
            return "the program in the terminal did not start";
        }
        window_ = rig_.output(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--sync"),
                               QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(xterm_.processId())})
                      .section(QLatin1Char('\n'), 0, 0);
        if (window_.isEmpty()) {
            return "the terminal's window was not found";
        }
        return focus() ? std::string() : "the terminal's window did not take the focus";
    }

    bool focus() const {
        return rig_.desktop().run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"),
                                                              QStringLiteral("--sync"), window_});
    }

    // A triple click selects the first line, which puts it in the primary selection.
    bool selectFirstLine() const {
        return rig_.desktop().run(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                                   QStringLiteral("20"), QStringLiteral("8"),
                                   QStringLiteral("click"), QStringLiteral("--repeat"),
                                   QStringLiteral("3"), QStringLiteral("--delay"),
                                   QStringLiteral("80"), QStringLiteral("1")}) &&
               focus();
    }

    // What the program in the terminal was given to read.
    QByteArray typed() const {
        QFile input(typed_);
        return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray("(unreadable)");
    }
    bool programAlive() const { return processAlive(programPid_); }
    bool running() const { return xterm_.state() == QProcess::Running; }

private:
    const CaptureDesktop& rig_;
    QTemporaryDir dir_;
    QString pidFile_;
    QString typed_;
    QProcess xterm_;
    qint64 programPid_ = 0;
    QString window_;
};

// xterm turns Control+Shift+C into ^C. The line selected in it is taken from the primary
// selection with no key pressed: the program running in it lives on, and the line is
// translated and left on the clipboard, never typed into the terminal, where the program
// would read it as its input (and a shell run it). With nothing selected in the terminal, what
// another window selected last is no selection: the composer opens and nothing is translated.
TEST(TranslationCaptureEndToEndTest, XtermKeepsItsProgramAndItsSelectionIsTranslated) {
    struct Case {
        const char* name;
        // Whether a line is selected in the terminal; otherwise the label window's text is
        // the primary selection.
        bool selectedInTerminal;
    };
    const Case cases[] = {
        {"a line selected in the terminal", true},
        {"a selection in another window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_OR_SKIP(rig);
        XtermWithProgram xterm(rig);
        const std::string failed = xterm.start();
        ASSERT_EQ(failed, std::string());
        if (c.selectedInTerminal) {
            ASSERT_TRUE(xterm.selectFirstLine());
        }

        ASSERT_TRUE(rig.pressTranslationHotkey(true));
        EXPECT_TRUE(rig.pressWasSeen());
        if (c.selectedInTerminal) {
            EXPECT_TRUE(rig.step("the terminal's selection was captured",
                                 QStringLiteral("Selection captured source=primary")));
            EXPECT_TRUE(
                rig.clipboardGets([](const QString& text) { return text.contains(kSpanish); }));
        } else {
            EXPECT_TRUE(rig.step("the composer opened", QStringLiteral("opening composer"), 30000));
            EXPECT_FALSE(rig.clipboardText().contains(kSpanish));
        }
        // A paste would have reached the program before the translation was left on the
        // clipboard; the terminal is given a moment to pass it on.
        QThread::msleep(300);
        EXPECT_EQ(xterm.typed(), QByteArray()) << "text was typed into the terminal";
        EXPECT_TRUE(xterm.programAlive()) << "the program in the terminal was stopped\n"
                                          << rig.program().log().toStdString();
        EXPECT_TRUE(xterm.running());
    }
}

// An accessible program whose field had the focus is ended (killed outright, or asked to end)
// and the user selects a line in a terminal, which is not on the accessibility bus: the dead
// program's field is not the focus any more, so nothing keeps the password guard from
// answering, and the line is translated, in that terminal and in a new one after it.
TEST(TranslationCaptureEndToEndTest, AnEndedAccessibleProgramLeavesTheTerminalsLineTranslated) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {
        {"killed", SIGKILL},
        {"terminated", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_OR_SKIP(rig);
        const std::unique_ptr<DesktopTool> gtk = rig.desktop().startGtkWindow();
        ASSERT_NE(gtk, nullptr) << "Debian's Python cannot show GTK windows here";
        const qint64 gtkPid = gtk->greeting().value(QStringLiteral("pid")).toInteger();
        ASSERT_GT(gtkPid, 0) << gtk->errorOutput().toStdString();
        const QString gtkWindow = rig.output(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--sync"),
                                              QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(gtkPid)})
                                      .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(gtkWindow.isEmpty());
        ASSERT_TRUE(
            rig.desktop().run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"),
                                                          QStringLiteral("--sync"), gtkWindow}));
        gtk->request(DesktopTool::command(
            "set", {{QStringLiteral("text"), kEnglish}, {QStringLiteral("focus"), true}}));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonObject state = gtk->request(DesktopTool::command("state"));
                return state.value(QStringLiteral("active")).toBool() &&
                       state.value(QStringLiteral("focused")).toString() == QStringLiteral("field");
            },
            10000));
        // The program hears of the field's focus from the bus a moment later.
        rig.program().readFor(500);

        ::kill(static_cast<pid_t>(gtkPid), c.signal);
        ASSERT_TRUE(waitUntil([&] { return processEnded(gtkPid); }, 10000));

        for (const char* terminal : {"the first terminal", "a new terminal"}) {
            SCOPED_TRACE(terminal);
            XtermWithProgram xterm(rig);
            const std::string failed = xterm.start();
            ASSERT_EQ(failed, std::string());
            ASSERT_TRUE(xterm.selectFirstLine());
            const qsizetype logBefore = rig.program().log().size();
            const auto loggedSincePress = [&](const QString& fragment) {
                return rig.program().log().mid(logBefore).contains(fragment);
            };
            ASSERT_TRUE(rig.pressTranslationHotkey(true));
            // The line is taken, and its translation left on the clipboard: the notice that
            // shows it follows.
            EXPECT_TRUE(waitUntil(
                [&] {
                    rig.program().readFor(50);
                    return loggedSincePress(QStringLiteral("Selection captured source=primary")) ||
                           loggedSincePress(QStringLiteral("opening composer"));
                },
                30000));
            EXPECT_TRUE(loggedSincePress(QStringLiteral("Selection captured source=primary")))
                << rig.program().log().mid(logBefore).toStdString();
            EXPECT_TRUE(waitUntil([&] { return rig.clipboardText().contains(kSpanish); }, 30000))
                << "clipboard: " << rig.clipboardText().toStdString() << "\n"
                << rig.program().log().mid(logBefore).toStdString();
            EXPECT_EQ(xterm.typed(), QByteArray()) << "text was typed into the terminal";
        }
    }
}

// Over a selectable label (no editable field to read) the copy key must reach the label, not
// the hotkey's own grab: it waits for the hotkey's keys to come up, and a hotkey held on past
// that wait lets the copy key past its grab, while its own repeats and release stay away from
// the label. The label's text is translated and, as a label takes no paste, left on the
// clipboard; the composer does not open for want of a selection.
TEST(TranslationCaptureEndToEndTest, TheSelectedTextOfALabelIsTranslated) {
    struct Case {
        const char* name;
        // How long the hotkey is held; 0: pressed and let go at once.
        int held_ms;
    };
    const Case cases[] = {
        {"pressed and let go", 0},
        {"held past the copy's wait", 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_OR_SKIP(rig);
        ASSERT_TRUE(rig.labelSelectedInFront());

        ASSERT_TRUE(c.held_ms == 0 ? rig.pressTranslationHotkey()
                                   : rig.holdTranslationHotkey(c.held_ms));
        EXPECT_TRUE(rig.pressWasSeen());
        EXPECT_TRUE(rig.clipboardGets([](const QString& text) { return text == kSpanish; }));
        rig.program().readFor(200);
        EXPECT_FALSE(rig.program().log().contains(QStringLiteral("opening composer")))
            << rig.program().log().toStdString();

        bool copyKeyArrived = false;
        bool hotkeyKeyArrived = false;
        const QJsonArray keys = rig.label()
                                    .request(DesktopTool::command("state"))
                                    .value(QStringLiteral("keys"))
                                    .toArray();
        for (const auto& key : keys) {
            const QJsonObject event = key.toObject();
            constexpr int kControlMask = 1 << 2;
            const QString name = event.value(QStringLiteral("key")).toString();
            copyKeyArrived |=
                event.value(QStringLiteral("kind")).toString() == QLatin1String("press") &&
                name == QLatin1String("c") &&
                (event.value(QStringLiteral("state")).toInt() & kControlMask) != 0;
            hotkeyKeyArrived |= name.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0;
        }
        EXPECT_TRUE(copyKeyArrived) << QJsonDocument(keys).toJson().toStdString();
        // Nothing of the hotkey: not its repeats while it was held, not its release.
        EXPECT_FALSE(hotkeyKeyArrived) << QJsonDocument(keys).toJson().toStdString();
    }
}

// A program that holds a pseudo-terminal (an editor with a terminal panel) is no terminal: the
// text selected in it is copied and translated as in any other, rather than the composer
// opening empty.
TEST(TranslationCaptureEndToEndTest, AProgramHoldingAPseudoTerminalIsCopiedFromAsAnyOther) {
    START_OR_SKIP(rig);
    rig.label().request(DesktopTool::command("hold-pty"));
    ASSERT_TRUE(rig.labelSelectedInFront());
    ASSERT_TRUE(rig.pressTranslationHotkey());
    EXPECT_TRUE(rig.pressWasSeen());
    EXPECT_TRUE(rig.clipboardGets([](const QString& text) { return text == kSpanish; }));
    rig.program().readFor(200);
    EXPECT_FALSE(rig.program().log().contains(QStringLiteral("opening composer")))
        << rig.program().log().toStdString();
}

} // namespace
} // namespace pemroy
