// The real program's translation on a private desktop: the translation hotkey pressed with
// xdotool over a GTK window, the text translated by the real engine, and the composer typed
// into as a user would, read through the accessibility bus as a screen reader would.

#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/support/user_defaults.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/private_window_manager.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/window_stack.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <signal.h>

namespace pemroy {
namespace {

using test::DesktopTool;
using test::WindowStack;

bool apertiumInstalled() {
    return ApertiumTranslationEngine().status(QStringLiteral("en"), QStringLiteral("es")) ==
           TranslationPairStatus::installed;
}

// Asks again until the answer is what the test waits for, or the time is up.
QJsonObject askUntil(DesktopTool& tool, const QJsonObject& command,
                     const std::function<bool(const QJsonObject&)>& done, int timeout_ms) {
    const QDeadlineTimer deadline(test::scaled(timeout_ms));
    QJsonObject answer = tool.request(command);
    while (!done(answer) && !deadline.hasExpired()) {
        QThread::msleep(50);
        answer = tool.request(command);
    }
    return answer;
}

// A desktop with a sound server (so no first-run window takes the focus), a GTK window whose
// field has the focus, and the program translating between English and Spanish. Or, for a
// desktop as a new user first has it, a window manager and no microphone: the first-run window
// is open and stays open.
class TranslationDesktop {
public:
    enum class Start { quiet, withFirstRunWindow };

