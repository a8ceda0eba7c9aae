// The real program's settings window on a private desktop, read and driven through the
// accessibility bus as a screen reader would, with keys typed by xdotool: a second start of the
// program and the tray menu's item open the settings of the instance that runs, and what is
// changed there holds for the next dictation into another application's field.

#include "core/coding/settings_keys.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/hotkey/stored_modifier_mapper.h"
#include "core/hotkey/virtual_key_code_mapper.h"
#include "core/localization/display_language.h"
#include "core/state/application_events.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/support/user_defaults.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/private_tray_host.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"
#include "support/texts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::DesktopTool;
using test::english;
using test::englishProgramEnvironment;
using test::namesOnScreen;

const QString kRecordingStarted = u"Recording with input"_s;
const QString kDictationDone = u"Pipeline completed"_s;
const QString kSettingsWindowTitle = u"Pemroy"_s;
const QString kTestWindowTitle = u"Pemroy test window"_s;

// The program running on a private desktop with a microphone that speaks, a window of another
// application whose field takes the dictations, and a screen reader's view of the program.
class SettingsDesktop {
public:
    SettingsDesktop() : sound_(test::PrivateSoundServer::pipeMicrophone()) {
        if (!desktop_.available()) {
            reason_ = "no private desktop: " + desktop_.reason().toStdString();
            return;
        }
        if (!sound_.running()) {
            reason_ = "no private sound server (scripts/bootstrap installs pulseaudio)";
            return;
        }
        probe_ = desktop_.startAccessibilityProbe();
        if (!probe_) {
            reason_ = "Debian's Python cannot read the accessibility bus here";
            return;
        }
        window_ = desktop_.start(u"window"_s);
        environment_ = englishProgramEnvironment(desktop_);
        environment_.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound_.server()));
    }

    const std::string& skipReason() const { return reason_; }
    // The files the program keeps its settings and its history in on this desktop.
    QString settingsFile() const {
        return QDir(environment_.value(u"XDG_CONFIG_HOME"_s)).filePath(u"Pemroy/Pemroy.ini"_s);
    }
    QString historyFile() const {
        return QDir(desktop_.dataHome()).filePath(u"Pemroy/database.sqlite"_s);
    }
    const test::PrivateDesktop& desktop() const { return desktop_; }
    DesktopTool& window() { return *window_; }
    test::RunningProgram& program() { return *program_; }

    // Starts the program; false when its dictation hotkey never registered.
    bool start() {
        launch();
        return program_->waitFor(u"Registered dictation hotkey"_s, 20000);
    }
    // Starts the program without waiting for anything.
    void launch() { program_ = std::make_unique<test::RunningProgram>(environment_); }

    // Opens the settings as a user does when the tray icon is hidden: by starting the program
    // again. The running program listens for such a start once its launch is over, which ends
    // a while after its hotkey is registered: a start before that is turned away, and the user
    // (here, the test) starts it again. True once the General tab is on screen.
    bool openSettings() {
        const QDeadlineTimer deadline(test::scaled(20000));
        while (startAgain() && secondStartExitCode_ != 0 && !deadline.hasExpired()) {
            QThread::msleep(200);
        }
        return secondStartExitCode_ == 0 &&
               program_->waitFor(u"Settings window show requested"_s, 10000) &&
               waitForName(english("settings.general.section.hotkey"));
    }
    const QString& secondStartOutput() const { return secondStartOutput_; }
    int secondStartExitCode() const { return secondStartExitCode_; }

    QStringList names() { return namesOnScreen(*probe_, program_->processId()); }
    // Presses it as press() does, but does not wait for the bus's answer: a tool button runs
    // its action (a modal dialog with it) before the answer goes back.
    bool pressWithoutAnswer(const QString& name) {
        if (!waitForName(name)) {
            return false;
        }
        probe_->request(
            DesktopTool::command("press", {{u"pid"_s, program_->processId()}, {u"name"_s, name}}),
            500);
        return true;
    }
    bool waitForName(const QString& name) {
        return test::waitForName(*probe_, program_->processId(), name);
    }
    // Presses the program's on-screen button or tab with that name, once it shows.
    bool press(const QString& name) {
        return waitForName(name) &&
               probe_
                   ->request(DesktopTool::command(
                       "press", {{u"pid"_s, program_->processId()}, {u"name"_s, name}}))
                   .value(u"pressed"_s)
                   .toBool();
    }

    bool xdotool(const QStringList& arguments) { return desktop_.run(u"xdotool"_s, arguments); }
    // Gives the keyboard to the program's visible window of that title.
    bool focusProgramWindow(const QString& title = kSettingsWindowTitle) {
        return focusWindow(program_->processId(), title);
    }
    // The plain text on the desktop's clipboard, as another application pastes it.
    QString clipboardText() {
        const QJsonObject formats =
            window_->request(DesktopTool::command("clipboard")).value(u"formats"_s).toObject();
        for (const QString& format : {u"text/plain;charset=utf-8"_s, u"text/plain"_s}) {
            if (formats.contains(format)) {
                return QString::fromUtf8(
                    QByteArray::fromBase64(formats.value(format).toString().toLatin1()));
            }
        }
        return QString();
    }

    // Empties the other application's field and gives it the keyboard.
    bool focusEmptyField() {
        window_->request(DesktopTool::command("set", {{u"text"_s, QString()}, {u"focus"_s, true}}));
        return focusWindow(window_->processId(), kTestWindowTitle);
    }
    QString fieldText() {
        return window_->request(DesktopTool::command("state")).value(u"text"_s).toString();
    }

    // Holds `chord` down while the microphone speaks `pcm` and lets it go; true when a
    // recording started and its dictation completed.
    bool dictate(const QString& chord, const QByteArray& pcm) {
        const qsizetype recordings = count(kRecordingStarted);
        const qsizetype completed = count(kDictationDone);
        xdotool({u"keydown"_s, chord});
        const bool recording = waitForCount(kRecordingStarted, recordings + 1, 10000);
        if (recording) {
            sound_.say(pcm);
            program_->readFor(int(pcm.size() / 32) + 1200);
        }
        xdotool({u"keyup"_s, chord});
        return recording && waitForCount(kDictationDone, completed + 1, 40000);
    }

    qsizetype count(const QString& fragment) const { return program_->log().count(fragment); }

    // The program's windows on screen, its tray icon and open menus included.
    QStringList programWindows() const { return programWindowsNamed(QString()); }
    // Those of them with the title.
    QStringList programWindowsNamed(const QString& title) const {
        QProcess xdotool;
        xdotool.setProcessEnvironment(desktop_.environment());
        QStringList arguments = {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                 QString::number(program_->processId())};
        if (!title.isEmpty()) {
            arguments << u"--all"_s << u"--name"_s << exactly(title);
        }
        xdotool.start(u"xdotool"_s, arguments);
        xdotool.waitForFinished(test::scaled(10000));
        return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static QString exactly(const QString& title) {
        return u"^"_s + QRegularExpression::escape(title) + u"$"_s;
    }

    // A window asking for the keyboard itself is refused once another took it later (X keeps
    // the time of the last change), and no window manager runs to hand it over on a click.
    bool focusWindow(qint64 processId, const QString& title) {
        return desktop_.run(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--all"_s, u"--onlyvisible"_s,
                                           u"--pid"_s, QString::number(processId), u"--name"_s,
                                           exactly(title), u"windowfocus"_s, u"--sync"_s});
    }

    bool waitForCount(const QString& fragment, qsizetype wanted, int timeoutMs) {
        const QDeadlineTimer deadline(test::scaled(timeoutMs));
        while (count(fragment) < wanted && !deadline.hasExpired()) {
            program_->readFor(50);
        }
        return count(fragment) >= wanted;
    }

    const test::ScopedPlatform texts_;
    const test::PrivateDesktop desktop_;
    const test::PrivateSoundServer sound_;
    std::unique_ptr<DesktopTool> probe_;
    std::unique_ptr<DesktopTool> window_;
    QProcessEnvironment environment_;
    std::unique_ptr<test::RunningProgram> program_;
    // Starts the program a second time; false when that start did not end.
    bool startAgain() {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(test::RunningProgram::path(), {});
        secondStartOutput_.clear();
        secondStartExitCode_ = -1;
        if (!second.waitForFinished(test::scaled(20000))) {
            return false;
        }
        secondStartOutput_ = QString::fromUtf8(second.readAll());
        secondStartExitCode_ = second.exitCode();
        return true;
    }

    QString secondStartOutput_;
    int secondStartExitCode_ = -1;
    std::string reason_;
};

