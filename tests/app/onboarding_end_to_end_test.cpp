// The real program's first-run window on a private desktop, read and pressed through the
// accessibility bus as a screen reader would: started without a sound server, then with one,
// with the desktop's accessibility off, with everything granted, and restarted from a folder
// whose name a shell would run.

#include "core/localization/display_language.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"
#include "support/texts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::DesktopTool;
using test::english;
using test::englishProgramEnvironment;
using test::namesOnScreen;
using test::waitForName;

bool press(DesktopTool& probe, qint64 processId, const QString& name) {
    return probe.request(DesktopTool::command("press", {{u"pid"_s, processId}, {u"name"_s, name}}))
        .value(u"pressed"_s)
        .toBool();
}

// The accessibility probe of `desktop`; null where the desktop did not start.
std::unique_ptr<DesktopTool> probeOf(const test::PrivateDesktop& desktop) {
    return desktop.available() ? desktop.startAccessibilityProbe() : nullptr;
}

// The program's environment on `desktop`, in English, its microphone the one `sound` serves.
QProcessEnvironment programEnvironment(const test::PrivateDesktop& desktop,
                                       const test::PrivateSoundServer& sound) {
    QProcessEnvironment environment = englishProgramEnvironment(desktop);
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    return environment;
}

#define SKIP_WITHOUT(desktop, probe)                                                               \
    if (!(desktop).available()) {                                                                  \
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << (desktop).reason().toStdString();     \
    }                                                                                              \
    if (!test::PrivateSoundServer::installed()) {                                                  \
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio is not installed";                                  \
    }                                                                                              \
    if (!(probe)) {                                                                                \
        PEMROY_SKIP_UNLESS_CI() << "Debian's Python cannot read the accessibility bus here";       \
    }

TEST(OnboardingEndToEndTest, WithoutASoundServerItOpensAtTheMicrophoneAndAllowGrantsItLater) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));

    // The program is told where the sound server will be before there is one.
    const QTemporaryDir soundFolder;
    QProcessEnvironment environment = englishProgramEnvironment(desktop);
    environment.insert(u"PULSE_SERVER"_s,
                       QString::fromUtf8(test::PrivateSoundServer::serverIn(soundFolder.path())));
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Onboarding window shown at step 0"_s, 20000))
        << program.log().toStdString();
    const qint64 pid = program.processId();
    ASSERT_TRUE(waitForName(*probe, pid, english("onboarding.microphone.title")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString();
    const QStringList shown = namesOnScreen(*probe, pid);
    EXPECT_TRUE(shown.contains(english("onboarding.window.title")));
    EXPECT_TRUE(shown.contains(english("onboarding.microphone.allowButton")));
    EXPECT_FALSE(shown.contains(english("onboarding.microphone.granted")));

    // Allow, with no sound server, asks for one and says what is missing.
    ASSERT_TRUE(press(*probe, pid, english("onboarding.microphone.allowButton")));
    EXPECT_TRUE(waitForName(*probe, pid, english("onboarding.error.microphonePermissionRequired")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString() << program.log().toStdString();
    EXPECT_FALSE(namesOnScreen(*probe, pid).contains(english("onboarding.microphone.granted")));

    // The sound server comes, stopped until Allow has been pressed: the window's own check of
    // the microphone, every second and a half, cannot grant it first and take the button away.
    const QTemporaryDir serverFolder;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone(),
                                         serverFolder.path());
    ASSERT_TRUE(sound.running()) << sound.log();
    ASSERT_EQ(::kill(pid_t(sound.processId()), SIGSTOP), 0);
    const auto resume = qScopeGuard([&sound] { ::kill(pid_t(sound.processId()), SIGCONT); });
    ASSERT_TRUE(QFile::link(QDir(serverFolder.path()).filePath(u"native"_s),
                            QDir(soundFolder.path()).filePath(u"native"_s)));
    ASSERT_TRUE(press(*probe, pid, english("onboarding.microphone.allowButton")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString();
    EXPECT_FALSE(namesOnScreen(*probe, pid).contains(english("onboarding.microphone.granted")));
    ASSERT_EQ(::kill(pid_t(sound.processId()), SIGCONT), 0);
    EXPECT_TRUE(waitForName(*probe, pid, english("onboarding.microphone.granted")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString() << program.log().toStdString();
}

// The desktop's switch for assistive technologies is the Accessibility permission: off, the
// window opens at its step; the step's button switches it on for the whole desktop, and the
// window goes on to the next step by itself.
TEST(OnboardingEndToEndTest, WithTheDesktopAccessibilityOffItsButtonSwitchesItOn) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop({}, test::PrivateDesktop::AssistiveTechnologies::off);
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    QProcessEnvironment environment = programEnvironment(desktop, sound);
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Onboarding window shown at step 1"_s, 20000))
        << program.log().toStdString();
    const qint64 pid = program.processId();
    const QString allow = english("onboarding.accessibility.allowButton");
    ASSERT_TRUE(waitForName(*probe, pid, allow))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString();
    EXPECT_TRUE(namesOnScreen(*probe, pid).contains(english("onboarding.accessibility.title")));
    EXPECT_EQ(desktop.assistiveTechnologies(), std::optional(false));

    ASSERT_TRUE(press(*probe, pid, allow));
    const QDeadlineTimer deadline(test::scaled(20000));
    while (desktop.assistiveTechnologies() != std::optional(true) && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_EQ(desktop.assistiveTechnologies(), std::optional(true)) << program.log().toStdString();
    EXPECT_TRUE(waitForName(*probe, pid, english("onboarding.speechModel.title")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString() << program.log().toStdString();
}

// After the first run the desktop's switch can be turned off elsewhere: the settings window
// says so, and its "Turn on" switches it on for the whole desktop again, as the first-run
// window's does.
TEST(OnboardingEndToEndTest, TheSettingsWindowShowsAccessibilityTurnedOffLaterAndTurnsItOn) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    QProcessEnvironment environment = programEnvironment(desktop, sound);
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();
    const qint64 pid = program.processId();
    ASSERT_TRUE(desktop.setAssistiveTechnologies(false));

    // Starting the program again opens the running one's settings.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(test::RunningProgram::path(), {});
    ASSERT_TRUE(second.waitForFinished(test::scaled(20000)));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    const QString off = u"✖ "_s + english("settings.general.accessibility.off");
    ASSERT_TRUE(waitForName(*probe, pid, off))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString() << program.log().toStdString();

    ASSERT_TRUE(press(*probe, pid, english("onboarding.accessibility.allowButton")));
    const QDeadlineTimer deadline(test::scaled(20000));
    while (desktop.assistiveTechnologies() != std::optional(true) && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_EQ(desktop.assistiveTechnologies(), std::optional(true)) << program.log().toStdString();
    EXPECT_TRUE(waitForName(*probe, pid, u"✔ "_s + english("settings.general.accessibility.on")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString() << program.log().toStdString();
}

// The times the program's threads have given up the processor so far: each wake-up from a
// wait ends with one.
qint64 contextSwitches(qint64 pid) {
    qint64 switches = 0;
    for (const QString& task :
         QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(u"/proc/%1/task/%2/status"_s.arg(pid).arg(task));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                switches += line.split(':').value(1).trimmed().toLongLong();
            }
        }
    }
    return switches;
}

// The first-run window waits at the Accessibility step for the user, for as long as they like,
// at every start while the desktop's accessibility is off: the program sleeps meanwhile. No
// animation turns and no timer asks again (the switch is followed by the launcher's signals).
TEST(OnboardingEndToEndTest, WaitingAtTheAccessibilityStepTheProgramSleeps) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop({}, test::PrivateDesktop::AssistiveTechnologies::off);
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    QProcessEnvironment environment = programEnvironment(desktop, sound);
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Onboarding window shown at step 1"_s, 20000))
        << program.log().toStdString();
    const qint64 pid = program.processId();
    ASSERT_TRUE(waitForName(*probe, pid, english("onboarding.accessibility.allowButton")))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString();
    // Five seconds of waiting for the user: a spinner or a poll would wake it many times in
    // each. The start's own work (the recogniser loading, the tray icon, the window drawn) may
    // still wake it in the first ones, longer on a loaded machine, where a thread that waits
    // for the processor does not count as awake: so one quiet stretch is enough, and a
    // program that polls never has one.
    const QDeadlineTimer settled(test::scaled(60000));
    qint64 woken = 0;
    do {
        const qint64 start = contextSwitches(pid);
        QThread::sleep(5);
        woken = contextSwitches(pid) - start;
    } while (woken > 5 && !settled.hasExpired());
    EXPECT_LE(woken, 5) << program.log().toStdString();
}

// The launch does not wait for the accessibility bus launcher: one that does not answer
// (stopped) delays neither the hotkeys nor anything else; its silence is logged after the two
// seconds the question is given, not after the 25 s D-Bus would wait for each, and the first-run
// window then opens at the Accessibility step. The program runs as in a user's session, where
// nothing tells Qt's own accessibility bridge to skip its questions to the launcher.
TEST(OnboardingEndToEndTest, AStoppedLauncherDoesNotHoldUpTheHotkeys) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();
    ASSERT_EQ(desktop.assistiveTechnologies(), std::optional(true)) << "the launcher started";
    const QString connection = u"launcher-owner"_s;
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    const uint launcher = QDBusConnection::connectToBus(desktop.busAddress(), connection)
                              .interface()
                              ->servicePid(u"org.a11y.Bus"_s)
                              .value();
    ASSERT_GT(launcher, 0u);
    ASSERT_EQ(::kill(pid_t(launcher), SIGSTOP), 0);
    const auto resume = qScopeGuard([launcher] { ::kill(pid_t(launcher), SIGCONT); });

    QProcessEnvironment environment = englishProgramEnvironment(desktop);
    environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    test::RunningProgram program(environment);
    const QString silence = u"accessibility support could not be read"_s;
    ASSERT_TRUE(program.waitFor(silence, 10000)) << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();
    const QString log = program.log();
    EXPECT_LT(log.indexOf(u"Registered dictation hotkey"_s), log.indexOf(silence))
        << log.toStdString();
    EXPECT_TRUE(program.waitFor(u"Onboarding window shown at step 1"_s, 20000))
        << program.log().toStdString();
}

// The process that owns a name on the private desktop's session bus; 0 when none does.
uint ownerOf(const test::PrivateDesktop& desktop, const QString& name) {
    const QString connection = u"name-owner"_s;
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    return QDBusConnection::connectToBus(desktop.busAddress(), connection)
        .interface()
        ->servicePid(name)
        .value();
}

// "Turn on accessibility" asks the bus launcher, which may hang (stopped here): the program waits
// for its answers without holding its main thread, so a hotkey held meanwhile is held as long as
// the user holds it (two seconds, past the push-to-talk threshold), not cut to nothing when
// the press and the release come out of the queue together.
TEST(OnboardingEndToEndTest, AHotkeyHeldWhileTheLauncherHangsOnTurnOnIsHeld) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop({}, test::PrivateDesktop::AssistiveTechnologies::off);
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    QProcessEnvironment environment = programEnvironment(desktop, sound);
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Onboarding window shown at step 1"_s, 20000))
        << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();
    const qint64 pid = program.processId();
    const QString allow = english("onboarding.accessibility.allowButton");
    ASSERT_TRUE(waitForName(*probe, pid, allow))
        << namesOnScreen(*probe, pid).join(u" | "_s).toStdString();
    const uint launcher = ownerOf(desktop, u"org.a11y.Bus"_s);
    ASSERT_GT(launcher, 0u);
    ASSERT_EQ(::kill(pid_t(launcher), SIGSTOP), 0);
    const auto resume = qScopeGuard([launcher] { ::kill(pid_t(launcher), SIGCONT); });

    ASSERT_TRUE(press(*probe, pid, allow));
    // The button's click comes a moment after the press, as a mouse's would.
    program.readFor(500);
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"keydown"_s, u"ctrl+alt+space"_s}));
    program.readFor(2000);
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"keyup"_s, u"ctrl+alt+space"_s}));
    const std::optional<QString> held = program.waitFor(
        QRegularExpression(u"Dictation hotkey released \\(held (\\d+)ms\\)"_s), 20000);
    ASSERT_TRUE(held.has_value()) << program.log().toStdString();
    // Half the hold: the press and the release each wait their turn on a busy machine.
    EXPECT_GE(held->toInt(), 1000) << program.log().toStdString();
}

