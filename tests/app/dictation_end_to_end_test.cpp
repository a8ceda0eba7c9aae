// The real program on a private desktop: X server, session and accessibility buses, a sound
// server whose microphone plays synthesised speech, the hotkey held with xdotool and a small Qt
// window whose field receives the text.

#include "core/coding/settings_keys.h"
#include "core/storage/raw_sqlite.h"
#include "core/text/text_measure.h"
#include "platform/support/user_defaults.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/private_window_manager.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pemroy {
namespace {

TEST(DictationEndToEndTest, HeldHotkeyPutsSpokenWordsIntoTheFocusedFieldOfAnotherApplication) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()))
        << test::RunningProgram::path().toStdString();

    // One second of speech and silence after it, as raw 16 kHz mono samples for the
    // microphone's pipe.
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    const int speechMs = int(pcm.size() / 32);

    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();

    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    // The user keeps a history: the dictation is saved in the desktop's private data home.
    const QString settingsFolder = QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME")))
                                       .filePath(QStringLiteral("Pemroy"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    UserDefaults(QDir(settingsFolder).filePath(QStringLiteral("Pemroy.ini")))
        .setBool(settings_keys::saveHistory, true);
    const QString historyFile =
        QDir(desktop.dataHome()).filePath(QStringLiteral("Pemroy/database.sqlite"));
    QElapsedTimer startup;
    startup.start();
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();
    std::printf("start-up to a registered hotkey: %lld ms\n", startup.elapsed());

    // Push-to-talk: the recording starts while the key is down, the microphone speaks, and the
    // key comes up well after the one-second threshold.
    ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
    if (recording) {
        EXPECT_TRUE(sound.say(pcm));
        program.readFor(speechMs + 1200);
    }
    desktop.run(QStringLiteral("xdotool"),
                {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
    ASSERT_TRUE(recording) << program.log().toStdString();

    const std::optional<QString> inserted = program.waitFor(
        QRegularExpression(QStringLiteral("Pipeline completed processedChars=(\\d+)")), 40000);
    ASSERT_TRUE(inserted.has_value()) << program.log().toStdString();
    const QString fieldText = window->request(test::DesktopTool::command("state"))
                                  .value(QStringLiteral("text"))
                                  .toString();
    std::printf("recognised and inserted: \"%s\"\n", fieldText.toUtf8().constData());
    // The field was empty: it holds exactly what the program inserted, and something was.
    EXPECT_GT(inserted->toInt(), 0);
    EXPECT_EQ(text::characterCount(fieldText), inserted->toInt()) << program.log().toStdString();
    EXPECT_EQ(fieldText, text::trimmedWhitespaceAndNewlines(fieldText));
    for (const char* stage : {"stage=encoding", "stage=transcribing", "stage=processing",
                              "stage=pasting autoPaste=true"}) {
        EXPECT_TRUE(program.log().contains(QString::fromLatin1(stage))) << stage;
    }
    EXPECT_FALSE(program.log().contains(QStringLiteral("Error: "))) << program.log().toStdString();

    // The row is written as the dictation completes, just after its last log line.
    QString rows;
    for (int attempt = 0; attempt < 50 && rows != QStringLiteral("1"); ++attempt) {
        program.readFor(100);
        rows = test::RawSqlite(historyFile)
                   .waitingForLocks(5000)
                   .value(QStringLiteral("SELECT COUNT(*) FROM sessions;"));
    }
    EXPECT_EQ(rows, QStringLiteral("1")) << program.log().toStdString();
    EXPECT_EQ(test::RawSqlite(historyFile)
                  .waitingForLocks(5000)
                  .value(QStringLiteral("SELECT processed_text FROM sessions;")),
              fieldText);

    if (qEnvironmentVariableIsSet("PEMROY_E2E_LOG")) {
        std::printf("%s\n", program.log().toUtf8().constData());
    }
}

// Dictating after the text the field already holds, with default settings (the text before
// the caret is not read as context): after a full stop the dictation starts with a space, read
// off the field's one character before the caret.
TEST(DictationEndToEndTest, ADictationAfterASentenceInTheFieldStartsWithASpace) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const QString before = QStringLiteral("Well.");
    window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), before},
                                                       {QStringLiteral("caret"), before.size()},
                                                       {QStringLiteral("focus"), true}}));

    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();
    ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
    if (recording) {
        EXPECT_TRUE(sound.say(pcm));
        program.readFor(int(pcm.size() / 32) + 1200);
    }
    desktop.run(QStringLiteral("xdotool"),
                {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
    ASSERT_TRUE(recording) << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(QStringLiteral("Pipeline completed"), 40000))
        << program.log().toStdString();

    const QString fieldText = window->request(test::DesktopTool::command("state"))
                                  .value(QStringLiteral("text"))
                                  .toString();
    // The recogniser's words are its own; that they follow a space after the full stop is not.
    ASSERT_GT(fieldText.size(), before.size() + 1) << fieldText.toStdString();
    EXPECT_EQ(fieldText.left(before.size() + 1), before + QLatin1Char(' '))
        << fieldText.toStdString();
    EXPECT_TRUE(fieldText.at(before.size() + 1).isLetterOrNumber()) << fieldText.toStdString();
}