// Each test gets a desktop of its own; without one, the test is skipped.
class SettingsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.skipReason().empty()) {
            PEMROY_SKIP_UNLESS_CI() << desktop.skipReason();
        }
    }

    // What the screen reader sees of the program, and what it logged, for a failure's message.
    std::string seen() { return desktop.names().join(u" | "_s).toStdString(); }
    std::string log() { return desktop.program().log().toStdString(); }

    SettingsDesktop desktop;
};

TEST_F(SettingsEndToEndTest, TheTrayMenusSettingsItemOpensTheWindow) {
    test::PrivateTrayHost tray(desktop.desktop());
    if (!tray.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no tray host (scripts/bootstrap installs trayer): "
                                << tray.output().toStdString();
    }
    ASSERT_TRUE(desktop.start()) << log();
    test::RunningProgram& program = desktop.program();
    EXPECT_FALSE(program.log().contains(u"No system tray is available"_s)) << log();
    EXPECT_FALSE(desktop.names().contains(english("settings.general.section.hotkey")));

    // A click on the icon opens its menu, one more window of the program's.
    const qsizetype windows = desktop.programWindows().size();
    const QDeadlineTimer deadline(test::scaled(15000));
    while (desktop.programWindows().size() == windows && !deadline.hasExpired()) {
        tray.clickFirstIcon();
        program.readFor(300);
    }
    ASSERT_GT(desktop.programWindows().size(), windows) << log();
    // The accessibility bus does not list popup menus, so the item is picked as with the
    // keyboard: upwards from the bottom, past "Quit" and "Show in the system tray".
    ASSERT_TRUE(
        desktop.xdotool({u"key"_s, u"--delay"_s, u"50"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Return"_s}));
    EXPECT_TRUE(desktop.waitForName(english("settings.general.section.hotkey"))) << seen();
    EXPECT_TRUE(program.waitFor(u"Settings window show requested (isVisible=0)"_s, 5000)) << log();
}

// A dialog of the settings window waits for the user (the file dialog of the vocabulary's
// import): the tray icon's menu still opens, and its Quit ends the program in order.
TEST_F(SettingsEndToEndTest, TheTraysQuitEndsTheProgramWhileASettingsDialogIsOpen) {
    test::PrivateTrayHost tray(desktop.desktop());
    if (!tray.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no tray host (scripts/bootstrap installs trayer): "
                                << tray.output().toStdString();
    }
    ASSERT_TRUE(desktop.start()) << log();
    test::RunningProgram& program = desktop.program();
    ASSERT_TRUE(desktop.openSettings()) << log();
    ASSERT_TRUE(desktop.press(english("settings.tab.vocabulary"))) << seen();
    const QString dialogTitle = english("settings.vocabulary.sync.importPanelTitle");
    ASSERT_TRUE(desktop.pressWithoutAnswer(english("settings.vocabulary.sync.import"))) << seen();
    const QDeadlineTimer opened(test::scaled(15000));
    while (desktop.programWindowsNamed(dialogTitle).isEmpty() && !opened.hasExpired()) {
        program.readFor(100);
    }
    ASSERT_FALSE(desktop.programWindowsNamed(dialogTitle).isEmpty()) << log();

    const qsizetype windows = desktop.programWindows().size();
    const QDeadlineTimer deadline(test::scaled(15000));
    while (desktop.programWindows().size() == windows && !deadline.hasExpired()) {
        tray.clickFirstIcon(3);
        program.readFor(300);
    }
    ASSERT_GT(desktop.programWindows().size(), windows) << "no menu on the tray icon\n" << log();
    // Quit is the menu's last item: upwards from the bottom.
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"--delay"_s, u"50"_s, u"Up"_s, u"Return"_s}));
    EXPECT_TRUE(program.waitForEnd(15000)) << log();
    EXPECT_TRUE(program.endedWell()) << log();
    EXPECT_TRUE(program.log().contains(u"Quitting: hotkeys released, history closed"_s)) << log();
}