    explicit TranslationDesktop(Start start = Start::quiet)
        : sound_(test::PrivateSoundServer::pipeMicrophone()) {
        if (!desktop_.available()) {
            reason_ = "no private desktop: " + desktop_.reason().toStdString();
            return;
        }
        if (!sound_.running()) {
            reason_ = "no private sound server";
            return;
        }
        if (start == Start::withFirstRunWindow) {
            windowManager_.emplace(desktop_);
            if (!windowManager_->running()) {
                reason_ = "openbox did not start (scripts/bootstrap installs it)";
                return;
            }
        }
        if (!apertiumInstalled()) {
            reason_ = "apertium-eng-spa is not installed";
            return;
        }
        window_ = desktop_.startGtkWindow();
        probe_ = desktop_.startAccessibilityProbe();
        if (!window_ || !probe_) {
            reason_ = "Debian's Python cannot show GTK windows or read the accessibility bus";
            return;
        }
        QProcessEnvironment environment = desktop_.environment();
        environment.insert(test::PrivateDesktop::withQtAccessibility());
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           start == Start::quiet
                               ? QString::fromUtf8(sound_.server())
                               : QStringLiteral("unix:") + desktop_.runtimeFolder() +
                                     QStringLiteral("/no-sound-server"));
        for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"}) {
            environment.insert(QString::fromLatin1(name), QStringLiteral("en_US.UTF-8"));
        }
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
        }
        environment_ = environment;
        program_.emplace(environment);
    }

    // Empty when everything runs.
    const std::string& reason() const { return reason_; }
    const test::PrivateDesktop& desktop() const { return desktop_; }
    // What the program was started with.
    const QProcessEnvironment& programEnvironment() const { return environment_; }
    DesktopTool& window() { return *window_; }
    test::RunningProgram& program() { return *program_; }

    bool pressTranslationHotkey() const {
        return desktop_.run(QStringLiteral("xdotool"),
                            {QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+t")});
    }
    bool key(const QString& keys) const {
        return desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    }
    bool type(const QString& text) const {
        return desktop_.run(
            QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    // Whether the program shows a window (the composer: the tray has no place on this
    // desktop, and the recorder panel stays hidden); none when xdotool could not tell. It ends
    // with 1 both when it finds no window and when it fails, and only then says why.
    std::optional<bool> programWindowVisible() const {
        QProcess search;
        search.setProcessEnvironment(desktop_.environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(program_->processId())});
        if (!search.waitForFinished(test::scaled(10000)) ||
            search.exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        const bool said = !search.readAllStandardError().trimmed().isEmpty();
        if (search.exitCode() == 0 && !said) {
            return true;
        }
        if (search.exitCode() == 1 && !said) {
            return false;
        }
        return std::nullopt;
    }
    bool waitUntilProgramWindow(bool visible, int timeout_ms = 10000) const {
        const QDeadlineTimer deadline(test::scaled(timeout_ms));
        while (programWindowVisible() != visible) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }
    // The composer's texts as a screen reader reads them, by accessible name.
    QJsonObject composerTexts() {
        return probe_
            ->request(
                DesktopTool::command("texts", {{QStringLiteral("pid"), program_->processId()}}))
            .value(QStringLiteral("texts"))
            .toObject();
    }
    // Waits until one of the composer's texts holds the fragment. A line break may reach the
    // bus as a line or paragraph separator.
    bool waitForComposerText(const QString& fragment, int timeout_ms = 30000) {
        const QDeadlineTimer deadline(test::scaled(timeout_ms));
        while (!deadline.hasExpired()) {
            lastTexts_ = composerTexts();
            for (auto text = lastTexts_.begin(); text != lastTexts_.end(); ++text) {
                QString value = text.value().toString();
                value.replace(QChar::LineSeparator, u'\n')
                    .replace(QChar::ParagraphSeparator, u'\n');
                if (value.contains(fragment)) {
                    return true;
                }
            }
            QThread::msleep(100);
        }
        return false;
    }
    // Waits until a name the program shows on screen holds the fragment (shown true) or none
    // does (false).
    bool waitForShownName(const QString& fragment, bool shown = true, int timeout_ms = 15000) {
        const QDeadlineTimer deadline(test::scaled(timeout_ms));
        while (true) {
            lastNames_ = test::namesOnScreen(*probe_, program_->processId());
            const bool found =
                std::any_of(lastNames_.cbegin(), lastNames_.cend(),
                            [&](const QString& name) { return name.contains(fragment); });
            if (found == shown) {
                return true;
            }
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(100);
        }
    }
    std::string lastNames() const { return lastNames_.join(QStringLiteral(" | ")).toStdString(); }
    // What the composer showed at the last look, for a failure's message.
    std::string lastComposerTexts() const {
        return QJsonDocument(lastTexts_).toJson(QJsonDocument::Compact).toStdString();
    }
    QJsonObject windowStateWhen(const std::function<bool(const QJsonObject&)>& done,
                                int timeout_ms = 30000) {
        return askUntil(*window_, DesktopTool::command("state"), done, timeout_ms);
    }

    // The program's windows on screen, those with the title when one is given.
    std::vector<xcb_window_t> programWindows(const QString& title = {}) const {
        QStringList arguments = {QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(program_->processId())};
        if (!title.isEmpty()) {
            arguments << QStringLiteral("--all") << QStringLiteral("--name") << u'^' + title + u'$';
        }
        return desktop_.findWindows(arguments);
    }
    // The class (WM_CLASS) of the window with this title; empty when there is none.
    QString windowClass(const QString& title) const {
        QProcess search;
        search.setProcessEnvironment(desktop_.environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--name"), u'^' + title + u'$'});
        search.waitForFinished(test::scaled(10000));
        const QString window =
            QString::fromUtf8(search.readAllStandardOutput()).section(u'\n', 0, 0);
        QProcess property;
        property.setProcessEnvironment(desktop_.environment());
        property.start(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), window.trimmed(), QStringLiteral("WM_CLASS")});
        property.waitForFinished(test::scaled(10000));
        // WM_CLASS(STRING) = "instance", "Class"
        return QString::fromUtf8(property.readAllStandardOutput()).section(u'"', 3, 3);
    }
    // Gives the keyboard to the GTK window (or another window by its title) as a click on it
    // does, through the window manager.
    bool activate(const QString& title = QStringLiteral("Pemroy GTK test window")) const {
        return desktop_.run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--sync"),
                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             u'^' + title + u'$', QStringLiteral("windowactivate"),
                             QStringLiteral("--sync")});
    }

private:
    test::PrivateDesktop desktop_;
    test::PrivateSoundServer sound_;
    std::optional<test::PrivateWindowManager> windowManager_;
    std::unique_ptr<DesktopTool> window_;
    std::unique_ptr<DesktopTool> probe_;
    QProcessEnvironment environment_;
    std::optional<test::RunningProgram> program_;
    QJsonObject lastTexts_;
    QStringList lastNames_;
    std::string reason_;
};

#define START_OR_SKIP(rig)                                                                         \
    TranslationDesktop rig;                                                                        \
    if (!(rig).reason().empty()) {                                                                 \
        PEMROY_SKIP_UNLESS_CI() << (rig).reason();                                                 \
    }                                                                                              \
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));                                      \
    ASSERT_TRUE((rig).program().waitFor(QStringLiteral("Registered translation hotkey"), 20000))   \
        << (rig).program().log().toStdString()