TEST(OnboardingEndToEndTest, WithEverythingGrantedNoWindowOpens) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    QProcessEnvironment environment = programEnvironment(desktop, sound);
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();
    program.readFor(1500);
    EXPECT_FALSE(program.log().contains(u"Onboarding window shown"_s))
        << program.log().toStdString();
    EXPECT_FALSE(
        namesOnScreen(*probe, program.processId()).contains(english("onboarding.window.title")));
}

// The processes running the program file, by id.
QList<qint64> processesOf(const QString& programPath) {
    QList<qint64> found;
    const QString wanted = QFileInfo(programPath).canonicalFilePath();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (isNumber && QFileInfo(u"/proc/%1/exe"_s.arg(entry)).symLinkTarget() == wanted) {
            found.append(pid);
        }
    }
    return found;
}

// The program run from a copy of its own in `folder`, so that its instances are told from any
// other; its log goes to a file, which an instance it starts in its place inherits and goes on
// writing to. Whichever instance runs at the end is ended with the object.
class ProgramCopy {
public:
    ProgramCopy(const QString& folder, const QString& logFolder)
        : path_(QDir(folder).filePath(u"pemroy"_s)),
          logPath_(QDir(logFolder).filePath(u"program.log"_s)) {}
    ~ProgramCopy() {
        for (const qint64 pid : processesOf(path_)) {
            ::kill(pid_t(pid), SIGTERM);
        }
        const QDeadlineTimer ending(test::scaled(10000));
        while (!processesOf(path_).isEmpty() && !ending.hasExpired()) {
            QThread::msleep(50);
        }
        for (const qint64 pid : processesOf(path_)) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    bool start(const QProcessEnvironment& environment, const QString& workingDirectory) {
        // The executable loads the program's module from its own folder.
        const QString module = test::RunningProgram::modulePath();
        if (!QFile::copy(test::RunningProgram::path(), path_) ||
            !QFile::copy(module, QFileInfo(path_).dir().filePath(QFileInfo(module).fileName())) ||
            !QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
        first_.setProcessEnvironment(environment);
        first_.setWorkingDirectory(workingDirectory);
        first_.setProcessChannelMode(QProcess::MergedChannels);
        first_.setStandardOutputFile(logPath_);
        first_.start(path_, {});
        return first_.waitForStarted(test::scaled(5000));
    }
    const QString& path() const { return path_; }
    // The instance started first.
    QProcess& first() { return first_; }
    QString log() const {
        QFile file(logPath_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Whether the log says `fragment` `count` times within the limit.
    bool waitForLog(const QString& fragment, int count, int limitMs = 20000) const {
        const QDeadlineTimer deadline(test::scaled(limitMs));
        while (!deadline.hasExpired() && log().count(fragment) < count) {
            QThread::msleep(50);
        }
        return log().count(fragment) >= count;
    }

private:
    const QString path_;
    const QString logPath_;
    QProcess first_;
};

// The environment a process was started with, one NUL-ended entry after another.
QByteArray environmentOf(qint64 pid) {
    QFile environ(u"/proc/%1/environ"_s.arg(pid));
    return environ.open(QIODevice::ReadOnly) ? environ.readAll() : QByteArray();
}

// A restart, the new instance replacing the first one, also from a folder whose name a shell
// would run; the program runs as in a user's session, where nothing tells Qt's accessibility
// bridge how to start.
TEST(OnboardingEndToEndTest, RestartLeavesOneNewInstanceAlsoFromAFolderNameAShellWouldRun) {
    const test::ScopedPlatform texts;
    // Without the X server's test extension the process is not trusted for Accessibility, so
    // the window opens at that step, where the restart button is.
    const test::PrivateDesktop desktop({u"-extension"_s, u"XTEST"_s});
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    const QTemporaryDir work;
    const QString folder = QDir(work.path()).filePath(u"x\"$(touch p)\""_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment environment = englishProgramEnvironment(desktop);
    // As in a user's session, where nothing tells Qt's accessibility bridge how to start.
    environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    ProgramCopy program(folder, work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    QProcess& first = program.first();
    const qint64 firstPid = first.processId();
    const QString programPath = program.path();
    const auto log = [&program] { return program.log(); };
    const auto waitForLog = [&program](const QString& fragment, int count) {
        return program.waitForLog(fragment, count);
    };
    const QString shownAtAccessibility = u"Onboarding window shown at step 1"_s;
    ASSERT_TRUE(waitForLog(shownAtAccessibility, 1)) << log().toStdString();
    const QString restart = english("onboarding.accessibility.relaunchButton");
    ASSERT_TRUE(waitForName(*probe, firstPid, restart))
        << namesOnScreen(*probe, firstPid).join(u" | "_s).toStdString();

    ASSERT_TRUE(press(*probe, firstPid, restart));
    // Collected here, so the waiting shell finds the old process gone.
    EXPECT_TRUE(first.waitForFinished(test::scaled(10000))) << log().toStdString();

    qint64 secondPid = 0;
    const QDeadlineTimer deadline(test::scaled(20000));
    while (secondPid == 0 && !deadline.hasExpired()) {
        const QList<qint64> running = processesOf(programPath);
        if (!running.isEmpty()) {
            secondPid = running.first();
        }
        QThread::msleep(50);
    }
    ASSERT_NE(secondPid, 0) << log().toStdString();
    EXPECT_NE(secondPid, firstPid);
    EXPECT_TRUE(waitForLog(shownAtAccessibility, 2)) << log().toStdString();
    EXPECT_EQ(processesOf(programPath), QList<qint64>{secondPid});
    EXPECT_FALSE(log().contains(u"already running"_s)) << log().toStdString();
    // The folder's name reached the shell as a name, never as a command.
    EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath(u"p"_s)));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(u"p"_s)));
    // What the program told Qt for itself is not passed on to the programs it starts.
    EXPECT_FALSE(environmentOf(secondPid).contains("QT_LINUX_ACCESSIBILITY_ALWAYS_ON="));
}

// The session restarts the accessibility bus launcher: a new bus, at a new address, which only
// a new process of the program reads. Whether it did.
bool restartTheLauncher(const test::PrivateDesktop& desktop) {
    const uint launcher = ownerOf(desktop, u"org.a11y.Bus"_s);
    const QString before = desktop.accessibilityBusAddress();
    if (launcher == 0 || ::kill(pid_t(launcher), SIGTERM) != 0) {
        return false;
    }
    const QDeadlineTimer gone(test::scaled(10000));
    while (ownerOf(desktop, u"org.a11y.Bus"_s) == launcher && !gone.hasExpired()) {
        QThread::msleep(50);
    }
    // Started again on demand, as a session's service manager does.
    const QString after = desktop.accessibilityBusAddress();
    return !after.isEmpty() && after != before;
}

// A session's restart of the accessibility bus launcher starts a new bus, which the programs
// started since are on and which only a new process of this program can read: the program
// starts itself again (no dictation is under way), and the new one reads the new bus. A
// dictation into a window started after the restart is written over the new bus, set apart by
// a space from the sentence the field ends with, which only a read of the field can tell.
TEST(OnboardingEndToEndTest, TheProgramStartsAgainOnTheNewBusWhenTheSessionRestartsTheLauncher) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    // A program file of its own, so that its instances are told from any other.
    const QTemporaryDir work;
    const QByteArray pcm =
        test::synthesizeSpeechSamples(work.path(), {u"open the window and write a letter"_s}, 0.6);
    ASSERT_FALSE(pcm.isEmpty()) << "no speech synthesiser (espeak-ng)";
    QProcessEnvironment environment = programEnvironment(desktop, sound);
    ProgramCopy program(work.path(), work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    QProcess& first = program.first();
    const qint64 firstPid = first.processId();
    const auto log = [&program] { return program.log(); };
    const auto waitForLog = [&program](const QString& fragment, int count, int limitMs = 20000) {
        return program.waitForLog(fragment, count, limitMs);
    };
    const QString registered = u"Registered dictation hotkey"_s;
    ASSERT_TRUE(waitForLog(registered, 1)) << log().toStdString();

    ASSERT_TRUE(restartTheLauncher(desktop));
    EXPECT_TRUE(first.waitForFinished(test::scaled(20000))) << log().toStdString();
    EXPECT_TRUE(waitForLog(registered, 2)) << log().toStdString();
    const QList<qint64> running = processesOf(program.path());
    ASSERT_EQ(running.size(), 1) << log().toStdString();
    EXPECT_NE(running.first(), firstPid);

    // A program started since, on the new bus, with the caret after a full stop.
    const auto window = desktop.start(u"window"_s, test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(u"active"_s).toBool())
        << window->errorOutput().toStdString();
    const QString sentence = u"Well."_s;
    window->request(DesktopTool::command(
        "set", {{u"text"_s, sentence}, {u"caret"_s, sentence.size()}, {u"focus"_s, true}}));
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"keydown"_s, u"ctrl+alt+space"_s}));
    const bool recording = waitForLog(u"Recording with input"_s, 1, 10000);
    if (recording) {
        EXPECT_TRUE(sound.say(pcm));
        // The key is held through the speech and past the push-to-talk threshold.
        QThread::msleep(pcm.size() / 32 + 1200);
    }
    desktop.run(u"xdotool"_s, {u"keyup"_s, u"ctrl+alt+space"_s});
    ASSERT_TRUE(recording) << log().toStdString();
    ASSERT_TRUE(waitForLog(u"Pipeline completed"_s, 1, 40000)) << log().toStdString();

    const QString fieldText =
        window->request(DesktopTool::command("state")).value(u"text"_s).toString();
    ASSERT_GT(fieldText.size(), sentence.size() + 1) << fieldText.toStdString();
    EXPECT_EQ(fieldText.left(sentence.size() + 1), sentence + u' ') << fieldText.toStdString();
    EXPECT_TRUE(fieldText.at(sentence.size() + 1).isLetterOrNumber()) << fieldText.toStdString();
    EXPECT_TRUE(log().contains(u"Paste completed path=accessibility"_s)) << log().toStdString();
}