// One short sentence, spoken with a pause after it.
QByteArray speech(const QTemporaryDir& work) {
    return test::synthesizeSpeechSamples(work.path(), {u"open the window and write a letter"_s},
                                         0.6);
}

TEST_F(SettingsEndToEndTest, ASecondStartOpensTheSettingsOfTheRunningInstance) {
    ASSERT_TRUE(desktop.start()) << log();
    EXPECT_FALSE(desktop.names().contains(english("settings.general.section.hotkey")));

    EXPECT_TRUE(desktop.openSettings()) << log() << "\n" << seen();
    // What was asked of the second start happened: it exits as a success.
    EXPECT_EQ(desktop.secondStartExitCode(), 0) << desktop.secondStartOutput().toStdString();
    EXPECT_TRUE(desktop.secondStartOutput().contains(u"settings window was opened"_s))
        << desktop.secondStartOutput().toStdString();
    EXPECT_TRUE(
        desktop.program().log().contains(u"Settings window show requested (isVisible=0)"_s));
}

TEST_F(SettingsEndToEndTest, AHotkeyRecordedInTheGeneralTabStartsDictationsAndTheOldOneNoLonger) {
    const QTemporaryDir work;
    const QByteArray pcm = speech(work);
    ASSERT_TRUE(desktop.start()) << log();
    test::RunningProgram& program = desktop.program();
    ASSERT_TRUE(desktop.openSettings()) << log();

    // The first "Change" of the General tab is the dictation hotkey's; the translation
    // hotkey's comes after it.
    ASSERT_TRUE(desktop.press(english("hotkeyRecorder.button.change"))) << seen();
    ASSERT_TRUE(desktop.waitForName(english("hotkeyRecorder.accessibility.waitingForKey")))
        << seen();
    ASSERT_TRUE(desktop.focusProgramWindow());
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"ctrl+alt+k"_s}));

    const quint32 keyCode = VirtualKeyCodeMapper::fromQtKey(Qt::Key_K, {}).value();
    const quint32 modifiers =
        StoredModifierMapper::carbonFlags(Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(program.waitFor(
        u"Registered dictation hotkey (keyCode=%1 modifiers=%2)"_s.arg(keyCode).arg(modifiers),
        10000))
        << log();
    EXPECT_TRUE(desktop.waitForName(
        english("hotkeyRecorder.accessibility.current").replace(u"%@"_s, u"Ctrl+Alt+K"_s)))
        << seen();

    ASSERT_TRUE(desktop.focusEmptyField());
    ASSERT_TRUE(desktop.dictate(u"ctrl+alt+k"_s, pcm)) << log();
    const QString dictated = desktop.fieldText();
    std::printf("dictated with the new chord: \"%s\"\n", qPrintable(dictated));
    EXPECT_FALSE(dictated.isEmpty()) << log();

    // The old chord, held as long as a dictation, starts nothing: the focused application
    // gets its keys instead.
    const qsizetype recordings = desktop.count(kRecordingStarted);
    ASSERT_TRUE(desktop.focusEmptyField());
    ASSERT_TRUE(desktop.xdotool({u"keydown"_s, u"ctrl+alt+space"_s}));
    program.readFor(2500);
    desktop.xdotool({u"keyup"_s, u"ctrl+alt+space"_s});
    program.readFor(1000);
    EXPECT_EQ(desktop.count(kRecordingStarted), recordings) << log();
    EXPECT_EQ(desktop.fieldText().trimmed(), QString());
    EXPECT_FALSE(program.log().contains(u"Error: "_s)) << log();
}

