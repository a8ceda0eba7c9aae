// A test that cannot run here is skipped, which CTest counts as passed: under CI, where the
// set-up installs every tool, it fails instead and says why, and a run with any skip fails.
#include "scripts/script_stand_ins.h"
#include "scripts/this_build_registration.h"
#include "support/skip_unless_ci.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace pemroy {
namespace {

constexpr char kAskedToSkip[] = "PEMROY_TEST_ASKED_TO_SKIP";

// Runs this test again in a process of its own, asked to skip the whole test or one case of a
// table (which goes on to the next case), in the environment given.
TEST(SuiteSkipsTest, UnderCiASkipFailsWithItsReason) {
    if (const QByteArray asked = qgetenv(kAskedToSkip); asked == "test") {
        PEMROY_SKIP_UNLESS_CI() << "the tool is missing";
    } else if (asked == "case") {
        int ran = 0;
        for (const bool installed : {false, true}) {
            if (!installed) {
                PEMROY_CASE_SKIPPED_UNLESS_CI() << "the tool is missing";
                continue;
            }
            ++ran;
        }
        EXPECT_EQ(ran, 1) << "the case after the one left out did not run";
        return;
    }
    struct Case {
        const char* ci;
        bool fails;
    };
    const Case cases[] = {{nullptr, false}, {"", false},   {"false", false},
                          {"0", false},     {"no", false}, {"true", true},
                          {"1", true},      {"yes", true}, {" TRUE ", true}};
    for (const Case& c : cases) {
        for (const char* skipped : {"test", "case"}) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kAskedToSkip), QString::fromLatin1(skipped));
            environment.remove(QStringLiteral("CI"));
            // Run on its own, not by CTest: a skip ends it as GoogleTest ends it.
            environment.remove(QStringLiteral("PEMROY_TEST_SKIPPED_CODE"));
            if (c.ci != nullptr) {
                environment.insert(QStringLiteral("CI"), QString::fromLatin1(c.ci));
            }
            QProcess run;
            run.setProcessEnvironment(environment);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SuiteSkipsTest.UnderCiASkipFailsWithItsReason")});
            ASSERT_TRUE(run.waitForFinished(test::scaled(120000))) << "the child did not end";
            const QString output = QString::fromUtf8(run.readAll());
            const std::string ci = std::string(c.ci != nullptr ? c.ci : "unset") + ", a " + skipped;
            EXPECT_EQ(run.exitCode(), c.fails ? 1 : 0) << ci << "\n" << output.toStdString();
            // What CTest reads as a skip.
            EXPECT_EQ(output.contains(QStringLiteral("[  SKIPPED ]")), !c.fails)
                << ci << "\n"
                << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("the tool is missing")))
                << ci << "\n"
                << output.toStdString();
        }
    }
}

constexpr char kChildRole[] = "PEMROY_TEST_SUITE_CHILD";

// What this test does when `scripts/test` runs it as a child.
void actAsChild(const QByteArray& role) {
    if (role == "fails") {
        // As a test that prints a child's output or a log.
        std::cout << "[  SKIPPED ] words a failing test printed\n";
        ADD_FAILURE() << "the child fails";
    } else if (role == "skips" || role == "skips-unseen") {
        if (role == "skips-unseen") {
            // As a shim that hides CI from the test would.
            qunsetenv("CI");
        }
        // Past the macro that fails under CI, as a skip of GoogleTest's own would be.
        GTEST_SKIP_("the child skips");
    }
}

// `scripts/test` over the registration of this build's tests, run through the real CTest with
// only this test picked (the building, the packages and the format check stand-ins): a failing
// test is a failure whatever it printed, a run without tests fails, and under CI a run in which
// any test was skipped fails, however the skip came about.
TEST(SuiteSkipsTest, UnderCiARunWithASkipFailsAndAFailureNeverPassesAsASkip) {
    if (const QByteArray role = qgetenv(kChildRole); !role.isEmpty()) {
        actAsChild(role);
        return;
    }
    const QString ctest = QStandardPaths::findExecutable(QStringLiteral("ctest"));
    ASSERT_FALSE(ctest.isEmpty()) << "ctest is not installed";
    test::ToolFolder tools;
    tools.link(QStringLiteral("ctest"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("echo 'install ok installed'"));
    tools.script(QStringLiteral("nproc"), QStringLiteral("echo 1"));
    for (const char* tool : {"cmake", "clang-format", "xargs", "git"}) {
        tools.script(QString::fromLatin1(tool), QStringLiteral("exit 0"));
    }

    struct Case {
        const char* name;
        // What the child does; empty: the build has no tests.
        const char* role;
        // CI's value; none: not set.
        const char* ci;
        bool runFails;
        // How CTest counts the child, in its own words.
        const char* counted;
    };
    const Case cases[] = {
        {"a failure that printed a skip's words, under CI", "fails", "true", true, "***Failed"},
        {"a failure that printed a skip's words", "fails", nullptr, true, "***Failed"},
        {"a skip, under CI", "skips", "true", true, "***Failed"},
        {"a skip, under CI=yes", "skips", "yes", true, "***Failed"},
        {"a skip", "skips", nullptr, false, "***Skipped"},
        {"a skip, CI=false", "skips", "false", false, "***Skipped"},
        {"a skip CI was hidden from, under CI", "skips-unseen", "true", true, "***Skipped"},
        {"a skip CI=yes was hidden from", "skips-unseen", "yes", true, "***Skipped"},
        {"no tests, under CI", "", "true", true, "No tests were found"},
        {"no tests", "", nullptr, true, "No tests were found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir build;
        if (*c.role != '\0') {
            test::registerThisBuildsTests(QDir(build.path()));
        } else {
            QFile registration(build.filePath(QStringLiteral("CTestTestfile.cmake")));
            ASSERT_TRUE(registration.open(QIODevice::WriteOnly));
        }
        QStringList environment{QStringLiteral("PEMROY_BUILD_DIR=") + build.path(),
                                QString::fromLatin1(kChildRole) + QLatin1Char('=') +
                                    QString::fromLatin1(c.role)};
        if (c.ci != nullptr) {
            environment.append(QStringLiteral("CI=") + QString::fromLatin1(c.ci));
        }

        const test::ScriptRun run = test::runScript(
            QStringLiteral("scripts/test"), tools, environment,
            {QStringLiteral("-R"), QStringLiteral("^SuiteSkipsTest\\.UnderCiARunWithASkip")});

        EXPECT_EQ(run.exitCode != 0, c.runFails) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.counted)))
            << run.output.toStdString();
    }
}

// Every skip goes through the macros that fail under CI: neither GoogleTest's own skip nor a case
// left out with a printed word, which passes unseen.
TEST(SuiteSkipsTest, NoTestSkipsPastTheMacro) {
    const QString plainSkip = QStringLiteral("GTEST_") + QStringLiteral("SKIP(");
    const QRegularExpression printedSkip(QStringLiteral("(printf|std::cout|std::cerr)[^;]*skip") +
                                         QStringLiteral("ped[^;]*;\\s*continue;"));
    QStringList found;
    QDirIterator files(QStringLiteral(PEMROY_SOURCE_DIR "/tests"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        if (text.contains(plainSkip) || text.contains(printedSkip)) {
            found.append(file.fileName());
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace pemroy
