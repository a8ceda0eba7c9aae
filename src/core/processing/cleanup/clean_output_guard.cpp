/*
 * Decides whether a processed text may stand in for the original, comparing both after surface
 * normalisation and trimming. evaluate() returns at the first failed check. URLs and numbers are
 * compared directly; then the allowed replacements that the answer shows are put into the
 * original, and this expected text is what Latin tokens, whitespace, content length and edit
 * distance are measured against. Japanese text also has its readings compared, before and after
 * the replacements. Positions of acoustic allowances are carried through the normalisation first,
 * since they count characters of the text as it was given.
 */
#include "core/processing/cleanup/clean_output_guard.h"

#include "core/processing/cleanup/phonetic_similarity_signal.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/text/edit_distance.h"
#include "core/text/protected_text_ranges.h"
#include "core/text/text_measure.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pemroy {
namespace {

// Up to and including 7 content characters an input is short and gets fixed limits: one edit, and
// growth by at most one. From 8 on, the limits are shares of its length.
constexpr int kShortInputContentCharacters = 7;
// Rounded up: 8 content characters may grow by 2, and 9 by ceil(2.25) = 3.
constexpr double kGrowthShare = 0.25;
// Rounded down, then raised to the minimum of 2: 8 content characters give floor(1.76) = 1 and so
// 2 edits, and 14 give floor(3.08) = 3.
constexpr double kEditShare = 0.22;
constexpr int kMinimumLongInputEdits = 2;
constexpr int kShortInputEdits = 1;
constexpr int kShortInputGrowthRejected = 2;
constexpr int kMinimumUnpairedTokenCharacters = 5;
constexpr double kVocabularyTokenEditShare = 0.3;
constexpr double kTokenEditShare = 0.2;

GuardDecision accepted(std::optional<PhoneticSimilarityEvidence> evidence = std::nullopt) {
    return {GuardOutcome::accepted, std::nullopt, evidence};
}

GuardDecision rejected(GuardReason reason,
                       std::optional<PhoneticSimilarityEvidence> evidence = std::nullopt) {
    return {GuardOutcome::rejected, reason, evidence};
}

const QRegularExpression& numericTokenPattern() {
    // Digits joined by separators form one token, so "10:30" is compared whole, separator
    // included. A comma does not join: "1,000" gives "1" and "000". A separator with no digit
    // after it stays outside the token.
    static const QRegularExpression pattern(
        QStringLiteral("[0-9０-９]+(?:[./:／：-][0-9０-９]+)*"));
    return pattern;
}

const QRegularExpression& alphanumericTokenPattern() {
    // A token starts at a Latin letter and may then hold digits and a few signs, so "C++" and
    // "gpt-4" stay whole, while "3D" gives only "D".
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9._+#-]*"));
    return pattern;
}

// Follows character positions of a source text into a trimmed stretch [begin, end) of its
// surface-normalised form.
class OffsetMapper {
public:
    // Source and normalised text are held by reference and must outlive the mapper; both callers
    // use it within a single expression.
    OffsetMapper(const QString& source, const JapaneseSurfaceNormalizer::Tracked& normalized,
                 qsizetype begin, qsizetype end)
        : source_(source), normalized_(normalized), begin_(begin), end_(end) {}