// Another program holds the dictation chord when the program starts: the alert's way to the
// settings shows the chord as not working, and once the other program lets it go the chord is
// the program's, without a restart or a new chord: the General tab says nothing more and a
// press starts a dictation.
TEST_F(SettingsEndToEndTest, AChordAnotherProgramHeldAtTheStartWorksOnceItIsLetGo) {
    const QTemporaryDir work;
    const QByteArray pcm = speech(work);
    X11HotkeyBackend other(desktop.desktop().display().toLocal8Bit());
    const HotkeyRegistration held =
        other.registerHotkey(SettingsStore::kDefaultHotkey.keyCode,
                             SettingsStore::kDefaultHotkey.modifierFlags, HotkeyIdentifier{1, 1});
    ASSERT_EQ(held.status, HotkeyStatus::ok);
    desktop.launch();
    test::RunningProgram& program = desktop.program();
    ASSERT_TRUE(program.waitFor(u"Failed to register dictation hotkey: alreadyInUse"_s, 20000))
        << log();

    const QString notWorking = english("settings.general.hotkeyState.inUseElsewhere");
    ASSERT_TRUE(desktop.press(english("hotkey.alert.button.openSettings"))) << seen() << log();
    EXPECT_TRUE(desktop.waitForName(notWorking)) << seen() << log();
    EXPECT_FALSE(program.log().contains(u"Registered dictation hotkey"_s)) << log();

    other.unregisterHotkey(*held.handle);
    // Taken within a few seconds of being let go.
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s,
                                int(HotkeyManager::kMissingHotkeyRetryInterval.count()) + 5000))
        << log();
    const QDeadlineTimer deadline(test::scaled(10000));
    while (desktop.names().contains(notWorking) && !deadline.hasExpired()) {
        program.readFor(100);
    }
    EXPECT_FALSE(desktop.names().contains(notWorking)) << seen();

    ASSERT_TRUE(desktop.focusEmptyField());
    ASSERT_TRUE(desktop.dictate(u"ctrl+alt+space"_s, pcm)) << log();
    const QString dictated = desktop.fieldText();
    std::printf("dictated with the chord let go: \"%s\"\n", qPrintable(dictated));
    EXPECT_FALSE(dictated.isEmpty()) << log();
}

