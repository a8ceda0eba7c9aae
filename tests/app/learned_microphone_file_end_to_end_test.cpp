// The real program with something other than a file of its own where it keeps what its
// recogniser learned of the microphone (~/.cache/Pemroy/cepstral-mean).

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

// A FIFO there held the start for ever, waiting for a writer: no tray icon, no window, no log
// line, and every later start said the program was running already. It starts as ever, and the
// log says why the file was not read.
TEST(LearnedMicrophoneFileEndToEndTest, AFifoInThePlaceOfTheFileDoesNotHoldUpTheStart) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString cache = QDir(environment.value(QStringLiteral("XDG_CACHE_HOME")))
                              .filePath(QStringLiteral("Pemroy"));
    ASSERT_TRUE(QDir().mkpath(cache));
    const QString fifo = QDir(cache).filePath(QStringLiteral("cepstral-mean"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();
    // Read when the recogniser's first decoder loads, in the background.
    EXPECT_TRUE(program.waitFor(QStringLiteral("cepstral-mean was not read: it is not a regular "
                                               "file"),
                                60000))
        << program.log().toStdString();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file holding a mean from which speech gives no word, though within the bounds speech
// gives: the model's mean and 46 to 49 more in every value. Every dictation said "No speech
// was detected", start after start, and nothing replaced the file: a dictation that hears
// nothing keeps no mean. The first dictation puts its words into the field, and the mean it
// learned takes the file's place.
TEST(LearnedMicrophoneFileEndToEndTest, AMeanFromWhichSpeechGivesNoWordIsReplacedByTheFirst) {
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
        work.path(), {QStringLiteral("please send the report before noon tomorrow")}, 0.6);
    const int speechMs = int(pcm.size() / 32);
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString cache = QDir(environment.value(QStringLiteral("XDG_CACHE_HOME")))
                              .filePath(QStringLiteral("Pemroy"));
    ASSERT_TRUE(QDir().mkpath(cache));
    const QString meanFile = QDir(cache).filePath(QStringLiteral("cepstral-mean"));
    const QByteArray deaf = "90,43.71,48.88,54.09,51.48,44.93,47.63,47.22,43.92,46.95,42.55,"
                            "47.58,50.17\n";
    {
        QFile file(meanFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(deaf);
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();

    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << program.log().toStdString();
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
        QRegularExpression(QStringLiteral("Pipeline completed processedChars=(\\d+)|Error: .*")),
        60000);
    ASSERT_TRUE(inserted.has_value()) << program.log().toStdString();
    EXPECT_GT(inserted->toInt(), 0) << program.log().toStdString();
    const QString fieldText = window->request(test::DesktopTool::command("state"))
                                  .value(QStringLiteral("text"))
                                  .toString();
    EXPECT_FALSE(fieldText.trimmed().isEmpty()) << program.log().toStdString();

    // Written by the recogniser's own thread, a moment after the dictation.
    const QDeadlineTimer written(test::scaled(20000));
    while (contentOf(meanFile) == deaf && !written.hasExpired()) {
        program.readFor(50);
    }
    const QByteArray learned = contentOf(meanFile);
    EXPECT_NE(learned, deaf) << program.log().toStdString();
    EXPECT_EQ(learned.trimmed().split(',').size(), 13) << learned.toStdString();
}

} // namespace
} // namespace pemroy
