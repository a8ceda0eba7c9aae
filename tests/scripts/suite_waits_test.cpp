// A test waits for an event until a deadline that grows with the machine's load: a deadline
// fixed in the source holds on a quiet machine and fails on a loaded one, where every step of a
// recogniser or a private desktop takes longer. Only a pause (a wait for nothing) keeps a set
// time.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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

} // namespace
} // namespace pemroy