// The text selected in another application's field, read through the accessibility bus, is
// translated in its place, in either direction of the pair; a word the language recogniser takes
// for English is first tried as English, which the engine refuses, and then translated the
// other way. The log says how the selection
// was taken and how long it is, and a translation that succeeds logs no error.
TEST(TranslationEndToEndTest, HotkeyReplacesTheSelectedTextWithItsTranslation) {
    struct Case {
        const char* name;
        QString text;
        QString translation;
    };
    const Case cases[] = {
        {"English", QStringLiteral("The house is big."), QStringLiteral("La casa es grande.")},
        {"Spanish", QStringLiteral("La casa es grande."), QStringLiteral("The house is big.")},
        {"a Spanish word taken for English", QStringLiteral("Listo"), QStringLiteral("Ready")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_OR_SKIP(rig);
        rig.window().request(DesktopTool::command(
            "set", {{QStringLiteral("text"), c.text},
                    {QStringLiteral("focus"), true},
                    {QStringLiteral("select"), QJsonArray{0, static_cast<int>(c.text.size())}}}));

        ASSERT_TRUE(rig.pressTranslationHotkey());
        const QJsonObject state = rig.windowStateWhen([&](const QJsonObject& answer) {
            return answer.value(QStringLiteral("text")).toString() == c.translation;
        });
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.translation)
            << rig.program().log().toStdString();
        EXPECT_TRUE(state.value(QStringLiteral("active")).toBool());
        // The notice of the completed translation follows the replacement.
        rig.program().readFor(500);
        const QString log = rig.program().log();
        EXPECT_TRUE(log.contains(QStringLiteral("Selection captured source=accessibility "
                                                "characters=%1")
                                     .arg(c.text.size())))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("[error]"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Error: "))) << log.toStdString();
    }
}

// English selected in a view that cannot be edited is not replaced: no paste key goes to it
// (GTK would ask for the clipboard all the same), the Spanish is left on the clipboard.
TEST(TranslationEndToEndTest, ASelectionInAReadOnlyViewIsCopiedNotReplaced) {
    START_OR_SKIP(rig);
    const QString english = QStringLiteral("The house is big.");
    rig.window().request(DesktopTool::command(
        "set", {{QStringLiteral("field"), QStringLiteral("view")},
                {QStringLiteral("text"), english},
                {QStringLiteral("editable"), false},
                {QStringLiteral("focus"), true},
                {QStringLiteral("select"), QJsonArray{0, static_cast<int>(english.size())}}}));

    ASSERT_TRUE(rig.pressTranslationHotkey());
    const QJsonObject clipboard = askUntil(
        rig.window(), DesktopTool::command("clipboard"),
        [](const QJsonObject& answer) {
            return answer.value(QStringLiteral("text")).toString() ==
                   QStringLiteral("La casa es grande.");
        },
        30000);
    EXPECT_EQ(clipboard.value(QStringLiteral("text")).toString(),
              QStringLiteral("La casa es grande."))
        << rig.program().log().toStdString();
    EXPECT_TRUE(rig.program().waitFor(QStringLiteral("read-only element"), 5000))
        << rig.program().log().toStdString();
    EXPECT_FALSE(rig.program().log().contains(QStringLiteral("Paste keyboard event posted")))
        << rig.program().log().toStdString();
    const QJsonObject view = rig.window().request(
        DesktopTool::command("state", {{QStringLiteral("field"), QStringLiteral("view")}}));
    EXPECT_EQ(view.value(QStringLiteral("text")).toString(), english);
}

// Over an empty field the hotkey opens the composer, which takes the keys typed: Escape closes
// it and gives the focus back; Shift+Return starts a new line, Return puts the translation into
// the field, which has the focus again.
TEST(TranslationEndToEndTest, ComposerTakesTheKeysAndGivesTheFocusBack) {
    START_OR_SKIP(rig);
    ASSERT_EQ(rig.programWindowVisible(), false);

    // Escape.
    ASSERT_TRUE(rig.pressTranslationHotkey());
    ASSERT_TRUE(rig.waitUntilProgramWindow(true)) << rig.program().log().toStdString();
    ASSERT_TRUE(rig.type(QStringLiteral("Good morning")));
    EXPECT_TRUE(rig.waitForComposerText(QStringLiteral("Good morning")))
        << "the typed keys reach the composer: " << rig.lastComposerTexts();
    ASSERT_TRUE(rig.key(QStringLiteral("Escape")));
    EXPECT_TRUE(rig.waitUntilProgramWindow(false)) << "Escape closes the composer";
    QJsonObject state = rig.windowStateWhen(
        [](const QJsonObject& answer) { return answer.value(QStringLiteral("active")).toBool(); });
    EXPECT_TRUE(state.value(QStringLiteral("active")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("focused")).toString(), QStringLiteral("field"));
    EXPECT_EQ(state.value(QStringLiteral("text")).toString(), QString());

    // Shift+Return, then Return. The cancelled session's text is still there: start afresh.
    ASSERT_TRUE(rig.pressTranslationHotkey());
    ASSERT_TRUE(rig.waitUntilProgramWindow(true)) << rig.program().log().toStdString();
    ASSERT_TRUE(rig.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(rig.key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(rig.type(QStringLiteral("Hello world.")));
    ASSERT_TRUE(rig.key(QStringLiteral("shift+Return")));
    ASSERT_TRUE(rig.type(QStringLiteral("The house is big.")));
    EXPECT_TRUE(rig.waitForComposerText(QStringLiteral("Hello world.\nThe house is big.")))
        << "Shift+Return starts a new line: " << rig.lastComposerTexts();
    EXPECT_EQ(rig.programWindowVisible(), true) << "Shift+Return does not commit";
    ASSERT_TRUE(rig.waitForComposerText(QStringLiteral("La casa es grande.")))
        << rig.program().log().toStdString();
    ASSERT_TRUE(rig.key(QStringLiteral("Return")));
    state = rig.windowStateWhen([](const QJsonObject& answer) {
        return answer.value(QStringLiteral("text"))
            .toString()
            .contains(QStringLiteral("La casa es grande."));
    });
    const QString text = state.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hola Mundo."))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("La casa es grande."))) << text.toStdString();
    EXPECT_TRUE(rig.waitUntilProgramWindow(false));
    EXPECT_TRUE(state.value(QStringLiteral("active")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("focused")).toString(), QStringLiteral("field"));
    if (HasFailure()) {
        std::printf("%s\n", rig.program().log().toUtf8().constData());
    }
}

// No window holds the quit back: not the composer, which a close only cancels, beside the
// first-run window, which a new user has open, and the settings window. A logout's SIGTERM ends
// the program in order.
TEST(TranslationEndToEndTest, OpenWindowsDoNotHoldTheQuitBack) {
    TranslationDesktop rig(TranslationDesktop::Start::withFirstRunWindow);
    if (!rig.reason().empty()) {
        PEMROY_SKIP_UNLESS_CI() << rig.reason();
    }
    ASSERT_TRUE(rig.program().waitFor(QStringLiteral("Onboarding window shown"), 20000))
        << rig.program().log().toStdString();
    // Starting the program again opens the running one's settings.
    QProcess second;
    second.setProcessEnvironment(rig.programEnvironment());
    second.start(test::RunningProgram::path(), {});
    ASSERT_TRUE(second.waitForFinished(test::scaled(20000)));
    ASSERT_TRUE(rig.program().waitFor(QStringLiteral("Settings window show requested"), 20000))
        << rig.program().log().toStdString();
    rig.window().request(DesktopTool::command(
        "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
    ASSERT_TRUE(rig.activate());
    ASSERT_TRUE(rig.pressTranslationHotkey());
    const QDeadlineTimer composerShown(test::scaled(15000));
    while (rig.programWindows().size() < 3 && !composerShown.hasExpired()) {
        QThread::msleep(50);
    }
    ASSERT_EQ(rig.programWindows().size(), 3u) << rig.program().log().toStdString();
    ASSERT_TRUE(rig.type(QStringLiteral("Good morning")));
    ASSERT_TRUE(rig.waitForComposerText(QStringLiteral("Good morning"))) << rig.lastComposerTexts();

    rig.program().signal(SIGTERM);
    EXPECT_TRUE(rig.program().waitForEnd(10000)) << rig.program().log().toStdString();
    EXPECT_TRUE(rig.program().endedWell()) << rig.program().log().toStdString();
    EXPECT_TRUE(rig.program().log().contains(QStringLiteral("hotkeys released, history closed")))
        << rig.program().log().toStdString();
}

// An application busy when the translation hotkey is pressed does not give its selection in
// time: the composer opens saying so, and which application it was (by its window class, as the
// desktop names a program without a desktop file), rather than empty as if nothing had been
// selected, and the text in the application is left as it was. The notice goes once the user
// types.
TEST(TranslationEndToEndTest, AnApplicationTooBusyToGiveItsSelectionIsNamedInTheComposer) {
    START_OR_SKIP(rig);
    const QString text = QStringLiteral("The house is big.");
    rig.window().request(DesktopTool::command(
        "set", {{QStringLiteral("text"), text},
                {QStringLiteral("focus"), true},
                {QStringLiteral("select"), QJsonArray{0, static_cast<int>(text.size())}}}));
    ASSERT_FALSE(rig.window()
                     .request(DesktopTool::command("busy", {{QStringLiteral("delayMs"), 1500}}))
                     .isEmpty());

    ASSERT_TRUE(rig.pressTranslationHotkey());
    ASSERT_TRUE(rig.waitUntilProgramWindow(true)) << rig.program().log().toStdString();
    const QString notice = test::english("translationComposer.status.selectionNotReadFormat")
                               .replace(QStringLiteral("%@"),
                                        rig.windowClass(QStringLiteral("Pemroy GTK test window")));
    EXPECT_TRUE(rig.waitForShownName(notice))
        << "the composer says why it is empty: " << rig.lastNames() << "\n"
        << rig.program().log().toStdString();
    const QJsonObject state =
        rig.windowStateWhen([](const QJsonObject& answer) { return !answer.isEmpty(); });
    EXPECT_EQ(state.value(QStringLiteral("text")).toString(), text);

    ASSERT_TRUE(rig.type(QStringLiteral("Good morning")));
    EXPECT_TRUE(rig.waitForComposerText(QStringLiteral("Good morning"))) << rig.lastComposerTexts();
    EXPECT_TRUE(rig.waitForShownName(notice, false)) << rig.lastNames();
}

// A new user's first-run window is open when the translation hotkey opens the composer over
// another application: the composer comes in front of it, with the keyboard. A press while the
// composer is open but covered (the user went back to the first-run window, or to the other
// application) brings it in front again.
TEST(TranslationEndToEndTest, TheComposerComesInFrontOfTheFirstRunWindow) {
    TranslationDesktop rig(TranslationDesktop::Start::withFirstRunWindow);
    if (!rig.reason().empty()) {
        PEMROY_SKIP_UNLESS_CI() << rig.reason();
    }
    test::RunningProgram& program = rig.program();
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered translation hotkey"), 20000))
        << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(QStringLiteral("Onboarding window shown"), 20000))
        << program.log().toStdString();
    const QString firstRunTitle = test::english("onboarding.window.title");
    const WindowStack stack(rig.desktop().display());
    const auto firstRunWindow = [&] {
        const std::vector<xcb_window_t> windows = rig.programWindows(firstRunTitle);
        return windows.empty() ? xcb_window_t(0) : windows.front();
    };
    // The program's window on screen that is not the first-run window.
    const auto composer = [&] {
        const xcb_window_t firstRun = firstRunWindow();
        for (const xcb_window_t window : rig.programWindows()) {
            if (window != firstRun) {
                return window;
            }
        }
        return xcb_window_t(0);
    };
    const auto position = [&](xcb_window_t window) {
        const std::vector<xcb_window_t> order = stack.bottomToTop();
        return std::find(order.cbegin(), order.cend(), window) - order.cbegin();
    };
    const auto inFront = [&] {
        const xcb_window_t shown = composer();
        return shown != 0 && position(shown) > position(firstRunWindow()) &&
               stack.active() == shown;
    };
    const auto waitInFront = [&] {
        const QDeadlineTimer deadline(test::scaled(15000));
        while (!inFront() && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        return inFront();
    };
    const auto seen = [&] {
        return QStringLiteral("composer %1, first-run window %2, active %3, stacking from the "
                              "bottom at %4 and %5")
            .arg(composer())
            .arg(firstRunWindow())
            .arg(stack.active())
            .arg(position(composer()))
            .arg(position(firstRunWindow()))
            .toStdString();
    };
    ASSERT_NE(firstRunWindow(), xcb_window_t(0));

    rig.window().request(DesktopTool::command(
        "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
    ASSERT_TRUE(rig.activate());
    ASSERT_TRUE(rig.pressTranslationHotkey());
    EXPECT_TRUE(waitInFront()) << "the composer opens in front: " << seen();

    ASSERT_TRUE(rig.activate(firstRunTitle));
    ASSERT_FALSE(inFront()) << seen();
    ASSERT_TRUE(rig.pressTranslationHotkey());
    EXPECT_TRUE(waitInFront()) << "back from the first-run window: " << seen();

    ASSERT_TRUE(rig.activate());
    ASSERT_FALSE(inFront()) << seen();
    ASSERT_TRUE(rig.pressTranslationHotkey());
    EXPECT_TRUE(waitInFront()) << "back from the other application: " << seen();
    if (HasFailure()) {
        std::printf("%s\n", program.log().toUtf8().constData());
    }
}

} // namespace
} // namespace pemroy