    QList<GuardAllowedReplacement> mapAll(const QList<GuardAllowedReplacement>& allowances) {
        const bool positioned = std::any_of(allowances.cbegin(), allowances.cend(),
                                            [](const GuardAllowedReplacement& allowance) {
                                                return allowance.startCharacterOffset.has_value();
                                            });
        if (!positioned) {
            return allowances; // nothing to follow, and no long text read for nothing
        }
        // map() searches both lists, so they must be filled before the loop. The result's
        // boundaries are counted from begin_, which makes position 0 the first character kept
        // after trimming.
        sourceBounds_ = text::characterBoundaries(source_);
        resultBounds_ = text::characterBoundaries(normalized_.text.mid(begin_, end_ - begin_));
        QList<GuardAllowedReplacement> mapped;
        mapped.reserve(allowances.size());
        for (GuardAllowedReplacement allowance : allowances) {
            if (allowance.startCharacterOffset) {
                // An allowance whose start cannot be followed stays in the list without an offset;
                // applyingAcousticAlternatives() then skips it.
                allowance.startCharacterOffset = map(*allowance.startCharacterOffset);
            }
            mapped.append(allowance);
        }
        return mapped;
    }

private:
    // Goes from source character to source unit, to normalised unit, to a unit relative to begin_,
    // and back to a character index. If two leading spaces are trimmed and nothing else changes,
    // character 5 of a text of one-unit characters is unit 5, and 5 - 2 gives character 3.
    std::optional<int> map(int sourceCharacter) const {
        if (sourceCharacter < 0 || sourceCharacter >= sourceBounds_.size()) {
            return std::nullopt;
        }
        const qsizetype unit = sourceBounds_[sourceCharacter];
        // Stands for a position at the very end of the source, where no source unit begins that
        // could be looked up. For any other position the binary search below needs the source
        // offsets in ascending order.
        qsizetype normalizedUnit = normalized_.text.size();
        if (unit < source_.size()) {
            const auto& offsets = normalized_.sourceOffsets;
            const auto found = std::lower_bound(offsets.cbegin(), offsets.cend(), unit);
            if (found == offsets.cend() || *found != unit) {
                return std::nullopt; // the normaliser removed the start of the span
            }
            normalizedUnit = found - offsets.cbegin();
        }
        const qsizetype inResult = normalizedUnit - begin_;
        if (inResult < 0 || inResult > end_ - begin_) {
            return std::nullopt; // trimmed away
        }
        const auto found = std::lower_bound(resultBounds_.cbegin(), resultBounds_.cend(), inResult);
        // The unit falls inside a character of the result, so no character index describes it.
        if (found == resultBounds_.cend() || *found != inResult) {
            return std::nullopt;
        }
        return static_cast<int>(found - resultBounds_.cbegin());
    }

    const QString& source_;
    const JapaneseSurfaceNormalizer::Tracked& normalized_;
    const qsizetype begin_;
    const qsizetype end_;
    QList<qsizetype> sourceBounds_;
    QList<qsizetype> resultBounds_;
};

// The number of content characters (letters and numbers of the lowercased text) in each prefix
// of a text's characters: result[i] counts the first i characters.
QList<int> contentPrefixCounts(const QStringList& characters) {
    QList<int> counts;
    counts.reserve(characters.size() + 1);
    // The leading zero lets the list be read with a start position, including the one just past
    // the last character: "a-b" gives 0, 1, 1, 2.
    counts.append(0);
    for (const QString& character : characters) {
        const QString lowered = character.toLower();
        const bool content = text::isLetterCharacter(lowered) || text::isNumberCharacter(lowered);
        counts.append(counts.back() + (content ? 1 : 0));
    }
    return counts;
}

// Where the replacements of acoustic alternatives stand in the answer as runs of whole
// characters: for each replacement, the number of content characters before its first two
// such occurrences. One rolling-hash pass over the answer per replacement length finds them all,
// so a transcript with an allowance in every sentence costs a few passes, not one per allowance.
class ReplacementSightings {
public:
    ReplacementSightings(const QString& processed,
                         const QList<GuardAllowedReplacement>& replacements) {
        const QList<qsizetype> bounds = text::characterBoundaries(processed);
        // Indexed by UTF-16 unit: the character's index where one starts, and -1 inside a
        // character. The extra slot covers the end of the text, which record() reads for a run
        // that finishes there.
        std::vector<int> characterAt(static_cast<size_t>(processed.size()) + 1, -1);
        for (qsizetype i = 0; i < bounds.size(); ++i) {
            characterAt[static_cast<size_t>(bounds[i])] = static_cast<int>(i);
        }
        const QList<int> contentBefore = contentPrefixCounts(text::characters(processed));
        QHash<qsizetype, QHash<quint64, QStringList>> byLength;
        for (const GuardAllowedReplacement& replacement : replacements) {
            const QString& wanted = replacement.replacement;
            // Leaving out wordings longer than the answer is what lets scan() take its first
            // window without a length test. Leaving out those already entered keeps one wording
            // from being recorded twice at the same place.
            if (wanted.isEmpty() || wanted.size() > processed.size() ||
                sightings_.contains(wanted)) {
                continue;
            }
            sightings_.insert(wanted, {});
            byLength[wanted.size()][hashOf(wanted)].append(wanted);
        }
        for (auto length = byLength.cbegin(); length != byLength.cend(); ++length) {
            scan(processed, length.key(), length.value(), characterAt, contentBefore);
        }
    }