// The instance that runs the copy's program now, once the first one has ended and another
// runs in its place; 0 when none did in time.
qint64 nextInstance(ProgramCopy& program) {
    if (!program.first().waitForFinished(test::scaled(20000))) {
        return 0;
    }
    const QDeadlineTimer deadline(test::scaled(20000));
    while (!deadline.hasExpired()) {
        const QList<qint64> running = processesOf(program.path());
        if (running.size() == 1) {
            return running.first();
        }
        QThread::msleep(50);
    }
    return 0;
}

// A dictation into a field that refuses it fails, and its text is left on the clipboard for
// the user to paste. The program then restarts (the session restarted the accessibility bus
// launcher): the text is still there, held by the new instance, for the window the user pastes
// it into, as it was before.
TEST(OnboardingEndToEndTest, ARestartKeepsTheTextLeftOnTheClipboardAfterAFailure) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();
    const std::unique_ptr<DesktopTool> window = desktop.startGtkWindow();
    ASSERT_TRUE(window) << "Debian's Python cannot show GTK windows here";

    const QTemporaryDir work;
    const QByteArray pcm =
        test::synthesizeSpeechSamples(work.path(), {u"open the window and write a letter"_s}, 0.6);
    ASSERT_FALSE(pcm.isEmpty()) << "no speech synthesiser (espeak-ng)";
    QProcessEnvironment environment = programEnvironment(desktop, sound);
    ProgramCopy program(work.path(), work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    const auto log = [&program] { return program.log().toStdString(); };
    const QString registered = u"Registered dictation hotkey"_s;
    ASSERT_TRUE(program.waitForLog(registered, 1)) << log();

    window->request(DesktopTool::command(
        "set", {{u"text"_s, QString()}, {u"focus"_s, true}, {u"refuse"_s, true}}));
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"keydown"_s, u"ctrl+alt+space"_s}));
    const bool recording = program.waitForLog(u"Recording with input"_s, 1, 10000);
    if (recording) {
        EXPECT_TRUE(sound.say(pcm));
        // The key is held through the speech and past the push-to-talk threshold.
        QThread::msleep(pcm.size() / 32 + 1200);
    }
    desktop.run(u"xdotool"_s, {u"keyup"_s, u"ctrl+alt+space"_s});
    ASSERT_TRUE(recording) << log();
    ASSERT_TRUE(program.waitForLog(u"Text left on the clipboard for the user onTheClipboard=true"_s,
                                   1, 60000))
        << log();
    const auto clipboard = [&window] {
        return window->request(DesktopTool::command("clipboard")).value(u"text"_s).toString();
    };
    const QString left = clipboard();
    ASSERT_FALSE(left.trimmed().isEmpty()) << log();

    ASSERT_TRUE(restartTheLauncher(desktop));
    ASSERT_NE(nextInstance(program), 0) << log();
    ASSERT_TRUE(program.waitForLog(registered, 2)) << log();
    // The user goes back to the window (the failure's alert had the keyboard) to paste.
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"search"_s, u"--name"_s, u"^Pemroy GTK test window$"_s,
                                           u"windowfocus"_s, u"--sync"_s}));
    EXPECT_EQ(clipboard(), left) << log();
}

