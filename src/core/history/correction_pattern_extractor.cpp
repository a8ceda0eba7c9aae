#include "core/history/correction_pattern_extractor.h"

#include "core/text/text_measure.h"
#include "core/vocabulary/term_replacement.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace pemroy {
namespace {

constexpr int kMinimumLength = 2;
constexpr int kMaximumLength = 64;

// A text as its user-perceived characters, without copying them.
class Characters {
public:
    explicit Characters(const QString& text)
        : text_(text), bounds_(text::characterBoundaries(text)) {}

    int count() const { return static_cast<int>(bounds_.size()) - 1; }
    QStringView at(int index) const {
        return QStringView(text_).mid(bounds_[index], bounds_[index + 1] - bounds_[index]);
    }
    QString between(int from, int to) const {
        return text_.mid(bounds_[from], bounds_[to] - bounds_[from]);
    }

private:
    const QString& text_;
    QList<qsizetype> bounds_;
};

bool isAscii(QStringView character) {
    return std::all_of(character.begin(), character.end(),
                       [](QChar c) { return c.unicode() < 0x80; });
}

bool sameCharacter(QStringView a, QStringView b) {
    if (a == b) {
        return true;
    }
    return !(isAscii(a) && isAscii(b)) && text::canonicallyEqual(a.toString(), b.toString());
}

bool isAsciiLetterOrDigit(QStringView character) {
    if (character.size() != 1) {
        return false;
    }
    const char16_t c = character[0].unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The first character is an ASCII letter or digit, every further one an ASCII letter, digit,
// ".", "_", "+", "#" or "-"; 2 to 64 of them.
bool isSafeAsciiReplacement(const QString& text) {
    if (text.size() < kMinimumLength || text.size() > kMaximumLength ||
        !isAsciiLetterOrDigit(QStringView(text).first(1))) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isAsciiLetterOrDigit(QStringView(&c, 1)) || c == u'.' || c == u'_' || c == u'+' ||
               c == u'#' || c == u'-';
    });
}

// Where the stretch that differs lies in one text, in characters.
struct Stretch {
    int start = 0;
    int end = 0;
    bool isEmpty() const { return start >= end; }
};

std::optional<TermReplacement> singleConservativeReplacement(const QString& raw,
                                                             const QString& corrected) {
    if (raw == corrected) {
        return std::nullopt;
    }
    const Characters rawCharacters(raw);
    const Characters correctedCharacters(corrected);
    const int rawCount = rawCharacters.count();
    const int correctedCount = correctedCharacters.count();
    const int shorter = std::min(rawCount, correctedCount);
    int prefix = 0;
    while (prefix < shorter &&
           sameCharacter(rawCharacters.at(prefix), correctedCharacters.at(prefix))) {
        ++prefix;
    }
    if (prefix == rawCount && prefix == correctedCount) {
        return std::nullopt; // canonically equal texts
    }
    int suffix = 0;
    while (suffix < shorter - prefix &&
           sameCharacter(rawCharacters.at(rawCount - 1 - suffix),
                         correctedCharacters.at(correctedCount - 1 - suffix))) {
        ++suffix;
    }
    const auto edgeIsAscii = [&](const Stretch& rawStretch, const Stretch& correctedStretch,
                                 bool atStart) {
        const auto check = [&](const Characters& text, const Stretch& stretch) {
            return !stretch.isEmpty() &&
                   isAsciiLetterOrDigit(text.at(atStart ? stretch.start : stretch.end - 1));
        };
        return check(rawCharacters, rawStretch) || check(correctedCharacters, correctedStretch);
    };
    Stretch rawStretch{prefix, rawCount - suffix};
    Stretch correctedStretch{prefix, correctedCount - suffix};
    // The common prefix and suffix are the same characters in both texts, so widening over
    // them moves both stretches alike.
    if (prefix > 0 && isAsciiLetterOrDigit(rawCharacters.at(prefix - 1)) &&
        edgeIsAscii(rawStretch, correctedStretch, true)) {
        while (prefix > 0 && isAsciiLetterOrDigit(rawCharacters.at(prefix - 1))) {
            --prefix;
        }
    }
    if (suffix > 0 && isAsciiLetterOrDigit(rawCharacters.at(rawCount - suffix)) &&
        edgeIsAscii(rawStretch, correctedStretch, false)) {
        while (suffix > 0 && isAsciiLetterOrDigit(rawCharacters.at(rawCount - suffix))) {
            --suffix;
        }
    }
    rawStretch = {prefix, rawCount - suffix};
    correctedStretch = {prefix, correctedCount - suffix};
    const int phraseLength = rawStretch.end - rawStretch.start;
    if (phraseLength < kMinimumLength || phraseLength > kMaximumLength) {
        return std::nullopt;
    }
    for (int i = rawStretch.start; i < rawStretch.end; ++i) {
        const QStringView character = rawCharacters.at(i);
        if (!text::isLetterCharacter(character) && !text::isNumberCharacter(character)) {
            return std::nullopt;
        }
    }
    const QString replacement =
        correctedCharacters.between(correctedStretch.start, correctedStretch.end);
    if (!isSafeAsciiReplacement(replacement)) {
        return std::nullopt;
    }
    return TermReplacement{rawCharacters.between(rawStretch.start, rawStretch.end), replacement};
}

// Unicode scalar order of the canonical forms (UTF-16 order differs above the surrogates).
bool scalarLess(const QString& a, const QString& b) {
    const QList<uint> left = text::canonical(a).toUcs4();
    const QList<uint> right = text::canonical(b).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

QList<CorrectionPatternCandidate>
CorrectionPatternExtractor::candidates(const QList<LabeledTranscriptionExample>& examples,
                                       int minimumOccurrences) {
    if (minimumOccurrences < 1) {
        return {};
    }
    // Keys in the order first seen, so that equal-ranking candidates come out the same way
    // every time.
    QHash<CorrectionPatternKey, QSet<QString>> sessionsByKey;
    QList<CorrectionPatternKey> keys;
    for (const LabeledTranscriptionExample& example : examples) {
        const std::optional<TermReplacement> found =
            singleConservativeReplacement(example.rawText, example.correctedText);
        if (!found) {
            continue;
        }
        const CorrectionPatternKey key{found->phrase, found->replacement, example.profileKey,
                                       example.targetAppBundleId, example.sttLocale};
        auto sessions = sessionsByKey.find(key);
        if (sessions == sessionsByKey.end()) {
            sessions = sessionsByKey.insert(key, {});
            keys.append(key);
        }
        sessions->insert(example.sessionId);
    }
    QList<CorrectionPatternCandidate> result;
    for (const CorrectionPatternKey& key : keys) {
        const qsizetype count = sessionsByKey.value(key).size();
        if (count >= minimumOccurrences) {
            result.append({key.phrase, key.replacement, count, key.profileKey,
                           key.targetAppBundleId, key.sttLocale});
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const CorrectionPatternCandidate& a, const CorrectionPatternCandidate& b) {
                         if (a.occurrenceCount != b.occurrenceCount) {
                             return a.occurrenceCount > b.occurrenceCount;
                         }
                         if (!text::canonicallyEqual(a.replacement, b.replacement)) {
                             return scalarLess(a.replacement, b.replacement);
                         }
                         return scalarLess(a.phrase, b.phrase);
                     });
    return result;
}

} // namespace pemroy