    const QList<int>& of(const QString& replacement) const {
        static const QList<int> none;
        const auto found = sightings_.constFind(replacement);
        // An empty list means the wording was not found as whole characters, or was never looked
        // for.
        return found == sightings_.cend() ? none : *found;
    }

private:
    static constexpr quint64 kBase = 0x9E3779B97F4A7C15ULL;

    static quint64 hashOf(QStringView text) {
        quint64 hash = 0;
        for (const QChar c : text) {
            // Overflow wraps modulo 2 to the power 64, in the same way here and in the rolling
            // step, so the two stay comparable.
            hash = hash * kBase + c.unicode();
        }
        return hash;
    }

    void scan(const QString& processed, qsizetype length,
              const QHash<quint64, QStringList>& wantedByHash, const std::vector<int>& characterAt,
              const QList<int>& contentBefore) {
        quint64 highest = 1; // kBase to the power length - 1
        for (qsizetype i = 1; i < length; ++i) {
            highest *= kBase;
        }
        quint64 hash = hashOf(QStringView(processed).first(length));
        for (qsizetype at = 0;; ++at) {
            const auto wanted = wantedByHash.constFind(hash);
            if (wanted != wantedByHash.cend()) {
                record(processed, at, length, *wanted, characterAt, contentBefore);
            }
            if (at + length >= processed.size()) {
                return;
            }
            // Drops the oldest unit, shifts the rest and adds the next. For length 3 and base k,
            // the hash a*k*k + b*k + c loses a*k*k, is multiplied by k and gains d, which gives
            // b*k*k + c*k + d.
            hash = (hash - processed[at].unicode() * highest) * kBase +
                   processed[at + length].unicode();
        }
    }

    void record(const QString& processed, qsizetype at, qsizetype length,
                const QStringList& candidates, const std::vector<int>& characterAt,
                const QList<int>& contentBefore) {
        const int start = characterAt[static_cast<size_t>(at)];
        if (start < 0 || characterAt[static_cast<size_t>(at + length)] < 0) {
            return; // not a run of whole characters
        }
        const QStringView window = QStringView(processed).mid(at, length);
        for (const QString& candidate : candidates) {
            QList<int>& seen = sightings_[candidate];
            // An equal hash only nominates a window; the text comparison confirms it. Two
            // sightings are enough to store, because the caller asks only whether there is exactly
            // one and where it stands.
            if (window == candidate && seen.size() < 2) {
                seen.append(contentBefore[start]);
            }
        }
    }

