// A test that cannot run here is skipped, which CTest counts as passed: under CI, where the
// set-up installs every tool, it fails instead and says why.
#include "support/skip_unless_ci.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

constexpr char kAskedToSkip[] = "PEMROY_TEST_ASKED_TO_SKIP";

// Runs this test again in a process of its own, asked to skip, in the environment given.
TEST(SuiteSkipsTest, UnderCiASkipFailsWithItsReason) {
    if (qEnvironmentVariableIsSet(kAskedToSkip)) {
        PEMROY_SKIP_UNLESS_CI() << "the tool is missing";
    }
    struct Case {
        const char* ci;
        bool fails;
    };
    const Case cases[] = {{nullptr, false}, {"false", false}, {"true", true}, {"1", true}};
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kAskedToSkip), QStringLiteral("1"));
        environment.remove(QStringLiteral("CI"));
        if (c.ci != nullptr) {
            environment.insert(QStringLiteral("CI"), QString::fromLatin1(c.ci));
        }
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SuiteSkipsTest.UnderCiASkipFailsWithItsReason")});
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString output = QString::fromUtf8(run.readAll());
        const std::string ci = c.ci != nullptr ? c.ci : "unset";
        EXPECT_EQ(run.exitCode(), c.fails ? 1 : 0) << ci << "\n" << output.toStdString();
        // What CTest reads as a skip.
        EXPECT_EQ(output.contains(QStringLiteral("[  SKIPPED ]")), !c.fails)
            << ci << "\n"
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("the tool is missing"))) << ci << "\n"
                                                                            << output.toStdString();
    }
}

// Every skip goes through the macro that fails under CI.
TEST(SuiteSkipsTest, NoTestSkipsPastTheMacro) {
    const QString plainSkip = QStringLiteral("GTEST_") + QStringLiteral("SKIP(");
    QStringList found;
    QDirIterator files(QStringLiteral(PEMROY_SOURCE_DIR "/tests"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        if (QString::fromUtf8(file.readAll()).contains(plainSkip)) {
            found.append(file.fileName());
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace pemroy
