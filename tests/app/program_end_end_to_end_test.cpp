// The real program ended while its dictation is being pasted, while the text of a failed paste
// waits on the clipboard for the user, or while a field it wrote through the accessibility bus
// is read back, on a private desktop whose clipboard manager takes the clipboard over from a
// program that quits (as the desktops' settings daemons do, asked through the clipboard
// manager's selection). The user's clipboard, set aside for the paste, comes back as the program
// ends, whatever ends it, and goes to the manager as the user's; the dictation never does.

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <signal.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

const QByteArray kUserImage =
    QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwA"
                           "EhQGAhKmMIQAAAABJRU5ErkJggg==");

// The desktop's clipboard manager: one that keeps what a program hands over as it quits
// (tools/clipboard_keeper_tool.cpp).
std::unique_ptr<test::DesktopTool> startClipboardKeeper(const test::PrivateDesktop& desktop) {
    const QDir here(QCoreApplication::applicationDirPath());
    QString program = here.filePath(u"pemroy_test_clipboard_keeper"_s);
    if (!QFile::exists(program)) {
        program = here.filePath(u"../tests/pemroy_test_clipboard_keeper"_s);
    }
    return std::make_unique<test::DesktopTool>(program, QStringList(), desktop.environment());
}

// The text of the last hand-over the manager kept, and how many there were.
std::pair<QString, int> keptText(test::DesktopTool& keeper) {
    const QJsonObject kept = keeper.request(test::DesktopTool::command("kept"));
    const QString text = QString::fromUtf8(QByteArray::fromBase64(
        kept.value(u"targets"_s).toObject().value(u"UTF8_STRING"_s).toString().toLatin1()));
    return {text, kept.value(u"handOvers"_s).toInt()};
}

// What `xclip -o` run from behind (under no window that has the keyboard, as a clipboard
// manager or history reads) prints of the clipboard in that target; nothing when it fails.
std::optional<QByteArray> readBytesFromBehind(const test::PrivateDesktop& desktop,
                                              const QString& target = u"UTF8_STRING"_s) {
    QProcess xclip;
    xclip.setProcessEnvironment(desktop.environment());
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, target});
    if (!xclip.waitForFinished(test::scaled(10000)) || xclip.exitStatus() != QProcess::NormalExit ||
        xclip.exitCode() != 0) {
        xclip.kill();
        xclip.waitForFinished();
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

std::optional<QString> readFromBehind(const test::PrivateDesktop& desktop) {
    const std::optional<QByteArray> bytes = readBytesFromBehind(desktop);
    return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
}

// Gives the keyboard to the visible window of that class once it shows.
bool focusWindowOfClass(const test::PrivateDesktop& desktop, const QString& windowClass) {
    const QDeadlineTimer deadline(test::scaled(15000));
    while (!desktop.run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, windowClass,
                                       u"windowfocus"_s, u"--sync"_s})) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// When the case ends the program.
enum class Moment {
    // While a paste into a Tk entry that refuses it is judged.
    pasteVerdict,
    // Once that paste has failed and its text waits on the clipboard for the user.
    textLeftForTheUser,
    // While a Qt field busy after each change is read until it shows the text written into it
    // through the accessibility bus.
    accessibilityWrite,
};

struct EndCase {
    const char* name;
    int signalNumber;
    Moment moment;
};