// The program restarts (the session restarted the accessibility bus launcher) while a new user
// has its windows open: the first-run window, gone on to its next step once accessibility was
// turned on, the settings window, and the translation composer with what they typed. The new
// instance shows them again, the composer with its text.
TEST(OnboardingEndToEndTest, ARestartBringsBackTheOpenWindowsAndTheComposersText) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop({}, test::PrivateDesktop::AssistiveTechnologies::off);
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();
    const std::unique_ptr<DesktopTool> window = desktop.startGtkWindow();
    ASSERT_TRUE(window) << "Debian's Python cannot show GTK windows here";

    const QTemporaryDir work;
    QProcessEnvironment environment = programEnvironment(desktop, sound);
    ProgramCopy program(work.path(), work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    const qint64 firstPid = program.first().processId();
    const auto log = [&program] { return program.log().toStdString(); };
    const QString firstRunShown = u"Onboarding window shown"_s;
    ASSERT_TRUE(program.waitForLog(firstRunShown, 1)) << log();
    ASSERT_TRUE(program.waitForLog(u"Registered translation hotkey"_s, 1)) << log();
    const QString allow = english("onboarding.accessibility.allowButton");
    ASSERT_TRUE(waitForName(*probe, firstPid, allow))
        << namesOnScreen(*probe, firstPid).join(u" | "_s).toStdString();
    ASSERT_TRUE(press(*probe, firstPid, allow));
    ASSERT_TRUE(waitForName(*probe, firstPid, english("onboarding.speechModel.title"))) << log();

    // Starting the program again opens the running one's settings.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program.path(), {});
    ASSERT_TRUE(second.waitForFinished(test::scaled(20000)));
    const QString settingsShown = u"Settings window show requested"_s;
    ASSERT_TRUE(program.waitForLog(settingsShown, 1)) << log();

    window->request(DesktopTool::command("set", {{u"text"_s, QString()}, {u"focus"_s, true}}));
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"key"_s, u"ctrl+alt+shift+t"_s}));
    const QString typed = u"Good morning"_s;
    const auto composerHolds = [&typed](DesktopTool& probe, qint64 pid) {
        const QDeadlineTimer deadline(test::scaled(20000));
        while (!deadline.hasExpired()) {
            const QJsonObject shown =
                probe.request(DesktopTool::command("texts", {{u"pid"_s, pid}}))
                    .value(u"texts"_s)
                    .toObject();
            for (const QJsonValue& text : shown) {
                if (text.toString().contains(typed)) {
                    return true;
                }
            }
            QThread::msleep(100);
        }
        return false;
    };
    ASSERT_TRUE(
        waitForName(*probe, firstPid, english("translationComposer.source.accessibilityLabel")))
        << log();
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, typed}));
    ASSERT_TRUE(composerHolds(*probe, firstPid)) << log();

    ASSERT_TRUE(restartTheLauncher(desktop));
    const qint64 next = nextInstance(program);
    ASSERT_NE(next, 0) << log();
    EXPECT_TRUE(program.waitForLog(firstRunShown, 2)) << log();
    EXPECT_TRUE(program.waitForLog(settingsShown, 2)) << log();
    // Read on the new bus, where the new instance is.
    const std::unique_ptr<DesktopTool> newProbe = desktop.startAccessibilityProbe();
    ASSERT_TRUE(newProbe);
    EXPECT_TRUE(composerHolds(*newProbe, next)) << log();
}

