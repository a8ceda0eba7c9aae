#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Spells words in phonemes with the espeak-ng program and its US English voice, so that the
// recogniser can be taught words its dictionary lacks. The program runs once for a whole list
// of words, in a process of its own: the library keeps one set of process-wide state that is
// not safe to use from the several threads that prepare decoders, and a program that hangs or
// crashes on some word costs only that list's pronunciations. Any thread; blocks until the
// program ends or the time is up.
class EspeakPronouncer {
public:
    // Longest wait for the program over one list: starting takes a fraction of a second and each
    // word about a millisecond.
    static constexpr int kDefaultTimeout_ms = 10000;

    explicit EspeakPronouncer(QString program = QStringLiteral("espeak-ng"),
                              int timeout_ms = kDefaultTimeout_ms);

    // For each word, in order, its phonemes in IPA as the voice writes them, one string per
    // phoneme with its stress marks ("k", "j", "ˈuː", ...). None for a word the voice says
    // nothing for, and for every word when the program is missing, fails or runs out of time.
    QList<std::optional<QStringList>> pronounce(const QStringList& words) const;

private:
    const QString program_;
    const int timeout_ms_;
};

} // namespace pemroy
