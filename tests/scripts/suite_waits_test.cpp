// A test waits for an event until a deadline that grows with the machine's load: a deadline
// fixed in the source holds on a quiet machine and fails on a loaded one, where every step of a
// recogniser or a private desktop takes longer. Only a pause (a wait for nothing) keeps a set
// time.
#include "scripts/this_build_registration.h"
#include "support/scaled_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace pemroy {
namespace {

// The arguments of each call of `function` in `text`, split at the call's own commas, with the
// line it starts on.
struct Call {
    int line = 0;
    QStringList arguments;
};

QList<Call> callsOf(const QString& function, const QString& text) {
    QList<Call> calls;
    const QRegularExpression start(QStringLiteral("\\b%1\\s*\\(").arg(function));
    for (const QRegularExpressionMatch& match : start.globalMatch(text)) {
        Call call;
        call.line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        QString argument;
        int depth = 1;
        QChar quote;
        for (qsizetype i = match.capturedEnd(); i < text.size() && depth > 0; ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) {
                if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                    argument += c;
                    argument += text.at(++i);
                    continue;
                }
                if (c == quote) {
                    quote = QChar();
                }
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (QStringLiteral("([{").contains(c)) {
                ++depth;
            } else if (QStringLiteral(")]}").contains(c) && --depth == 0) {
                break;
            } else if (c == QLatin1Char(',') && depth == 1) {
                call.arguments.append(argument.trimmed());
                argument.clear();
                continue;
            }
            argument += c;
        }
        call.arguments.append(argument.trimmed());
        calls.append(call);
    }
    return calls;
}

// Every spinUntil that is given a deadline for something to happen (or not to) has it scaled;
// only a spin for a set time, over a condition that never holds, keeps it as it is.
TEST(SuiteWaitsTest, EveryDeadlineOfAWaitForAnEventGrowsWithTheLoad) {
    const QRegularExpression never(QStringLiteral("^\\[\\]\\s*\\{\\s*return false;\\s*\\}$"));
    QStringList found;
    QDirIterator files(QStringLiteral(PEMROY_SOURCE_DIR "/tests"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const Call& call : callsOf(QStringLiteral("spinUntil"), text)) {
            if (call.arguments.size() >= 2 && !never.match(call.arguments.at(0)).hasMatch() &&
                !call.arguments.at(1).contains(QStringLiteral("scaled("))) {
                found.append(QStringLiteral("%1:%2: %3")
                                 .arg(file.fileName())
                                 .arg(call.line)
                                 .arg(call.arguments.at(1)));
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "deadlines that do not grow with the load:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// The same for the other ways a test sets a deadline: a process's or a socket's wait, a deadline
// timer, a timer's elapsed time. A number below a second is a pause or a poll's step, not a
// deadline; one of a second or more is given through scaled().
TEST(SuiteWaitsTest, EveryOtherDeadlineGrowsWithTheLoad) {
    const QRegularExpression fixed(QStringLiteral(
        "(\\bwaitFor(Started|Finished|ReadyRead|Connected|BytesWritten)\\(|\\bQDeadlineTimer"
        "(\\s+\\w+)?\\(|\\bsetRemainingTime\\(|\\belapsed\\(\\)\\s*<)\\s*([0-9][0-9']*)\\b"));
    QStringList found;
    QDirIterator files(QStringLiteral(PEMROY_SOURCE_DIR "/tests"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : fixed.globalMatch(text)) {
            if (match.captured(4).remove(QLatin1Char('\'')).toLongLong() >= 1000) {
                found.append(QStringLiteral("%1:%2: %3")
                                 .arg(file.fileName())
                                 .arg(text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1)
                                 .arg(match.captured(0)));
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "deadlines that do not grow with the load:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// The time limit CTest gives each of this build's tests that `pattern` picks, by name, with
// PEMROY_TEST_TIME_FACTOR at `factor`. CTest reads the build's tests from a folder of this test's
// own, so that nothing of its own lands in the build folder.
std::map<QString, double> timeLimits(const QString& pattern, const QString& factor) {
    std::map<QString, double> limits;
    const QTemporaryDir folder;
    test::registerThisBuildsTests(QDir(folder.path()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMROY_TEST_TIME_FACTOR"), factor);
    QProcess ctest;
    ctest.setProcessEnvironment(environment);
    ctest.setWorkingDirectory(folder.path());
    ctest.start(QStringLiteral("ctest"),
                {QStringLiteral("--show-only=json-v1"), QStringLiteral("-R"), pattern});
    EXPECT_TRUE(ctest.waitForFinished(test::scaled(120000))) << "ctest did not end";
    const QJsonArray tests =
        QJsonDocument::fromJson(ctest.readAllStandardOutput())[QStringLiteral("tests")].toArray();
    for (const QJsonValue& listed : tests) {
        for (const QJsonValue& property : listed[QStringLiteral("properties")].toArray()) {
            if (property[QStringLiteral("name")] == QStringLiteral("TIMEOUT")) {
                limits[listed[QStringLiteral("name")].toString()] =
                    property[QStringLiteral("value")].toDouble();
            }
        }
    }
    EXPECT_FALSE(limits.empty()) << QString::fromUtf8(ctest.readAllStandardError()).toStdString();
    return limits;
}

// CTest's time limit only stops a test that hangs, and it grows with the load as the deadlines
// inside the tests do: a test that waits its scaled deadline out to say what did not happen is
// not stopped before it can say it. Asked for a machine twice as slow, every test, quick or long,
// gets twice as long, and at a factor well above the load the limits follow the factor alone.
TEST(SuiteWaitsTest, CTestsTimeLimitOfEachTestGrowsWithTheLoad) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("ctest")).isEmpty())
        << "ctest is not installed";
    // A quick test and a long one.
    const QString pattern =
        QStringLiteral("^(SuiteWaitsTest\\.CTests|PocketSphinxRecognitionTest\\.)");
    const std::map<QString, double> slow = timeLimits(pattern, QStringLiteral("100"));
    const std::map<QString, double> slower = timeLimits(pattern, QStringLiteral("200"));
    ASSERT_EQ(slow.size(), slower.size());
    for (const auto& [name, limit] : slow) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(slower.contains(name));
        EXPECT_EQ(slower.at(name), 2 * limit);
        // A minute at least on a quiet machine.
        EXPECT_GE(limit, 100 * 60);
    }
}

} // namespace
} // namespace pemroy