// The session restarts the accessibility bus launcher while a dictation is under way: the
// program finishes it before it starts again, though the field, whose program stays on the bus
// that went away, can no longer be read. The text goes in set apart by a space from the
// sentence the field ended with as the recording began.
TEST(OnboardingEndToEndTest, ADictationUnderWayAsTheLauncherRestartsKeepsItsJoiningSpace) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    const QTemporaryDir work;
    const QByteArray pcm =
        test::synthesizeSpeechSamples(work.path(), {u"open the window and write a letter"_s}, 0.6);
    ASSERT_FALSE(pcm.isEmpty()) << "no speech synthesiser (espeak-ng)";
    const auto window = desktop.start(u"window"_s, test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(u"active"_s).toBool())
        << window->errorOutput().toStdString();
    QProcessEnvironment environment = programEnvironment(desktop, sound);
    ProgramCopy program(work.path(), work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    const auto log = [&program] { return program.log().toStdString(); };
    const QString registered = u"Registered dictation hotkey"_s;
    ASSERT_TRUE(program.waitForLog(registered, 1)) << log();

    const QString sentence = u"Well."_s;
    window->request(DesktopTool::command(
        "set", {{u"text"_s, sentence}, {u"caret"_s, sentence.size()}, {u"focus"_s, true}}));
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"keydown"_s, u"ctrl+alt+space"_s}));
    const bool recording = program.waitForLog(u"Recording with input"_s, 1, 10000);
    if (recording) {
        EXPECT_TRUE(restartTheLauncher(desktop));
        EXPECT_TRUE(sound.say(pcm));
        // The key is held through the speech and past the push-to-talk threshold.
        QThread::msleep(pcm.size() / 32 + 1200);
    }
    desktop.run(u"xdotool"_s, {u"keyup"_s, u"ctrl+alt+space"_s});
    ASSERT_TRUE(recording) << log();
    ASSERT_TRUE(program.waitForLog(u"Pipeline completed"_s, 1, 40000)) << log();

    const QString fieldText =
        window->request(DesktopTool::command("state")).value(u"text"_s).toString();
    ASSERT_GT(fieldText.size(), sentence.size() + 1) << fieldText.toStdString();
    EXPECT_EQ(fieldText.left(sentence.size() + 1), sentence + u' ') << fieldText.toStdString();
    EXPECT_TRUE(fieldText.at(sentence.size() + 1).isLetterOrNumber()) << fieldText.toStdString();
    EXPECT_NE(nextInstance(program), 0) << log();
}

