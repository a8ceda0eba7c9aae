// The real program on a private desktop: X server, session and accessibility buses, a sound
// server whose microphone plays synthesised speech, the hotkey held with xdotool and a small Qt
// window whose field receives the text.

#include "core/text/text_measure.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/synthesized_speech.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The program's log as it runs (it logs to stderr).
class ProgramOutput {
public:
    explicit ProgramOutput(QProcess& program) : program_(program) {}

    // Reads until `pattern` has been logged; its first capture, or the whole match.
    std::optional<QString> waitFor(const QRegularExpression& pattern, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            text_ += QString::fromUtf8(program_.readAll());
            const QRegularExpressionMatch match = pattern.match(text_);
            if (match.hasMatch()) {
                return match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
            }
            if (deadline.hasExpired() || program_.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            program_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    bool waitFor(const QString& fragment, int timeoutMs) {
        return waitFor(QRegularExpression(QRegularExpression::escape(fragment)), timeoutMs)
            .has_value();
    }
    // Keeps reading for a while, as time passes for whoever holds a key.
    void readFor(int milliseconds) {
        waitFor(QRegularExpression(QStringLiteral("(?!)")), milliseconds);
    }
    const QString& text() const { return text_; }

private:
    QProcess& program_;
    QString text_;
};

bool xdotool(const test::PrivateDesktop& desktop, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(desktop.environment());
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/pemroy"));
}

TEST(DictationEndToEndTest, HeldHotkeyPutsSpokenWordsIntoTheFocusedFieldOfAnotherApplication) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound({QStringLiteral(
        "module-pipe-source source_name=virtmic file=%1/microphone format=s16le rate=16000 "
        "channels=1")});
    if (!sound.running()) {
        GTEST_SKIP() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(programPath())) << programPath().toStdString();

    // One second of speech and silence after it, as raw 16 kHz mono samples for the
    // microphone's pipe.
    const QTemporaryDir work;
    const QString speech = test::synthesizeSpeech(
        work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
    const QString samples = work.filePath(QStringLiteral("speech.raw"));
    test::detail::runTool(QStringLiteral("sox"),
                          {speech, QStringLiteral("-t"), QStringLiteral("raw"), samples});
    QFile samplesFile(samples);
    ASSERT_TRUE(samplesFile.open(QIODevice::ReadOnly));
    const QByteArray pcm = samplesFile.readAll();
    const int speechMs = int(pcm.size() / 32);

    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();

    QProcess program;
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer startup;
    startup.start();
    program.start(programPath(), {});
    ProgramOutput output(program);
    ASSERT_TRUE(output.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
        << output.text().toStdString();
    std::printf("start-up to a registered hotkey: %lld ms\n", startup.elapsed());

    // Push-to-talk: the recording starts while the key is down, the microphone speaks, and the
    // key comes up well after the one-second threshold.
    ASSERT_TRUE(xdotool(desktop, {QStringLiteral("keydown"), QStringLiteral("alt+space")}));
    const bool recording = output.waitFor(QStringLiteral("Recording with input"), 10000);
    if (recording) {
        QFile microphone(QDir(sound.directory()).filePath(QStringLiteral("microphone")));
        EXPECT_TRUE(microphone.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        EXPECT_EQ(microphone.write(pcm), pcm.size());
        microphone.close();
        output.readFor(speechMs + 1200);
    }
    xdotool(desktop, {QStringLiteral("keyup"), QStringLiteral("alt+space")});
    ASSERT_TRUE(recording) << output.text().toStdString();

    const std::optional<QString> inserted = output.waitFor(
        QRegularExpression(QStringLiteral("Pipeline completed processedChars=(\\d+)")), 40000);
    ASSERT_TRUE(inserted.has_value()) << output.text().toStdString();
    const QString fieldText =
        window->request(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("state")}})
            .value(QStringLiteral("text"))
            .toString();
    std::printf("recognised and inserted: \"%s\"\n", fieldText.toUtf8().constData());
    // The field was empty: it holds exactly what the program inserted, and something was.
    EXPECT_GT(inserted->toInt(), 0);
    EXPECT_EQ(text::characterCount(fieldText), inserted->toInt()) << output.text().toStdString();
    EXPECT_EQ(fieldText, text::trimmedWhitespaceAndNewlines(fieldText));
    for (const char* stage : {"stage=encoding", "stage=transcribing", "stage=processing",
                              "stage=pasting autoPaste=true"}) {
        EXPECT_TRUE(output.text().contains(QString::fromLatin1(stage))) << stage;
    }
    EXPECT_FALSE(output.text().contains(QStringLiteral("Error: "))) << output.text().toStdString();

    if (qEnvironmentVariableIsSet("PEMROY_E2E_LOG")) {
        std::printf("%s\n", output.text().toUtf8().constData());
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
} // namespace pemroy
