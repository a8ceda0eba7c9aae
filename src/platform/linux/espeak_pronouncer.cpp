#include "platform/linux/espeak_pronouncer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace pemroy {
namespace {

// Quiet, IPA on standard output, phonemes apart by "_" (the voice's own division: a phoneme
// such as "aɪ" or "tʃ" is two characters that a split by characters would tear apart).
const QStringList kArguments = {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-q"),
                                QStringLiteral("--ipa"), QStringLiteral("--sep=_")};

// The voice answers every line of its input with one line; the words of a line ("k8s" is
// read as three) are apart by spaces.
std::optional<QStringList> phonemesOfLine(const QString& line) {
    static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
    QStringList phonemes = line.split(separators, Qt::SkipEmptyParts);
    if (phonemes.isEmpty()) {
        return std::nullopt;
    }
    return phonemes;
}

// A word with a line break would be read as two lines.
bool isOneWord(const QString& word) {
    return std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

EspeakPronouncer::EspeakPronouncer(QString program, int timeout_ms)
    : program_(std::move(program)), timeout_ms_(timeout_ms) {}

QList<std::optional<QStringList>> EspeakPronouncer::pronounce(const QStringList& words) const {
    QList<std::optional<QStringList>> result(words.size());
    if (words.isEmpty()) {
        return result;
    }
    QByteArray input;
    for (const QString& word : words) {
        // Such a word's line stays empty, so the lines still answer the words one to one.
        if (isOneWord(word)) {
            input += word.toUtf8();
        }
        input += '\n';
    }
    const QDeadlineTimer deadline(timeout_ms_);
    QProcess process;
    process.start(program_, kArguments);
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(int(deadline.remainingTime())) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    // The output ends with a line break: nothing follows the last line.
    if (lines.size() != words.size() + 1 || !lines.last().isEmpty()) {
        return result;
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (isOneWord(words[i])) {
            result[i] = phonemesOfLine(lines[i]);
        }
    }
    return result;
}

} // namespace pemroy