// A logout's SIGTERM (or a `kill`) comes while the program restarts itself (the first-run
// window's restart button), a moment after the old instance started the new one: the program
// ends, rather than carrying on in the new process, and leaves nothing of its own in the runtime
// folder (the lock, the socket, what the restart hands over).
TEST(OnboardingEndToEndTest, ASigtermDuringARestartEndsTheProgram) {
    const test::ScopedPlatform texts;
    // Without the X server's test extension the process is not trusted for Accessibility, so
    // the window opens at that step, where the restart button is.
    const test::PrivateDesktop desktop({u"-extension"_s, u"XTEST"_s});
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();
    const QString requested = u"Relaunch requested"_s;
    const QString restart = english("onboarding.accessibility.relaunchButton");
    for (const int after_ms : {0, 30}) {
        SCOPED_TRACE(after_ms);
        const QTemporaryDir work;
        ProgramCopy program(work.path(), work.path());
        ASSERT_TRUE(program.start(programEnvironment(desktop, sound), work.path()));
        const auto log = [&program] { return program.log().toStdString(); };
        const qint64 oldPid = program.first().processId();
        ASSERT_TRUE(program.waitForLog(u"Onboarding window shown at step 1"_s, 1)) << log();
        ASSERT_TRUE(waitForName(*probe, oldPid, restart))
            << namesOnScreen(*probe, oldPid).join(u" | "_s).toStdString();

        // Pressed without waiting for the answer, which may come after the restart.
        probe->send(DesktopTool::command("press", {{u"pid"_s, oldPid}, {u"name"_s, restart}}));
        const QDeadlineTimer restarting(test::scaled(20000));
        while (!program.log().contains(requested) && !restarting.hasExpired()) {
            QThread::msleep(1);
        }
        ASSERT_TRUE(program.log().contains(requested)) << log();
        QThread::msleep(after_ms);
        ::kill(pid_t(oldPid), SIGTERM);
        probe->answer();

        const QDeadlineTimer ending(test::scaled(20000));
        while (!processesOf(program.path()).isEmpty() && !ending.hasExpired()) {
            QThread::msleep(50);
        }
        EXPECT_EQ(processesOf(program.path()), QList<qint64>()) << "still running\n" << log();
        EXPECT_TRUE(program.log().contains(u"SIGTERM ends the restart"_s)) << log();
        EXPECT_EQ(QDir(desktop.runtimeFolder())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System)
                      .filter(u"org.pemroy.Pemroy"_s),
                  QStringList())
            << log();
    }
}