    QHash<QString, QList<int>> sightings_;
};

// The letters and numbers of texts, lowercased, as edit-distance symbols: a character whose
// lowercase form is one scalar stands for that scalar, longer ones get numbers above the Unicode
// range. Each distinct character is looked at once, so a long text costs no string per
// character.
class ContentSymbols {
public:
    // None for a character that is no letter or number.
    std::optional<std::uint32_t> of(QStringView character) {
        const bool pair = character.size() == 2 && character[0].isHighSurrogate() &&
                          character[1].isLowSurrogate();
        if (character.size() == 1 && !character[0].isSurrogate()) {
            const char16_t unit = character[0].unicode();
            // ASCII is answered without a lookup or a string: "Q" and "q" both give the symbol of
            // "q", and punctuation gives none.
            if (unit < 0x80) {
                const bool letter =
                    (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
                if (!letter && !(unit >= u'0' && unit <= u'9')) {
                    return std::nullopt;
                }
                return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
            }
        }
        if (character.size() == 1 || pair) {
            const char32_t scalar =
                pair ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
            // The cached value is itself optional, so a character found to be no letter or number
            // is remembered too and not examined again.
            const auto known = singles_.constFind(scalar);
            if (known != singles_.cend()) {
                return *known;
            }
            return *singles_.insert(scalar, symbolOf(character));
        }
        const QString cluster = character.toString();
        const auto known = clusters_.constFind(cluster);
        if (known != clusters_.cend()) {
            return *known;
        }
        return *clusters_.insert(cluster, symbolOf(character));
    }

private:
    std::optional<std::uint32_t> symbolOf(QStringView character) {
        // Lowercasing never turns a letter or number into something else, so test first.
        if (!text::isLetterCharacter(character) && !text::isNumberCharacter(character)) {
            return std::nullopt;
        }
        const QString lowered = character.toString().toLower();
        const bool single =
            lowered.size() == 1 ||
            (lowered.size() == 2 && lowered[0].isHighSurrogate() && lowered[1].isLowSurrogate());
        if (single) {
            return lowered.toUcs4().front();
        }
        const auto known = loweredClusters_.constFind(lowered);
        if (known != loweredClusters_.cend()) {
            return *known;
        }
        // The size is read before the insertion, so the numbers run 0x110000, 0x110001 and so on,
        // above the last Unicode scalar 0x10FFFF. They depend on the order of arrival, so texts to
        // be compared must go through the same object.
        return *loweredClusters_.insert(
            lowered, 0x110000u + static_cast<std::uint32_t>(loweredClusters_.size()));
    }

    QHash<char32_t, std::optional<std::uint32_t>> singles_;
    QHash<QString, std::optional<std::uint32_t>> clusters_;
    QHash<QString, std::uint32_t> loweredClusters_;
};

// What the last checks need of a text, read in one pass over its characters: its runs of
// whitespace and its content characters as symbols.
struct CharacterDigest {
    QStringList whitespaceRuns;
    std::vector<std::uint32_t> content;
};

CharacterDigest digestOf(const QString& text, ContentSymbols& symbols) {
    CharacterDigest digest;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString run;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1;
         start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, end - start);
        // Adjoining whitespace gathers into one run, and any other character closes it.
        // Punctuation thus separates runs without adding content: "a b, c" gives two runs of one
        // space and three symbols.
        if (text::isWhitespaceCharacter(character)) {
            run += character;
            continue;
        }
        if (!run.isEmpty()) {
            digest.whitespaceRuns.append(run);
            run.clear();
        }
        if (const std::optional<std::uint32_t> symbol = symbols.of(character)) {
            digest.content.push_back(*symbol);
        }
    }
    // A run at the very end has no following character to close it.
    if (!run.isEmpty()) {
        digest.whitespaceRuns.append(run);
    }
    return digest;
}

QString joinedCharacters(const QStringList& characters, qsizetype from, qsizetype count) {
    QString joined;
    for (qsizetype i = from; i < from + count; ++i) {
        joined += characters[i];
    }
    return joined;
}

