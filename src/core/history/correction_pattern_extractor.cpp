#include "core/history/correction_pattern_extractor.h"

#include "core/history/grapheme_breaks.h"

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

bool isAscii(QStringView character) {
    return std::all_of(character.begin(), character.end(),
                       [](QChar c) { return c.unicode() < 0x80; });
}

// Equal characters, or canonically equivalent ones ("é" and "e" with a combining accent).
bool sameCharacter(QStringView a, QStringView b) {
    if (a == b) {
        return true;
    }
    return !(isAscii(a) && isAscii(b)) && text::canonicallyEqual(a.toString(), b.toString());
}

bool isAsciiLetterOrDigit(QChar c) {
    const char16_t unit = c.unicode();
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9');
}

// The first character is an ASCII letter or digit, every further one an ASCII letter, digit,
// ".", "_", "+", "#" or "-"; 2 to 64 of them.
bool isSafeAsciiReplacement(QStringView text) {
    if (text.size() < kMinimumLength || text.size() > kMaximumLength ||
        !isAsciiLetterOrDigit(text.front())) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isAsciiLetterOrDigit(c) || c == u'.' || c == u'_' || c == u'+' || c == u'#' ||
               c == u'-';
    });
}

// One of the two texts with its character boundaries, and where the stretch that differs lies
// in it: [start, end) in UTF-16 positions, always on character boundaries.
struct Side {
    const QString& text;
    GraphemeBreaks& breaks;
    qsizetype start = 0;
    qsizetype end = 0;

    // The character at `position` is one ASCII letter or digit.
    bool asciiCharacterAt(qsizetype position) const {
        return position >= 0 && position < text.size() && isAsciiLetterOrDigit(text[position]) &&
               breaks.isBoundary(position + 1);
    }
    bool asciiEdgeAtStart() const { return start < end && asciiCharacterAt(start); }
    bool asciiEdgeAtEnd() const { return start < end && asciiCharacterAt(end - 1); }
};

// Shrinks the two sides to the stretch between their longest common beginning and, of what
// remains, their longest common end, counted in user-perceived characters. Code units are
// compared first, so that the characters are only segmented near the difference.
void findDifference(Side& raw, Side& corrected) {
    const qsizetype rawSize = raw.text.size();
    const qsizetype correctedSize = corrected.text.size();
    qsizetype units = 0;
    while (units < rawSize && units < correctedSize && raw.text[units] == corrected.text[units]) {
        ++units;
    }
    // Boundaries before the first differing unit lie alike in both texts; the one at it may
    // not.
    qsizetype prefix = units;
    while (prefix > 0 && !(raw.breaks.isBoundary(prefix) && corrected.breaks.isBoundary(prefix))) {
        prefix = raw.breaks.preceding(prefix);
    }
    raw.start = corrected.start = prefix;
    while (raw.start < rawSize && corrected.start < correctedSize) {
        const qsizetype rawNext = raw.breaks.following(raw.start);
        const qsizetype correctedNext = corrected.breaks.following(corrected.start);
        if (!sameCharacter(raw.breaks.between(raw.start, rawNext),
                           corrected.breaks.between(corrected.start, correctedNext))) {
            break;
        }
        raw.start = rawNext;
        corrected.start = correctedNext;
    }

    const qsizetype room = std::min(rawSize - raw.start, correctedSize - corrected.start);
    qsizetype suffix = 0;
    while (suffix < room &&
           raw.text[rawSize - 1 - suffix] == corrected.text[correctedSize - 1 - suffix]) {
        ++suffix;
    }
    raw.end = rawSize - suffix;
    corrected.end = correctedSize - suffix;
    // Boundaries here depend on what precedes them (flags, joined emoji): both must agree.
    while (!(raw.breaks.isBoundary(raw.end) && corrected.breaks.isBoundary(corrected.end))) {
        raw.end = raw.breaks.following(raw.end);
        corrected.end = correctedSize - (rawSize - raw.end);
    }
    while (raw.end > raw.start && corrected.end > corrected.start) {
        const qsizetype rawPrevious = raw.breaks.preceding(raw.end);
        const qsizetype correctedPrevious = corrected.breaks.preceding(corrected.end);
        if (rawPrevious < raw.start || correctedPrevious < corrected.start ||
            !sameCharacter(raw.breaks.between(rawPrevious, raw.end),
                           corrected.breaks.between(correctedPrevious, corrected.end))) {
            break;
        }
        raw.end = rawPrevious;
        corrected.end = correctedPrevious;
    }
}

// A stretch that ends inside an ASCII word on either side grows to the whole word. The
// characters it grows over are common to both texts, so both sides move alike.
void widenToAsciiWords(Side& raw, Side& corrected) {
    if (raw.asciiCharacterAt(raw.start - 1) &&
        (raw.asciiEdgeAtStart() || corrected.asciiEdgeAtStart())) {
        while (raw.asciiCharacterAt(raw.start - 1)) {
            --raw.start;
            --corrected.start;
        }
    }
    if (raw.asciiCharacterAt(raw.end) && (raw.asciiEdgeAtEnd() || corrected.asciiEdgeAtEnd())) {
        while (raw.asciiCharacterAt(raw.end)) {
            ++raw.end;
            ++corrected.end;
        }
    }
}

// 2 to 64 characters, each a letter or a number.
bool isConservativePhrase(const Side& raw) {
    int count = 0;
    for (qsizetype at = raw.start; at < raw.end;) {
        const qsizetype next = raw.breaks.following(at);
        const QStringView character = raw.breaks.between(at, next);
        if (++count > kMaximumLength ||
            !(text::isLetterCharacter(character) || text::isNumberCharacter(character))) {
            return false;
        }
        at = next;
    }
    return count >= kMinimumLength;
}

// The one replacement a labelled pair shows, when it is conservative. Only the outermost
// difference is taken: two separate edits make one stretch that also covers the unchanged text
// between them, which the phrase check then usually refuses.
std::optional<TermReplacement> singleConservativeReplacement(const QString& rawText,
                                                             const QString& correctedText,
                                                             GraphemeBreaks& rawBreaks,
                                                             GraphemeBreaks& correctedBreaks) {
    if (rawText == correctedText) {
        return std::nullopt;
    }
    rawBreaks.setText(rawText);
    correctedBreaks.setText(correctedText);
    Side raw{rawText, rawBreaks};
    Side corrected{correctedText, correctedBreaks};
    findDifference(raw, corrected);
    if (raw.start == rawText.size() && corrected.start == correctedText.size()) {
        return std::nullopt; // canonically equivalent texts
    }
    widenToAsciiWords(raw, corrected);
    const QStringView replacement = corrected.breaks.between(corrected.start, corrected.end);
    if (!isConservativePhrase(raw) || !isSafeAsciiReplacement(replacement)) {
        return std::nullopt;
    }
    return TermReplacement{raw.breaks.between(raw.start, raw.end).toString(),
                           replacement.toString()};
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
    GraphemeBreaks rawBreaks;
    GraphemeBreaks correctedBreaks;
    for (const LabeledTranscriptionExample& example : examples) {
        const std::optional<TermReplacement> found = singleConservativeReplacement(
            example.rawText, example.correctedText, rawBreaks, correctedBreaks);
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
