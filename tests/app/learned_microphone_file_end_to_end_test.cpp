// The real program with something other than a file of its own where it keeps what its
// recogniser learned of the microphone (~/.cache/Pemroy/cepstral-mean).

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QFile>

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

} // namespace
} // namespace pemroy