// `original` with the acoustic alternatives (latest span first) put in where the answer has
// them. The working text is the original's first `kept` characters followed by a tail held in
// reverse, so every change cuts or extends the tail at its end: each character is moved at
// most twice, however many alternatives there are.
QString applyingAcousticAlternatives(const QString& original, const QString& processed,
                                     const QList<GuardAllowedReplacement>& latestFirst) {
    const QStringList characters = text::characters(original);
    const auto originalCount = static_cast<int>(characters.size());
    const QList<int> contentBefore = contentPrefixCounts(characters);
    const ReplacementSightings sightings(processed, latestFirst);
    int kept = originalCount;
    std::vector<QString> tail;
    // Replacing "ef" by "X" and then "b" by "Y" in "abcdef": the first leaves kept at 4 and the
    // tail X; the second moves d and c over, adds Y and sets kept to 1. Read backwards, the tail
    // X, d, c, Y gives "YcdX" and the result "aYcdX".
    for (const GuardAllowedReplacement& replacement : latestFirst) {
        if (!replacement.startCharacterOffset || !replacement.characterCount) {
            continue;
        }
        const int start = *replacement.startCharacterOffset;
        const int count = *replacement.characterCount;
        const qint64 spanEnd = static_cast<qint64>(start) + count; // offsets come from outside
        // The span must lie inside the original and hold exactly the stated wording, which has to
        // be tested before the content count is read at its start. The replacement must stand in
        // the answer exactly once, after as many content characters as precede the span in the
        // original; found elsewhere or twice, it is not applied. The last test makes sure the
        // working text, which earlier replacements may have shortened, still reaches the span's
        // end.
        if (start < 0 || count < 0 || count != text::characterCount(replacement.original) ||
            originalCount < spanEnd ||
            joinedCharacters(characters, start, count) != replacement.original ||
            replacement.replacement.isEmpty() ||
            sightings.of(replacement.replacement) != QList<int>{contentBefore[start]} ||
            kept + static_cast<qint64>(tail.size()) < spanEnd) {
            continue;
        }
        const int end = start + count;
        if (end <= kept) {
            // The untouched characters between this span and the one handled before go over to the
            // tail, last one first.
            for (int i = kept - 1; i >= end; --i) {
                tail.push_back(characters[i]);
            }
        } else {
            // The span reaches into text already replaced, so its overlap is cut from the end of
            // the vector, which is the front of the tail. The length test above guarantees that
            // the tail holds that many characters.
            tail.resize(tail.size() - static_cast<size_t>(end - kept));
        }
        const QStringList inserted = text::characters(replacement.replacement);
        for (auto character = inserted.crbegin(); character != inserted.crend(); ++character) {
            tail.push_back(*character);
        }
        kept = start;
    }
    QString working = joinedCharacters(characters, 0, kept);
    for (auto character = tail.crbegin(); character != tail.crend(); ++character) {
        working += *character;
    }
    return working;
}

} // namespace

QList<GuardAllowedReplacement>
CleanOutputGuard::allowancesAfterNormalization(const QList<GuardAllowedReplacement>& allowances,
                                               const QString& text,
                                               SpeechRecognitionLocale locale) {
    // Covers the whole normalised text without trimming, so the offsets returned count any
    // whitespace at its start.
    const JapaneseSurfaceNormalizer::Tracked normalized =
        JapaneseSurfaceNormalizer::normalizeTracked(text, locale);
    return OffsetMapper(text, normalized, 0, normalized.text.size()).mapAll(allowances);
}

QStringList CleanOutputGuard::urls(const QString& text) {
    QStringList found;
    for (const TextRange& range : ProtectedTextRanges::urlRanges(text)) {
        found.append(range.in(text).toString());
    }
    return found;
}

QHash<QString, int> CleanOutputGuard::tokenCounts(const QStringList& tokens) {
    // Comparing counts ignores order but not number: "3 5" and "5 3" agree, while "5 5" and "5" do
    // not.
    QHash<QString, int> counts;
    for (const QString& token : tokens) {
        ++counts[token];
    }
    return counts;
}

QStringList CleanOutputGuard::matches(const QRegularExpression& pattern, const QString& text) {
    QStringList found;
    if (!pattern.isValid()) {
        return found;
    }
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        found.append(it.next().captured());
    }
    return found;
}

QString
CleanOutputGuard::applyingAllowedReplacements(const QString& original, const QString& processed,
                                              const QList<GuardAllowedReplacement>& replacements) {
    QList<GuardAllowedReplacement> positioned;
    for (const GuardAllowedReplacement& replacement : replacements) {
        if (replacement.source == GuardReplacementSource::acousticAlternative) {
            positioned.append(replacement);
        }
    }
    // Later spans first, so that earlier offsets still hold in the working text.
    std::stable_sort(positioned.begin(), positioned.end(),
                     [](const GuardAllowedReplacement& a, const GuardAllowedReplacement& b) {
                         // Allowances without a start sort last and are skipped when applied.
                         // Those with the same start keep the order in which they were given.
                         return a.startCharacterOffset.value_or(-1) >
                                b.startCharacterOffset.value_or(-1);
                     });
    QString working = positioned.isEmpty()
                          ? original
                          : applyingAcousticAlternatives(original, processed, positioned);

    // The other sources have no position to check: each replaces every occurrence in the working
    // text, provided the answer contains the replacement somewhere. They run in list order on the
    // text as changed so far, so a later one can match what an earlier one put in.
    for (const GuardAllowedReplacement& replacement : replacements) {
        if (replacement.source == GuardReplacementSource::acousticAlternative ||
            replacement.original.isEmpty() || replacement.replacement.isEmpty() ||
            !working.contains(replacement.original) ||
            !processed.contains(replacement.replacement)) {
            continue;
        }
        working.replace(replacement.original, replacement.replacement);
    }
    return working;
}

