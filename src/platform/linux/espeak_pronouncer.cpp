#include "platform/linux/espeak_pronouncer.h"

#include "platform/support/logger.h"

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

// How often a run looks whether its caller has stopped.
constexpr int kStopCheck_ms = 100;

Logger pronouncerLogger() {
    return Logger(QStringLiteral("EspeakPronouncer"));
}

// The voice answers most lines of its input with one line; the words of a line ("k8s" is read
// as three) are apart by spaces.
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

struct EspeakPronouncer::Run {
    enum class Outcome {
        // One line for each word.
        answered,
        // Another number of lines: they cannot be matched to the words.
        misread,
        // The program ended with a failure.
        failed,
        // No answer: the program is missing, ran out of time, or the caller stopped.
        unanswered,
    };
    Outcome outcome = Outcome::unanswered;
    QStringList lines;
    QString reason;
};

struct EspeakPronouncer::Tally {
    // Words the program answered with other than one line even alone, or failed on alone.
    qsizetype misread = 0;
    qsizetype failed = 0;
    // Words of runs without an answer, and why the last of them had none.
    qsizetype unanswered = 0;
    QString reason;
    // Whether the program runs at all, once a run has failed.
    std::optional<bool> runs;
};

EspeakPronouncer::EspeakPronouncer(QString program, int timeout_ms, Stopped stopped)
    : program_(std::move(program)), timeout_ms_(timeout_ms), stopped_(std::move(stopped)) {}

QList<std::optional<QStringList>> EspeakPronouncer::pronounce(const QStringList& words) const {
    QList<std::optional<QStringList>> result(words.size());
    Tally tally;
    for (qsizetype first = 0; first < words.size(); first += kBatchWords) {
        spell(words, first, std::min(kBatchWords, words.size() - first), result, tally);
    }
    if (isStopped()) {
        return result;
    }
    const Logger log = pronouncerLogger();
    if (tally.misread > 0) {
        log.error(QStringLiteral("espeak-ng answered %{public}ld of %{public}ld words with other "
                                 "than one line of phonemes; they are left out"),
                  tally.misread, words.size());
    }
    if (tally.failed > 0) {
        log.error(QStringLiteral("espeak-ng failed on %{public}ld of %{public}ld words; they are "
                                 "left out"),
                  tally.failed, words.size());
    }
    if (tally.unanswered > 0) {
        log.error(QStringLiteral("espeak-ng spelled none of %{public}ld of %{public}ld words: "
                                 "%{public}s"),
                  tally.unanswered, words.size(), tally.reason);
    }
    return result;
}

void EspeakPronouncer::spell(const QStringList& words, qsizetype first, qsizetype count,
                             QList<std::optional<QStringList>>& result, Tally& tally) const {
    const QStringList part = words.mid(first, count);
    const Run answer = run(part);
    if (answer.outcome == Run::Outcome::answered) {
        for (qsizetype i = 0; i < count; ++i) {
            if (isOneWord(part[i])) {
                result[first + i] = phonemesOfLine(answer.lines[i]);
            }
        }
        return;
    }
    if (answer.outcome == Run::Outcome::failed && !tally.runs) {
        // A program that fails without any word fails on every batch: no use in halves.
        tally.runs = run({}).outcome == Run::Outcome::answered;
    }
    const bool halves = answer.outcome == Run::Outcome::misread ||
                        (answer.outcome == Run::Outcome::failed && *tally.runs);
    if (!halves) {
        tally.unanswered += count;
        tally.reason = answer.reason;
        return;
    }
    if (count == 1) {
        ++(answer.outcome == Run::Outcome::misread ? tally.misread : tally.failed);
        return;
    }
    const qsizetype half = count / 2;
    spell(words, first, half, result, tally);
    spell(words, first + half, count - half, result, tally);
}

EspeakPronouncer::Run EspeakPronouncer::run(const QStringList& words) const {
    if (isStopped()) {
        return Run{Run::Outcome::unanswered, {}, QStringLiteral("stopped")};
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
        return Run{Run::Outcome::unanswered,
                   {},
                   QStringLiteral("%1 did not start: %2").arg(program_, process.errorString())};
    }
    process.write(input);
    process.closeWriteChannel();
    while (
        process.state() != QProcess::NotRunning &&
        !process.waitForFinished(int(std::min<qint64>(kStopCheck_ms, deadline.remainingTime())))) {
        if (deadline.hasExpired() || isStopped()) {
            process.kill();
            process.waitForFinished();
            return Run{Run::Outcome::unanswered,
                       {},
                       isStopped() ? QStringLiteral("stopped")
                                   : QStringLiteral("%1 did not answer %2 words within %3 ms")
                                         .arg(program_)
                                         .arg(words.size())
                                         .arg(timeout_ms_)};
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return Run{
            Run::Outcome::failed,
            {},
            QStringLiteral("%1 failed (exit status %2)").arg(program_).arg(process.exitCode())};
    }
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    // The output ends with a line break: nothing follows the last line.
    if (lines.size() != words.size() + 1 || !lines.last().isEmpty()) {
        return Run{Run::Outcome::misread, {}, {}};
    }
    lines.removeLast();
    return Run{Run::Outcome::answered, std::move(lines), {}};
}

bool EspeakPronouncer::isStopped() const {
    return stopped_ && stopped_();
}

} // namespace pemroy