// The chord another program held is let go while the user records a chord: the program does not
// take it before the press is recorded, so pressing that chord records it (and the program takes
// it then) instead of starting a dictation.
TEST_F(SettingsEndToEndTest, AChordLetGoWhileTheUserRecordsOneIsRecordedNotPressed) {
    X11HotkeyBackend other(desktop.desktop().display().toLocal8Bit());
    const HotkeyRegistration held =
        other.registerHotkey(SettingsStore::kDefaultHotkey.keyCode,
                             SettingsStore::kDefaultHotkey.modifierFlags, HotkeyIdentifier{1, 1});
    ASSERT_EQ(held.status, HotkeyStatus::ok);
    desktop.launch();
    test::RunningProgram& program = desktop.program();
    ASSERT_TRUE(program.waitFor(u"Failed to register dictation hotkey: alreadyInUse"_s, 20000))
        << log();
    ASSERT_TRUE(desktop.press(english("hotkey.alert.button.openSettings"))) << seen() << log();
    ASSERT_TRUE(desktop.press(english("hotkeyRecorder.button.change"))) << seen();
    ASSERT_TRUE(desktop.waitForName(english("hotkeyRecorder.accessibility.waitingForKey")))
        << seen();

    // The next retry after the chord is free: it takes the chord, or says it did not.
    const QString heldBack = u"Missing hotkeys not tried again: a chord is being recorded"_s;
    const qsizetype heldBackBefore = desktop.count(heldBack);
    other.unregisterHotkey(*held.handle);
    const QDeadlineTimer retried(
        test::scaled(int(HotkeyManager::kMissingHotkeyRetryInterval.count()) + 5000));
    while (desktop.count(heldBack) == heldBackBefore &&
           !program.log().contains(u"Registered dictation hotkey"_s) && !retried.hasExpired()) {
        program.readFor(50);
    }
    EXPECT_FALSE(program.log().contains(u"Registered dictation hotkey"_s))
        << "taken while a chord is being recorded:\n"
        << log();

    ASSERT_TRUE(desktop.focusProgramWindow());
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"ctrl+alt+space"_s}));
    EXPECT_TRUE(desktop.waitForName(
        english("hotkeyRecorder.accessibility.current").replace(u"%@"_s, u"Ctrl+Alt+Space"_s)))
        << "the press is recorded: " << seen();
    EXPECT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 10000))
        << "the recorded chord is taken at once:\n"
        << log();
    EXPECT_FALSE(program.log().contains(u"Dictation hotkey pressed"_s)) << log();
    EXPECT_EQ(desktop.count(kRecordingStarted), 0) << log();
}

