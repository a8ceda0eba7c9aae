// The language the real program speaks on a desktop set up in a language it has no texts in.

#include "app/translate_selection_command.h"
#include "platform/linux/apertium_translation_engine.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// What `pemroy --translate-selection` printed on stderr for the text.
QString refusalOf(const QProcessEnvironment& environment, const QByteArray& text) {
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(test::RunningProgram::path(), {TranslateSelectionCommand::kOption});
    client.write(text);
    client.closeWriteChannel();
    EXPECT_TRUE(client.waitForFinished(test::scaled(60000)));
    EXPECT_EQ(client.exitCode(), 1) << client.readAllStandardOutput().toStdString();
    return QString::fromUtf8(client.readAllStandardError());
}

// With LANG=fr_FR.UTF-8 every message, notice and window was in Japanese. On a desktop in a
// language the program has no texts in, it reads English, as untranslated programs do; Japanese
// only where the user's languages name it (LANGUAGE, as gettext reads it).
TEST(DesktopLanguageEndToEndTest, ADesktopInALanguageTheProgramLacksReadsEnglish) {
    const test::ScopedPlatform platform;
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    if (ApertiumTranslationEngine().status(QStringLiteral("en"), QStringLiteral("es")) !=
        TranslationPairStatus::installed) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));
    // The refusal names the pair's languages as its own language does: a Japanese sentence
    // read "テキストがEnglishでもEspañolでもありません".
    struct Case {
        const char* name;
        QString language;
        QString list;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"French", QStringLiteral("fr_FR.UTF-8"), QString(),
         QStringLiteral("The text is in neither English nor Spanish")},
        {"French, then Japanese", QStringLiteral("fr_FR.UTF-8"), QStringLiteral("fr:ja"),
         QStringLiteral("テキストが英語でもスペイン語でもありません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("LANG"), c.language);
        if (!c.list.isEmpty()) {
            environment.insert(QStringLiteral("LANGUAGE"), c.list);
        }
        test::RunningProgram program(environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered translation hotkey"), 20000))
            << program.log().toStdString();
        EXPECT_EQ(refusalOf(environment, "Das Haus ist groß und schön.").toStdString(),
                  (QStringLiteral("pemroy: ") + c.refusal + QLatin1Char('\n')).toStdString());
    }
}

} // namespace
} // namespace pemroy