QStringList CleanOutputGuard::alphanumericTokens(const QString& text) {
    QStringList tokens;
    for (const QString& match : matches(alphanumericTokenPattern(), text)) {
        qsizetype begin = 0;
        qsizetype end = match.size();
        // Sentence punctuation caught by the pattern is no part of the token: "v1.2." becomes
        // "v1.2". Plus and hash signs are not edges, so "C++" and "C#" keep theirs.
        const auto isEdge = [](QChar c) { return c == u'.' || c == u'-' || c == u'_'; };
        while (begin < end && isEdge(match[begin])) {
            ++begin;
        }
        while (end > begin && isEdge(match[end - 1])) {
            --end;
        }
        if (end > begin) {
            tokens.append(match.mid(begin, end - begin));
        }
    }
    return tokens;
}

bool CleanOutputGuard::preservesAlphanumericTokens(const QStringList& original,
                                                   const QStringList& processed,
                                                   const QStringList& vocabulary) {
    // Case-insensitive twins pair first: each original token takes the first processed token
    // equal to it ignoring case. Queues per lowered token find it without rescanning.
    QHash<QString, std::deque<qsizetype>> byLowered;
    for (qsizetype i = 0; i < processed.size(); ++i) {
        byLowered[processed[i].toLower()].push_back(i);
    }
    std::vector<bool> taken(static_cast<size_t>(processed.size()), false);
    QStringList unpaired;
    for (const QString& token : original) {
        // Each processed token can be taken once. With "API" and "api" against a single "api", the
        // first takes it and the second stays unpaired.
        const auto found = byLowered.find(token.toLower());
        if (found == byLowered.end() || found->empty()) {
            unpaired.append(token);
            continue;
        }
        taken[static_cast<size_t>(found->front())] = true;
        found->pop_front();
    }
    QStringList remaining;
    for (qsizetype i = 0; i < processed.size(); ++i) {
        if (!taken[static_cast<size_t>(i)]) {
            remaining.append(processed[i]);
        }
    }
    // What is left must pair one to one, so a token that was added or dropped fails here before
    // any spelling is compared.
    if (unpaired.size() != remaining.size()) {
        return false;
    }
    if (unpaired.isEmpty()) {
        return true;
    }
    // Built only when a spelling really differs. Vocabulary terms are cut into tokens in the same
    // way as the texts, and the later lookup respects case.
    QSet<QString> vocabularyTokens;
    for (const QString& term : vocabulary) {
        for (const QString& token : alphanumericTokens(term)) {
            vocabularyTokens.insert(token);
        }
    }
    for (const QString& token : unpaired) {
        // Below 5 characters a single edit can easily make another word, so a short token must
        // have an equal one apart from case.
        if (text::characterCount(token) < kMinimumUnpairedTokenCharacters) {
            return false;
        }
        const QStringList lowered = text::characters(token.toLower());
        bool paired = false;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const QStringList candidate = text::characters(remaining[i].toLower());
            // The wider share applies when the answer's token is a vocabulary term, not when the
            // original's is. At 10 characters that allows 3 edits instead of 2; at 5 characters
            // both shares round down to 1.
            const double share = vocabularyTokens.contains(remaining[i]) ? kVocabularyTokenEditShare
                                                                         : kTokenEditShare;
            const auto longer = static_cast<double>(std::max(lowered.size(), candidate.size()));
            const int allowed = std::max(static_cast<int>(std::floor(share * longer)), 1);
            if (!exceedsEditDistance(lowered, candidate, allowed)) {
                // The first token close enough is taken, not the closest, and it leaves the list
                // so that no two originals share it. As both lists began with equal size, pairing
                // every original uses up the answer's tokens too.
                remaining.removeAt(i);
                paired = true;
                break;
            }
        }
        if (!paired) {
            return false;
        }
    }
    return true;
}

