#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pemroy {

// Spells words in phonemes with the espeak-ng program and its US English voice, so that the
// recogniser can be taught words its dictionary lacks. The program runs for a batch of words
// at a time, in a process of its own: the library keeps one set of process-wide state that is
// not safe to use from the several threads that prepare decoders. A word the program does not
// answer with one line of its own (it answers some punctuation inside a word, or a word of
// hundreds of letters, with two), or that it fails on, costs only that word: the batch is
// spelled again in halves until the word is alone. A run that hangs costs its batch. Any
// thread; blocks until the program ends, the time is up or the caller stops it.
class EspeakPronouncer {
public:
    // Longest wait for the program over one batch: starting takes a fraction of a second and
    // each word about a millisecond, a few on a loaded machine.
    static constexpr int kDefaultTimeout_ms = 10000;
    // Words spelled by one run of the program.
    static constexpr qsizetype kBatchWords = 500;
    // Whether the caller has given up: asked before each run and while one runs.
    using Stopped = std::function<bool()>;

    explicit EspeakPronouncer(QString program = QStringLiteral("espeak-ng"),
                              int timeout_ms = kDefaultTimeout_ms, Stopped stopped = {});

    // For each word, in order, its phonemes in IPA as the voice writes them, one string per
    // phoneme with its stress marks ("k", "j", "ˈuː", ...). None for a word the voice says
    // nothing for, for a word it cannot spell alone, for the words of a run that fails or runs
    // out of time, and for every word when the program is missing or the caller stops. Logs
    // how many words were left out and why.
    QList<std::optional<QStringList>> pronounce(const QStringList& words) const;
    // Whether the caller has given up.
    bool isStopped() const;

private:
    struct Run;
    struct Tally;

    // Spells words[first, first + count) into `result`, in halves where the program cannot.
    void spell(const QStringList& words, qsizetype first, qsizetype count,
               QList<std::optional<QStringList>>& result, Tally& tally) const;
    // One run of the program over the words.
    Run run(const QStringList& words) const;

    const QString program_;
    const int timeout_ms_;
    const Stopped stopped_;
};

} // namespace pemroy