// The new instance of a restart waits for the old one to quit for as long as it runs (two
// instances never run side by side), asleep: the kernel tells it of the lock's release and of
// the old one's end, where asking again and again would wake it many times a second. Once the
// old one has quit, the new one starts.
TEST(OnboardingEndToEndTest, TheNewInstanceOfARestartWaitsAsleepForTheOldOne) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe = probeOf(desktop);
    SKIP_WITHOUT(desktop, probe);
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();

    const QTemporaryDir work;
    QProcessEnvironment environment = programEnvironment(desktop, sound);
    ProgramCopy program(work.path(), work.path());
    ASSERT_TRUE(program.start(environment, work.path()));
    const auto log = [&program] { return program.log().toStdString(); };
    const QString registered = u"Registered dictation hotkey"_s;
    ASSERT_TRUE(program.waitForLog(registered, 1)) << log();
    const qint64 oldPid = program.first().processId();

    // Started as the old one starts it, its output beside the old one's.
    QProcess takingOver;
    takingOver.setProcessEnvironment(environment);
    takingOver.setProgram(u"/bin/sh"_s);
    takingOver.setArguments({u"-c"_s, u"exec \"$0\" --take-over \"$1\" >> \"$2\" 2>&1"_s,
                             program.path(), QString::number(oldPid),
                             QDir(work.path()).filePath(u"program.log"_s)});
    ASSERT_TRUE(takingOver.startDetached());
    qint64 newPid = 0;
    const QDeadlineTimer started(test::scaled(20000));
    while (newPid == 0 && !started.hasExpired()) {
        for (const qint64 pid : processesOf(program.path())) {
            if (pid != oldPid) {
                newPid = pid;
            }
        }
        QThread::msleep(20);
    }
    ASSERT_NE(newPid, 0) << log();
    // Its own start first (the libraries, the display): a stretch of waiting after it is quiet.
    const QDeadlineTimer settled(test::scaled(60000));
    qint64 woken = 0;
    do {
        const qint64 start = contextSwitches(newPid);
        QThread::sleep(2);
        woken = contextSwitches(newPid) - start;
    } while (woken > 5 && !settled.hasExpired());
    EXPECT_LE(woken, 5) << log();
    ASSERT_TRUE(processesOf(program.path()).contains(newPid)) << "it waits for the old one\n"
                                                              << log();
    EXPECT_EQ(program.log().count(registered), 1) << log();

    ::kill(pid_t(oldPid), SIGTERM);
    EXPECT_TRUE(program.waitForLog(registered, 2)) << log();
    // The old one ends a moment after it let go of the lock, which the new one waited for.
    EXPECT_TRUE(program.first().waitForFinished(test::scaled(10000))) << log();
    EXPECT_EQ(processesOf(program.path()), QList<qint64>{newPid}) << log();
}

} // namespace
} // namespace pemroy