// Dictating into the middle of a line of a GTK entry, at its caret or in place of its
// selection: the text is set apart from the word after it, and from a closing parenthesis
// before it, by a space each, read off the entry's characters around the caret at the press.
TEST(DictationEndToEndTest, ADictationInTheMiddleOfALineKeepsApartFromTheWordsAroundIt) {
    struct Case {
        const char* name;
        QString text;
        // [start, end) in characters; a caret where both are equal.
        std::pair<int, int> selection;
        QString expectedBefore;
        QString expectedAfter;
    };
    const Case cases[] = {
        {"a caret before a word",
         QStringLiteral("please keep this"),
         {7, 7},
         QStringLiteral("please "),
         QStringLiteral(" keep this")},
        {"a selection between a parenthesis and a word",
         QStringLiteral("(well)XXkeep"),
         {6, 8},
         QStringLiteral("(well) "),
         QStringLiteral(" keep")},
    };
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PrivateDesktop desktop;
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
        const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
        if (!sound.running()) {
            PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
        }
        const std::unique_ptr<test::DesktopTool> gtk = desktop.startGtkWindow();
        if (!gtk) {
            PEMROY_SKIP_UNLESS_CI() << "Debian's Python cannot show GTK windows here";
        }
        ASSERT_TRUE(gtk->greeting().value(QStringLiteral("active")).toBool())
            << gtk->errorOutput().toStdString();
        gtk->request(test::DesktopTool::command(
            "set",
            {{QStringLiteral("text"), c.text},
             {QStringLiteral("focus"), true},
             {QStringLiteral("select"), QJsonArray{c.selection.first, c.selection.second}}}));

        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
        test::RunningProgram program(environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << program.log().toStdString();
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
        const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
        if (recording) {
            EXPECT_TRUE(sound.say(pcm));
            program.readFor(int(pcm.size() / 32) + 1200);
        }
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
        ASSERT_TRUE(recording) << program.log().toStdString();
        ASSERT_TRUE(program.waitFor(QStringLiteral("Pipeline completed"), 40000))
            << program.log().toStdString();

        const QString fieldText = gtk->request(test::DesktopTool::command("state"))
                                      .value(QStringLiteral("text"))
                                      .toString();
        // The recogniser's words are its own; the spaces around them are not.
        ASSERT_GT(fieldText.size(), c.expectedBefore.size() + c.expectedAfter.size())
            << fieldText.toStdString();
        // The program's log says what it read around the caret, and when.
        EXPECT_TRUE(fieldText.startsWith(c.expectedBefore)) << fieldText.toStdString() << "\n"
                                                            << program.log().toStdString();
        EXPECT_TRUE(fieldText.endsWith(c.expectedAfter)) << fieldText.toStdString();
        const QString dictated =
            fieldText.mid(c.expectedBefore.size(),
                          fieldText.size() - c.expectedBefore.size() - c.expectedAfter.size());
        EXPECT_EQ(dictated, text::trimmedWhitespaceAndNewlines(dictated))
            << fieldText.toStdString();
        EXPECT_FALSE(dictated.isEmpty()) << fieldText.toStdString();
    }
}

TEST(ProgramStartTest, WithoutAnXDisplayItSaysWhatItNeedsAndExitsWithOne) {
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()))
        << test::RunningProgram::path().toStdString();
    // A login without any graphical session; the folders are the test's own, should the
    // program go as far as writing anything.
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(test::RunningProgram::path(), {});
    ASSERT_TRUE(program.waitForFinished(test::scaled(20000)));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Pemroy needs an X11 session (DISPLAY is not set)")))
        << errors.toStdString();
}

