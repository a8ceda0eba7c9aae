// The real program on a private desktop with a file mention in the middle of a dictation: the
// hotkey held with xdotool, speech from the private sound server's microphone, "@", the
// palette's query and Return typed with the hotkey down, more speech, and the focused field of
// another application receiving both speeches with the file's reference between them.

#include "core/mention/git_fixture.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/support/user_defaults.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The title of the window that has the keyboard focus on the desktop.
QString focusedWindowName(const test::PrivateDesktop& desktop) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(desktop.environment());
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
    xdotool.waitForFinished(test::scaled(5000));
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// Plays the samples through the microphone and lets the program take them in.
void speak(const test::PrivateSoundServer& sound, test::RunningProgram& program,
           const QByteArray& pcm) {
    EXPECT_TRUE(sound.say(pcm));
    program.readFor(int(pcm.size() / 32) + 1200);
}

TEST(DictationMentionEndToEndTest, AFileChosenDuringTheRecordingLandsBetweenTheSpeeches) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));

    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);

    // A repository of the user's, registered in the program's settings.
    const test::GitFixture git;
    const QString root = git.makeRepository(QStringLiteral("project"));
    test::GitFixture::write(root, QStringLiteral("docs/readme.md"), "# Project\n");
    test::GitFixture::write(root, QStringLiteral("src/main.c"), "int main(void) { return 0; }\n");
    test::GitFixture::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
    test::GitFixture::git(
        root, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});

    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();

    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString settingsFolder = QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME")))
                                       .filePath(QStringLiteral("Pemroy"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    {
        UserDefaults defaults(QDir(settingsFolder).filePath(QStringLiteral("Pemroy.ini")));
        ApplicationEvents events;
        SettingsStore(defaults, events)
            .setMentionRepositories({test::GitFixture::repository(root)});
    }
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();

    const auto xdotool = [&desktop](const QStringList& arguments) {
        return desktop.run(QStringLiteral("xdotool"), arguments);
    };
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    const bool recording = program.waitFor(QStringLiteral("Recording with input"), 10000);
    if (recording) {
        speak(sound, program, pcm);
        // "@" with the hotkey still held.
        xdotool({QStringLiteral("type"), QStringLiteral("@")});
    }
    const bool requested =
        recording && program.waitFor(QStringLiteral("Mention palette requested"), 10000);
    const bool listed =
        requested && program.waitFor(QStringLiteral("Mention palette listed files=2"), 10000);
    // The palette has the keyboard once its window has the focus, the dictation chord still
    // down: the query and Return are typed with Ctrl, Alt and Space held, and mean what they
    // mean without the hotkey's modifiers.
    const QDeadlineTimer focusDeadline(test::scaled(10000));
    while (listed && focusedWindowName(desktop) != QStringLiteral("Pemroy") &&
           !focusDeadline.hasExpired()) {
        program.readFor(50);
    }
    const bool yielded = listed && program.waitFor(QStringLiteral("Keyboard yielded"), 10000);
    if (yielded) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("readme")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    // The recording resumes once the speech before the mention is recognised, which takes as
    // long as the end of a dictation.
    const bool resumed =
        yielded && program.waitFor(QStringLiteral("Recording resumed after mention"), 40000);
    // The recording goes on hands-free after the palette: the key's release does not end it.
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
    ASSERT_TRUE(resumed) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(QStringLiteral("inserted=true")))
        << program.log().toStdString();

    // A second press ends the hands-free recording: the release of the first was seen, or this
    // press would count as the held key repeating.
    speak(sound, program, pcm);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    const std::optional<QString> inserted = program.waitFor(
        QRegularExpression(QStringLiteral("Pipeline completed processedChars=(\\d+)")), 40000);
    ASSERT_TRUE(inserted.has_value()) << program.log().toStdString();
    const QString fieldText = window->request(test::DesktopTool::command("state"))
                                  .value(QStringLiteral("text"))
                                  .toString();
    std::printf("recognised and inserted: \"%s\"\n", fieldText.toUtf8().constData());
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^(.*\\S) @docs/readme\\.md (\\S.*)$")).match(fieldText);
    EXPECT_TRUE(parts.hasMatch()) << fieldText.toStdString() << "\n" << program.log().toStdString();
    EXPECT_FALSE(program.log().contains(QStringLiteral("Error: "))) << program.log().toStdString();
    if (qEnvironmentVariableIsSet("PEMROY_E2E_LOG")) {
        std::printf("%s\n", program.log().toUtf8().constData());
    }
}

// A keyboard whose layout in use types no "@" (Russian) beside one that does: the key that types
// it there opens the palette while the Russian layout is in use. With no layout that types it,
// the recorder panel says so.
TEST(DictationMentionEndToEndTest, TheMentionKeyIsTheAtSignOfAnyLayoutOfTheKeyboard) {
    struct Case {
        const char* layout;
        bool paletteOpens;
    };
    const Case cases[] = {{"ru,us", true}, {"ru", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // The layout stays when the last client leaves.
        const test::PrivateDesktop desktop({QStringLiteral("-noreset")});
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
        const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
        if (!sound.running()) {
            PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
        }
        const std::unique_ptr<test::DesktopTool> probe = desktop.startAccessibilityProbe();
        if (!probe) {
            PEMROY_SKIP_UNLESS_CI() << "Debian's Python cannot read the accessibility bus here";
        }
        const test::GitFixture git;
        const QString root = git.makeRepository(QStringLiteral("project"));
        test::GitFixture::write(root, QStringLiteral("readme.md"), "# Project\n");
        test::GitFixture::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
        test::GitFixture::git(
            root, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});

        QProcessEnvironment environment = test::englishProgramEnvironment(desktop);
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
        const QString settingsFolder = QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME")))
                                           .filePath(QStringLiteral("Pemroy"));
        ASSERT_TRUE(QDir().mkpath(settingsFolder));
        {
            UserDefaults defaults(QDir(settingsFolder).filePath(QStringLiteral("Pemroy.ini")));
            ApplicationEvents events;
            SettingsStore(defaults, events)
                .setMentionRepositories({test::GitFixture::repository(root)});
        }
        const auto xdotool = [&desktop](const QStringList& arguments) {
            return desktop.run(QStringLiteral("xdotool"), arguments);
        };
        // The first group is the one in use.
        ASSERT_TRUE(desktop.run(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QString::fromLatin1(c.layout)}));
        test::RunningProgram program(environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << program.log().toStdString();

        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
        ASSERT_TRUE(program.waitFor(QStringLiteral("Recording with input"), 10000))
            << program.log().toStdString();
        if (c.paletteOpens) {
            EXPECT_TRUE(program.waitFor(QStringLiteral("Registered mention hotkey"), 10000))
                << program.log().toStdString();
            // Shift+2, where the English layout has "@" and the Russian one a quotation mark.
            xdotool({QStringLiteral("key"), QStringLiteral("shift+2")});
            EXPECT_TRUE(program.waitFor(QStringLiteral("Mention palette requested"), 10000))
                << program.log().toStdString();
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        } else {
            EXPECT_TRUE(
                test::waitForName(*probe, program.processId(),
                                  test::english("floatingRecorder.mentionKeyUnavailableNotice")))
                << test::namesOnScreen(*probe, program.processId())
                       .join(QStringLiteral(" | "))
                       .toStdString()
                << program.log().toStdString();
        }
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
        program.readFor(300);
    }
}

} // namespace
} // namespace pemroy