bool CleanOutputGuard::hasApplicableAllowedReplacement(
    const QString& original, const QString& processed,
    const QList<GuardAllowedReplacement>& replacements,
    const QList<GuardReplacementSource>& sources) {
    // Looks only at whether both wordings are present, each in its own text; positions are not
    // compared.
    return std::any_of(replacements.cbegin(), replacements.cend(),
                       [&](const GuardAllowedReplacement& replacement) {
                           return sources.contains(replacement.source) &&
                                  !replacement.original.isEmpty() &&
                                  !replacement.replacement.isEmpty() &&
                                  original.contains(replacement.original) &&
                                  processed.contains(replacement.replacement);
                       });
}

bool CleanOutputGuard::exceedsEditDistance(const QStringList& a, const QStringList& b,
                                           int maximumDistance) {
    // Characters become symbols: a single scalar stands for itself, longer clusters get
    // numbers above the Unicode range.
    QHash<QString, std::uint32_t> clusters;
    // One cluster table serves both lists, so the same cluster gets the same number in each,
    // whichever is converted first. Nothing is lowercased or left out here, so callers that want
    // case ignored must lower the characters beforehand.
    const auto symbols = [&](const QStringList& characters) {
        std::vector<std::uint32_t> result;
        result.reserve(static_cast<size_t>(characters.size()));
        for (const QString& character : characters) {
            const bool single =
                character.size() == 1 || (character.size() == 2 && character[0].isHighSurrogate() &&
                                          character[1].isLowSurrogate());
            if (single) {
                result.push_back(character.toUcs4().front());
                continue;
            }
            const auto found = clusters.constFind(character);
            const std::uint32_t symbol =
                found != clusters.cend()
                    ? *found
                    : *clusters.insert(character,
                                       0x110000u + static_cast<std::uint32_t>(clusters.size()));
            result.push_back(symbol);
        }
        return result;
    };
    return text::editDistanceExceeds(symbols(a), symbols(b), maximumDistance);
}