// A Tk entry that refuses the paste, in a window that stands still, is watched for seconds
// before the paste is told refused: the program ends during that verdict, with the user's
// clipboard (a text and an image) set aside and the dictation in its place; or once the
// verdict is in and the dictation waits on the clipboard for the user. A slow Qt field is read
// for seconds after the text was written into it: the program ends while it is, the user's
// clipboard untouched. The manager takes the clipboard over as the program goes: it holds the
// user's text and image after an end during the insertion, and never the dictation, which a
// reader behind never gets.
TEST(ProgramEndEndToEndTest, AnEndDuringAnInsertionGivesTheUsersClipboardBackNeverTheDictation) {
    const EndCase cases[] = {
        {"SIGTERM while the paste is judged", SIGTERM, Moment::pasteVerdict},
        {"Ctrl+C (SIGINT) while the paste is judged", SIGINT, Moment::pasteVerdict},
        {"SIGHUP once the text waits on the clipboard for the user", SIGHUP,
         Moment::textLeftForTheUser},
        {"SIGTERM while a slow field is read after the write", SIGTERM, Moment::accessibilityWrite},
    };
    const QTemporaryDir work;
    const QByteArray pcm =
        test::synthesizeSpeechSamples(work.path(), {u"open the window and write a letter"_s}, 0.6);
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PrivateDesktop desktop;
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
        const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
        if (!sound.running()) {
            PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
        }
        const std::unique_ptr<test::DesktopTool> keeper = startClipboardKeeper(desktop);
        ASSERT_TRUE(keeper->greeting().value(u"ready"_s).toBool())
            << keeper->errorOutput().toStdString();
        const std::unique_ptr<test::DesktopTool> tk = desktop.startTkWindow();
        if (!tk) {
            PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
        }
        const auto other = desktop.start(u"window"_s, test::PrivateDesktop::withQtAccessibility());
        ASSERT_FALSE(other->greeting().isEmpty()) << other->errorOutput().toStdString();
        // The user's clipboard, copied in another program that keeps running.
        other->request(test::DesktopTool::command(
            "copy", {{u"text"_s, u"user clip"_s},
                     {u"type"_s, u"image/png"_s},
                     {u"data"_s, QString::fromLatin1(kUserImage.toBase64())}}));
        ASSERT_EQ(readFromBehind(desktop).value_or(QString()), u"user clip"_s);
        if (c.moment == Moment::accessibilityWrite) {
            other->request(
                test::DesktopTool::command("set", {{u"text"_s, QString()}, {u"focus"_s, true}}));
            other->request(test::DesktopTool::command("slow", {{u"delayMs"_s, 3000}}));
            ASSERT_TRUE(focusWindowOfClass(desktop, u"pemroy_test_desktop"_s));
        } else {
            tk->request(test::DesktopTool::command(
                "set", {{u"text"_s, QString()}, {u"focus"_s, true}, {u"refuse"_s, true}}));
            ASSERT_TRUE(desktop.focusTkWindow());
        }

        QProcessEnvironment environment = desktop.environment();
        environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
        test::RunningProgram program(environment);
        ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
            << program.log().toStdString();
        const QStringList hotkey{u"ctrl+alt+space"_s};
        ASSERT_TRUE(desktop.run(u"xdotool"_s, QStringList{u"keydown"_s} + hotkey));
        const bool recording = program.waitFor(u"Recording with input"_s, 10000);
        if (recording) {
            EXPECT_TRUE(sound.say(pcm));
            program.readFor(int(pcm.size() / 32) + 1200);
        }
        desktop.run(u"xdotool"_s, QStringList{u"keyup"_s} + hotkey);
        ASSERT_TRUE(recording) << program.log().toStdString();

        // The dictation as the user pastes it by hand, into the other program given the
        // keyboard.
        QString dictated;
        switch (c.moment) {
        case Moment::pasteVerdict:
            ASSERT_TRUE(program.waitFor(u"Paste keyboard event posted"_s, 40000))
                << program.log().toStdString();
            ASSERT_FALSE(program.log().contains(u"Pasteboard before restore"_s))
                << "the verdict was in before the end: " << program.log().toStdString();
            break;
        case Moment::textLeftForTheUser:
            ASSERT_TRUE(program.waitFor(u"Text left on the clipboard for the user"_s, 60000))
                << program.log().toStdString();
            other->request(test::DesktopTool::command("set", {{u"focus"_s, true}}));
            ASSERT_TRUE(focusWindowOfClass(desktop, u"pemroy_test_desktop"_s));
            dictated = QString::fromUtf8(
                QByteArray::fromBase64(other->request(test::DesktopTool::command("clipboard"))
                                           .value(u"formats"_s)
                                           .toObject()
                                           .value(u"text/plain"_s)
                                           .toString()
                                           .toLatin1()));
            ASSERT_FALSE(dictated.isEmpty()) << program.log().toStdString();
            ASSERT_NE(dictated, u"user clip"_s);
            ASSERT_TRUE(desktop.focusTkWindow());
            break;
        case Moment::accessibilityWrite:
            ASSERT_TRUE(program.waitFor(u"whether the text went in is unknown so far"_s, 40000))
                << program.log().toStdString();
            break;
        }

        program.signal(c.signalNumber);
        ASSERT_TRUE(program.waitForEnd(20000)) << program.log().toStdString();
        EXPECT_TRUE(program.endedWell()) << program.log().toStdString();

        // The program waits for the manager's hand-over before it ends.
        const auto [kept, handOvers] = keptText(*keeper);
        const std::optional<QString> behind = readFromBehind(desktop);
        if (c.moment == Moment::textLeftForTheUser) {
            EXPECT_FALSE(kept.contains(dictated)) << "handed over: " << kept.toStdString();
            EXPECT_FALSE(behind && behind->contains(dictated))
                << "read from behind: " << behind->toStdString();
        } else {
            // Handed over as the user's, or never taken from the program that copied it.
            EXPECT_TRUE(handOvers == 0 || kept == u"user clip"_s)
                << "handed over: " << kept.toStdString() << "\n"
                << program.log().toStdString();
            EXPECT_EQ(behind.value_or(u"(nothing)"_s), u"user clip"_s)
                << program.log().toStdString();
            EXPECT_EQ(readBytesFromBehind(desktop, u"image/png"_s).value_or(QByteArray()),
                      kUserImage);
        }
        if (qEnvironmentVariableIsSet("PEMROY_E2E_LOG")) {
            std::printf("%s\n", program.log().toUtf8().constData());
        }
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace pemroy