// The windows of `pid` that are on screen (mapped, as is every window above them).
QStringList visibleWindowsOf(const test::PrivateDesktop& desktop, qint64 pid) {
    QProcess search;
    search.setProcessEnvironment(desktop.environment());
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished(test::scaled(5000));
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The hotkey pressed again while a refused paste is still judged (the window watched for a
// late change) records nothing; the panel, hidden while the text is pasted, comes back at once
// to say so, and stays while the paste is judged.
TEST(DictationEndToEndTest, APressWhileARefusedPasteIsJudgedBringsThePanelBackToSaySo) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    // An entry that refuses every edit, in a window that stands still: the paste is watched
    // for seconds before it is told refused.
    window->request(
        test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("keep this")},
                                           {QStringLiteral("caret"), 9},
                                           {QStringLiteral("focus"), true},
                                           {QStringLiteral("refuse"), true}}));
    ASSERT_TRUE(desktop.focusTkWindow());
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();
    const QStringList hotkey{QStringLiteral("ctrl+alt+space")};
    ASSERT_TRUE(
        desktop.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("keydown")} + hotkey));
    const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
    if (recording) {
        EXPECT_TRUE(sound.say(pcm));
        program.readFor(int(pcm.size() / 32) + 1200);
    }
    desktop.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("keyup")} + hotkey);
    ASSERT_TRUE(recording) << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(QStringLiteral("Paste keyboard event posted"), 40000))
        << program.log().toStdString();
    ASSERT_TRUE(visibleWindowsOf(desktop, program.processId()).isEmpty())
        << "the panel stays up while the text is pasted";

    ASSERT_TRUE(
        desktop.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("keydown")} + hotkey));
    const bool told =
        program.waitFor(QStringLiteral("Dictation hotkey pressed while the last "
                                       "dictation is still being written (stage=pasting)"),
                        10000);
    bool shown = false;
    QElapsedTimer waited;
    for (waited.start(); told && !shown && waited.elapsed() < test::scaled(5000);) {
        shown = !visibleWindowsOf(desktop, program.processId()).isEmpty();
        program.readFor(50);
    }
    const bool stillJudged = !program.log().contains(QStringLiteral("Paste failed"));
    desktop.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("keyup")} + hotkey);
    EXPECT_TRUE(told) << program.log().toStdString();
    EXPECT_TRUE(shown) << "no panel said that the press recorded nothing";
    EXPECT_TRUE(stillJudged) << "the press came after the paste was judged: "
                             << program.log().toStdString();
    ASSERT_TRUE(program.waitFor(QStringLiteral("Paste failed"), 30000))
        << program.log().toStdString();
    EXPECT_EQ(program.log().count(QStringLiteral("Recording with input")), 1)
        << "the second press recorded";
    EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("keep this"));
}

// A hands-free dictation (the hotkey tapped) ended as a person ends it, by Escape, Return or the
// hotkey tapped again, each held a moment, in windows whose field cannot be read: a Tk entry, and
// a Qt field while the desktop's accessibility is off. The keys that end it are the program's own
// while they are down; the text lands once, is told as done, and the user's clipboard comes back.
TEST(DictationEndToEndTest, AHandsFreeDictationEndedByAKeyLandsOnceWhereNoFieldCanBeRead) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    // The user's desktop has a window manager: the window given the keyboard comes in front.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no window manager (openbox)";
    }
    const std::unique_ptr<test::DesktopTool> tk = desktop.startTkWindow();
    if (!tk) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    const auto qt = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(qt->greeting().isEmpty()) << qt->errorOutput().toStdString();
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));

    struct Case {
        const char* name;
        bool intoTk;
        // What xdotool presses to end the dictation, and for how long.
        const char* key;
        const char* heldSeconds;
    };
    const Case cases[] = {
        {"Tk, Escape held 0.12 s", true, "Escape", "0.12"},
        {"Tk, Return held 0.1 s", true, "Return", "0.1"},
        {"Tk, the hotkey tapped again", true, "ctrl+alt+space", "0.2"},
        {"Qt off the bus, Escape held 0.12 s", false, "Escape", "0.12"},
    };
    const QString hotkey = QStringLiteral("ctrl+alt+space");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qt->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        test::DesktopTool& target = c.intoTk ? *tk : *qt;
        target.request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
        ASSERT_TRUE(desktop.run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
             c.intoTk ? QStringLiteral("PemroyTkTest") : QStringLiteral("pemroy_test_desktop"),
             QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
        test::RunningProgram program(environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << program.log().toStdString();

        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), hotkey}));
        const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), hotkey});
        ASSERT_TRUE(recording) << program.log().toStdString();
        EXPECT_TRUE(sound.say(pcm));
        program.readFor(int(pcm.size() / 32) + 1200);
        ASSERT_FALSE(program.log().contains(QStringLiteral("stage=transcribing")))
            << "the tap was taken for a hold: " << program.log().toStdString();
        const QString key = QString::fromUtf8(c.key);
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("keydown"), key, QStringLiteral("sleep"),
                                 QString::fromUtf8(c.heldSeconds), QStringLiteral("keyup"), key}));

        const std::optional<QString> inserted = program.waitFor(
            QRegularExpression(QStringLiteral("Pipeline completed processedChars=(\\d+)")), 40000);
        ASSERT_TRUE(inserted.has_value()) << program.log().toStdString();
        const QString fieldText = target.request(test::DesktopTool::command("state"))
                                      .value(QStringLiteral("text"))
                                      .toString();
        EXPECT_GT(inserted->toInt(), 0);
        EXPECT_EQ(text::characterCount(fieldText), inserted->toInt())
            << fieldText.toStdString() << "\n"
            << program.log().toStdString();
        EXPECT_TRUE(program.log().contains(QStringLiteral("Paste completed")))
            << program.log().toStdString();
        EXPECT_FALSE(program.log().contains(QStringLiteral("Paste failed")))
            << program.log().toStdString();
        const QJsonObject clipboard = qt->request(test::DesktopTool::command("clipboard"));
        EXPECT_EQ(QByteArray::fromBase64(clipboard.value(QStringLiteral("formats"))
                                             .toObject()
                                             .value(QStringLiteral("text/plain"))
                                             .toString()
                                             .toLatin1()),
                  QByteArray("user clip"));
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace pemroy