GuardDecision CleanOutputGuard::evaluate(const QString& original, const QString& processed,
                                         const QList<DictionaryEntry>& dictionary,
                                         const QStringList& vocabulary,
                                         const QList<GuardAllowedReplacement>& allowedReplacements,
                                         SpeechRecognitionLocale locale,
                                         const NaturalLanguage& naturalLanguage) {
    const JapaneseSurfaceNormalizer::Tracked normalized =
        JapaneseSurfaceNormalizer::normalizeTracked(original, locale);
    // The range is kept as well as the text, because the allowances' positions have to be shifted
    // by the whitespace cut off at the start.
    const auto [begin, end] = text::trimmedWhitespaceAndNewlinesRange(normalized.text);
    const QString o = normalized.text.mid(begin, end - begin);
    const QString p =
        text::trimmedWhitespaceAndNewlines(JapaneseSurfaceNormalizer::normalize(processed, locale));

    // Two texts that are both empty after trimming count as unchanged. Past the next check neither
    // is empty.
    if (o.isEmpty()) {
        return p.isEmpty() ? accepted() : rejected(GuardReason::nonEmptyOutputForEmptyInput);
    }
    if (p.isEmpty()) {
        return rejected(GuardReason::emptyOutput);
    }
    // URLs and numbers are compared before any replacement is applied, so neither a dictionary
    // entry nor an allowance can excuse a change in them.
    if (tokenCounts(urls(o)) != tokenCounts(urls(p))) {
        return rejected(GuardReason::urlChanged);
    }
    if (tokenCounts(matches(numericTokenPattern(), o)) !=
        tokenCounts(matches(numericTokenPattern(), p))) {
        return rejected(GuardReason::numericTokenChanged);
    }

    QList<GuardAllowedReplacement> allowances;
    allowances.reserve(dictionary.size() + allowedReplacements.size());
    // Dictionary entries come first in the list and so are applied before the caller's contextual
    // ones. They carry no position and match wherever their phrase stands.
    for (const DictionaryEntry& entry : dictionary) {
        allowances.append({entry.phrase, entry.replacement, GuardReplacementSource::dictionary,
                           std::nullopt, std::nullopt});
    }
    // Positions count characters of the text as given; follow them through the normaliser
    // and the trimming, or a moved span would silently never apply.
    allowances.append(OffsetMapper(original, normalized, begin, end).mapAll(allowedReplacements));

    // The text the answer is expected to resemble: the original with those permitted changes that
    // the answer shows. Trimmed again, as a replacement may put whitespace at either end, which
    // would then count as a changed run.
    const QString e =
        text::trimmedWhitespaceAndNewlines(applyingAllowedReplacements(o, p, allowances));

    if (!preservesAlphanumericTokens(alphanumericTokens(e), alphanumericTokens(p), vocabulary)) {
        return rejected(GuardReason::alphanumericTokenChanged);
    }
    const bool japanese = locale == SpeechRecognitionLocale::japanese;
    // Handed to both reading comparisons, which have the answer in common.
    PhoneticSimilaritySignal::ReadingCache readings;
    // Compares the original before replacements. A dictionary or contextual replacement that fits
    // both texts lifts the rejection, since it may change the reading on purpose; an acoustic
    // alternative does not.
    if (japanese &&
        PhoneticSimilaritySignal::evaluate(o, p, naturalLanguage, &readings) ==
            PhoneticSimilarityEvidence::conflictingReading &&
        !hasApplicableAllowedReplacement(
            o, p, allowances,
            {GuardReplacementSource::dictionary, GuardReplacementSource::contextualNonword})) {
        return rejected(GuardReason::conflictingPhoneticEvidence,
                        PhoneticSimilarityEvidence::conflictingReading);
    }
    // Shared by both digests, or their numbers for longer clusters would not be comparable.
    ContentSymbols symbols;
    const CharacterDigest expected = digestOf(e, symbols);
    const CharacterDigest answer = digestOf(p, symbols);
    // Runs must agree in number, order and exact characters, so a second space or a space turned
    // into a line break is refused even where the words are the same.
    if (expected.whitespaceRuns != answer.whitespaceRuns) {
        return rejected(GuardReason::whitespaceChanged);
    }

    const auto c1 = static_cast<int>(expected.content.size());
    const auto c2 = static_cast<int>(answer.content.size());
    const int growth = c2 - c1;
    // The expected text holds only symbols or punctuation. The answer may change these, but may
    // not bring in a letter or number.
    if (c1 == 0) {
        return c2 == 0 ? accepted() : rejected(GuardReason::symbolOnlyInputExpanded);
    }
    // Not even one content character may be lost overall, so growth is zero or more from here on.
    // A loss made up for by an addition elsewhere is left to the edit distance.
    if (c2 < c1) {
        return rejected(GuardReason::contentDeleted);
    }
    int editAllowance = kShortInputEdits;
    // An expected text of 20 content characters may grow by ceil(5.0) = 5 and differ by floor(4.4)
    // = 4 edits. One of 7 may grow by 1 and differ by 1 edit.
    if (c1 > kShortInputContentCharacters) {
        const auto growthLimit = static_cast<int>(std::ceil(c1 * kGrowthShare));
        if (growth > growthLimit) {
            return rejected(GuardReason::lengthChangeExceeded);
        }
        editAllowance =
            std::max(static_cast<int>(std::floor(c1 * kEditShare)), kMinimumLongInputEdits);
    } else if (growth >= kShortInputGrowthRejected) {
        return rejected(GuardReason::lengthChangeExceeded);
    }
    // Measured on lowercased letters and numbers only, so changes of case and punctuation use up
    // none of the allowance. Growth does, since every added character is an edit.
    if (text::editDistanceExceeds(expected.content, answer.content, editAllowance)) {
        return rejected(GuardReason::editDistanceExceeded);
    }

    if (!japanese) {
        return accepted();
    }
    // Compares again with the replacements applied, so a conflict found now lies outside the
    // permitted changes, and no replacement excuses it. Any other result goes along with the
    // acceptance.
    const std::optional<PhoneticSimilarityEvidence> evidence =
        PhoneticSimilaritySignal::evaluate(e, p, naturalLanguage, &readings);
    if (evidence == PhoneticSimilarityEvidence::conflictingReading) {
        return rejected(GuardReason::conflictingPhoneticEvidence, evidence);
    }
    return accepted(evidence);
}

} // namespace pemroy