TEST_F(SettingsEndToEndTest, ATermAddedInTheVocabularyTabCorrectsTheNextDictation) {
    const QTemporaryDir work;
    const QByteArray pcm = speech(work);
    ASSERT_TRUE(desktop.start()) << log();
    test::RunningProgram& program = desktop.program();

    // What the recogniser makes of the speech; its longest word is the one the user corrects
    // (long words come out the same from one recognition to the next).
    ASSERT_TRUE(desktop.focusEmptyField());
    ASSERT_TRUE(desktop.dictate(u"ctrl+alt+space"_s, pcm)) << log();
    const QString before = desktop.fieldText();
    std::printf("dictated before: \"%s\"\n", qPrintable(before));
    const QStringList words =
        before.split(QRegularExpression(u"[^\\p{L}']+"_s), Qt::SkipEmptyParts);
    ASSERT_FALSE(words.isEmpty()) << log();
    const QString misheard =
        *std::max_element(words.begin(), words.end(),
                          [](const QString& a, const QString& b) { return a.size() < b.size(); });
    const QString term = u"Zorblax"_s;

    ASSERT_TRUE(desktop.openSettings()) << log();
    ASSERT_TRUE(desktop.press(english("settings.tab.vocabulary"))) << seen();
    // A new row opens its term for typing; Tab moves on to the misheard forms.
    ASSERT_TRUE(desktop.press(english("settings.vocabulary.addTerm"))) << seen();
    ASSERT_TRUE(desktop.focusProgramWindow());
    program.readFor(300);
    ASSERT_TRUE(desktop.xdotool({u"type"_s, u"--delay"_s, u"30"_s, term}));
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"Tab"_s}));
    program.readFor(300);
    ASSERT_TRUE(desktop.xdotool({u"type"_s, u"--delay"_s, u"30"_s, misheard}));
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"Return"_s}));
    program.readFor(300);

    // The recogniser does not hear the same speech alike every time: a dictation in which it
    // heard neither the misheard word nor anything corrected to the term shows nothing, and the
    // speech is said again.
    QString after;
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(desktop.focusEmptyField());
        ASSERT_TRUE(desktop.dictate(u"ctrl+alt+space"_s, pcm)) << log();
        after = desktop.fieldText();
        std::printf("misheard \"%s\", dictated after: \"%s\"\n", qPrintable(misheard),
                    qPrintable(after));
        if (after.contains(term) || after.contains(misheard, Qt::CaseInsensitive)) {
            break;
        }
    }
    EXPECT_TRUE(after.contains(term)) << after.toStdString() << "\n" << log();
    EXPECT_FALSE(after.contains(misheard, Qt::CaseInsensitive)) << after.toStdString();
}

// While the question whether to import a vocabulary file is open, a screen reader's press of a
// button behind it (the tab's own Import) does nothing: no second import starts, and the answer
// given in the question (Cancel) is what happens.
TEST_F(SettingsEndToEndTest, NothingBehindTheImportQuestionActsThroughTheAccessibilityBus) {
    const QTemporaryDir work;
    const QString file = QDir(work.path()).filePath(u"vocabulary.json"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"schemaVersion": 1, "documentID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                      "revision": 1, "globalVocabulary": ["Zorblax", "Quenfrith"],
                      "appVocabularies": [], "approvedCorrectionRules": [],
                      "updatedAt": 1700000000})");
    }
    ASSERT_TRUE(desktop.start()) << log();
    ASSERT_TRUE(desktop.openSettings()) << log();
    ASSERT_TRUE(desktop.press(english("settings.tab.vocabulary"))) << seen();
    const QString importName = english("settings.vocabulary.sync.import");
    const QString dialogTitle = english("settings.vocabulary.sync.importPanelTitle");
    // The button's action runs the file dialog before it answers the bus.
    ASSERT_TRUE(desktop.pressWithoutAnswer(importName)) << seen();
    ASSERT_TRUE(desktop.focusProgramWindow(dialogTitle)) << log();
    ASSERT_TRUE(desktop.xdotool({u"type"_s, u"--delay"_s, u"10"_s, file}));
    ASSERT_TRUE(desktop.xdotool({u"key"_s, u"Return"_s}));
    const QString question = english("settings.vocabulary.sync.confirmTitle");
    ASSERT_TRUE(desktop.waitForName(question)) << seen() << log();

    // The tab's Import comes first on the bus, before the question's button of the same name.
    ASSERT_TRUE(desktop.pressWithoutAnswer(importName));
    ASSERT_TRUE(desktop.pressWithoutAnswer(english("settings.common.cancel")));
    const QDeadlineTimer deadline(test::scaled(15000));
    while (desktop.names().contains(question) && !deadline.hasExpired()) {
        desktop.program().readFor(100);
    }
    EXPECT_FALSE(desktop.names().contains(question)) << seen();
    EXPECT_TRUE(desktop.programWindowsNamed(dialogTitle).isEmpty())
        << "a second import started behind the question";
    const QStringList shown = desktop.names();
    EXPECT_FALSE(shown.contains(u"Zorblax"_s)) << seen();
    EXPECT_FALSE(shown.contains(english("settings.vocabulary.sync.imported"))) << seen();
    UserDefaults defaults(desktop.settingsFile());
    ApplicationEvents events;
    EXPECT_TRUE(SettingsStore(defaults, events).vocabularyDocument().globalVocabulary.isEmpty())
        << "imported without a yes";
}

