// The real program's settings window on a private desktop, read through the accessibility
// bus: a second start of the program opens the settings of the instance that runs.

#include "core/localization/display_language.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::DesktopTool;
using test::english;
using test::englishProgramEnvironment;
using test::namesOnScreen;
using test::waitForName;

TEST(SettingsEndToEndTest, ASecondStartOpensTheSettingsOfTheRunningInstance) {
    const test::ScopedPlatform texts;
    const test::PrivateDesktop desktop;
    const std::unique_ptr<DesktopTool> probe =
        desktop.available() ? desktop.startAccessibilityProbe() : nullptr;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    if (!test::PrivateSoundServer::installed()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    if (!probe) {
        GTEST_SKIP() << "Debian's Python cannot read the accessibility bus here";
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    ASSERT_TRUE(sound.running()) << sound.log();
    QProcessEnvironment environment = englishProgramEnvironment(desktop);
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();
    EXPECT_FALSE(namesOnScreen(*probe, program.processId())
                     .contains(english("settings.general.section.hotkey")));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(test::RunningProgram::path(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAll()).contains(u"settings window was opened"_s));

    ASSERT_TRUE(program.waitFor(u"Settings window show requested (isVisible=0)"_s, 10000))
        << program.log().toStdString();
    EXPECT_TRUE(
        waitForName(*probe, program.processId(), english("settings.general.section.hotkey")))
        << namesOnScreen(*probe, program.processId()).join(u" | "_s).toStdString();
}

} // namespace
} // namespace pemroy