// The report without its time of making: two reports made a moment apart differ there only.
QString withoutGenerationTime(const QString& report) {
    const QString label = english("diagnostics.generatedAt") + u": "_s;
    QStringList lines = report.split(u'\n');
    lines.removeIf([&label](const QString& line) { return line.startsWith(label); });
    return lines.join(u'\n');
}

TEST_F(SettingsEndToEndTest, TheDiagnosticsReportIsCopiedToTheClipboardAndSavedWhole) {
    // A history of the user's and a few vocabulary terms, which the report counts.
    const int dictations = 7;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(desktop.historyFile()).path()));
    {
        Database history(desktop.historyFile());
        for (int n = 0; n < dictations; ++n) {
            SessionRecord record;
            record.id = u"row-%1"_s.arg(n);
            record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * n);
            record.durationMs = 1500;
            record.rawText = u"something said"_s;
            record.processedText = u"Something said."_s;
            record.status = u"completed"_s;
            history.saveSession(record);
        }
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(desktop.settingsFile()).path()));
    {
        UserDefaults defaults(desktop.settingsFile());
        ApplicationEvents events;
        SettingsStore settings(defaults, events);
        defaults.setBool(settings_keys::saveHistory, true);
        settings.addVocabularyTerm(u"Kubernetes"_s, std::nullopt);
        settings.addVocabularyTerm(u"PostgreSQL"_s, std::nullopt);
    }
    ASSERT_TRUE(desktop.start()) << log();
    test::RunningProgram& program = desktop.program();
    ASSERT_TRUE(desktop.openSettings()) << log();
    ASSERT_TRUE(desktop.press(english("settings.tab.privacy"))) << seen();

    ASSERT_TRUE(desktop.press(english("settings.privacy.diagnostics.copyToClipboard"))) << seen();
    ASSERT_TRUE(desktop.waitForName(english("settings.privacy.diagnostics.copiedToClipboard")))
        << seen() << log();
    const QString copied = desktop.clipboardText();
    EXPECT_TRUE(copied.startsWith(english("diagnostics.title") + u'\n')) << copied.toStdString();
    for (const QString& line :
         {u"- "_s + english("diagnostics.database.sessionCount") + u": %1"_s.arg(dictations),
          u"- "_s + english("diagnostics.settings.globalVocabularyCount") + u": 2"_s,
          u"- "_s + english("diagnostics.settings.saveHistory") + u": "_s +
              english("diagnostics.value.on")}) {
        EXPECT_TRUE(copied.split(u'\n').contains(line)) << line.toStdString() << " in\n"
                                                        << copied.toStdString();
    }
    // The program's own log closes the report.
    EXPECT_TRUE(copied.contains(u"Settings window show requested"_s)) << copied.toStdString();

    // Saved through the desktop's save dialog, typed into as a user does.
    const QString saved = QDir(desktop.desktop().dataHome()).filePath(u"report.txt"_s);
    ASSERT_TRUE(desktop.press(english("settings.privacy.diagnostics.exportFile")));
    ASSERT_TRUE(desktop.focusProgramWindow(english("settings.privacy.diagnostics.savePanelTitle")))
        << log();
    program.readFor(300);
    desktop.xdotool({u"key"_s, u"ctrl+a"_s});
    desktop.xdotool({u"type"_s, u"--delay"_s, u"10"_s, saved});
    desktop.xdotool({u"key"_s, u"Return"_s});
    const QString success =
        english("settings.privacy.diagnostics.exportSuccess").replace(u"%@"_s, u"report.txt"_s);
    ASSERT_TRUE(desktop.waitForName(success)) << seen() << log();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The later report holds the whole earlier one and the lines logged since.
    EXPECT_TRUE(withoutGenerationTime(written).startsWith(withoutGenerationTime(copied)))
        << "copied:\n"
        << copied.toStdString() << "\nsaved:\n"
        << written.toStdString();

    // The dialog remembers the folder it saved in: with the program's settings, the user's alone.
    const QString settingsFolder = QFileInfo(desktop.settingsFile()).path();
    const QFileInfo remembered(QDir(settingsFolder).filePath(u"QtProject.conf"_s));
    EXPECT_TRUE(remembered.exists());
    EXPECT_EQ(remembered.permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_FALSE(QFileInfo::exists(QDir(settingsFolder).filePath(u"../QtProject.conf"_s)));
}

} // namespace
} // namespace pemroy
