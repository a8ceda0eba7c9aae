#include "core/history/confirmed_correction_replacer.h"

#include "core/history/phrase_matcher.h"
#include "core/text/protected_text_ranges.h"
#include "core/text/text_measure.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pemroy {

struct ConfirmedCorrectionReplacer::Candidate {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
    int phraseLength = 0;
};

namespace {

// How much text on each side of a kana phrase is cut again to see whether the replacement
// stands there as whole words: enough for the neighbouring words, little enough to stay cheap
// whatever the length of the whole text.
constexpr qsizetype kKanaContextUnits = 16;

const QString kJapaneseWords = QStringLiteral("ja_JP");
const QString kOtherWords = QStringLiteral("en");

bool isKana(char32_t scalar) {
    return (scalar >= 0x3041 && scalar <= 0x30FF) || (scalar >= 0x31F0 && scalar <= 0x31FF) ||
           (scalar >= 0xFF66 && scalar <= 0xFF9F);
}

bool containsKana(QStringView text) {
    return text::anyScalar(text, isKana);
}

bool isDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19');
}

bool isNumberSeparator(QChar c) {
    return c == u'.' || c == u'/' || c == u':' || c == u'-' || c == u'\uFF0F' || c == u'\uFF1A';
}

// Runs of ASCII or full-width digits joined by single separators among ". / : - ／ ：", left
// to right ("[0-9０-９]+(?:[./:／：-][0-9０-９]+)*"), sorted so that two texts compare as
// multisets. Scanned by hand: with a thousand rules a regular expression per phrase costs more
// than all the matching.
QStringList numericTokens(const QString& text) {
    QStringList tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        while (i + 1 < text.size() && isNumberSeparator(text[i]) && isDigit(text[i + 1])) {
            i += 1;
            while (i < text.size() && isDigit(text[i])) {
                ++i;
            }
        }
        tokens.append(text.mid(start, i - start));
    }
    tokens.sort();
    return tokens;
}

bool overlapsAny(const QList<TextRange>& ranges, const TextRange& range) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const TextRange& other) { return other.overlaps(range); });
}

// The words of a text and, for every UTF-16 position, the word that holds it.
class WordMap {
public:
    WordMap(QList<LinguisticToken> words, qsizetype textLength)
        : words_(std::move(words)), holder_(static_cast<size_t>(textLength), -1) {
        for (qsizetype index = 0; index < words_.size(); ++index) {
            const LinguisticToken& word = words_.at(index);
            if (word.start < 0 || word.end() > textLength) {
                continue;
            }
            std::fill(holder_.begin() + word.start, holder_.begin() + word.end(),
                      static_cast<int>(index));
        }
    }

    bool startsWord(qsizetype position) const {
        const LinguisticToken* word = at(position);
        return word != nullptr && word->start == position;
    }
    bool endsWord(qsizetype position) const {
        const LinguisticToken* word = at(position - 1);
        return word != nullptr && word->end() == position;
    }

    // The word holding the unit at `position`; none between words and outside the text.
    const LinguisticToken* at(qsizetype position) const {
        if (position < 0 || position >= static_cast<qsizetype>(holder_.size())) {
            return nullptr;
        }
        const int index = holder_[static_cast<size_t>(position)];
        return index < 0 ? nullptr : &words_.at(index);
    }

private:
    QList<LinguisticToken> words_;
    std::vector<int> holder_;
};

enum class Kana { none, hiragana, katakana };

Kana kanaOf(QChar c) {
    const char16_t unit = c.unicode();
    if (unit >= 0x3041 && unit <= 0x309F) {
        return Kana::hiragana;
    }
    if ((unit >= 0x30A0 && unit <= 0x30FF) || (unit >= 0x31F0 && unit <= 0x31FF) ||
        (unit >= 0xFF66 && unit <= 0xFF9F)) {
        return Kana::katakana;
    }
    return Kana::none;
}

// The dictionary knows the word holding [start, end) and the phrase is only part of it.
bool insideADictionaryWord(const WordMap& words, qsizetype start, qsizetype end) {
    const LinguisticToken* word = words.at(start);
    return word != nullptr && !word->guessed && word == words.at(end - 1);
}

// A word the dictionary lacks is guessed from a run of one kind of character, so the break
// between it and kana of the same kind says nothing about where words end: in 「かいぎ」, cut
// かい|ぎ with ぎ guessed, 「かい」 is the start of one word, not a word of its own.
bool runsIntoAGuessedWord(const QString& text, const WordMap& words, qsizetype start,
                          qsizetype end) {
    const auto sameKana = [&text](qsizetype left) {
        const Kana kind = kanaOf(text[left]);
        return kind != Kana::none && kind == kanaOf(text[left + 1]);
    };
    const LinguisticToken* before = words.at(start - 1);
    if (before != nullptr && before->guessed && before->end() == start && sameKana(start - 1)) {
        return true;
    }
    const LinguisticToken* after = words.at(end);
    return after != nullptr && after->guessed && after->start == end && sameKana(end - 1);
}

// The tokens lying wholly inside [from, to), as (start, length) pairs counted from `from`.
QList<std::pair<qsizetype, qsizetype>> spansWithin(const QList<LinguisticToken>& tokens,
                                                   qsizetype from, qsizetype to) {
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const LinguisticToken& token : tokens) {
        if (token.start >= from && token.end() <= to) {
            spans.append({token.start - from, token.length});
        }
    }
    return spans;
}

bool crosses(const QList<LinguisticToken>& tokens, qsizetype position) {
    return std::any_of(tokens.begin(), tokens.end(), [position](const LinguisticToken& token) {
        return token.start < position && token.end() > position;
    });
}

// One less or one more unit when a cut would split a surrogate pair.
qsizetype windowStart(const QString& text, qsizetype from) {
    const qsizetype start = std::max<qsizetype>(0, from);
    return start > 0 && text[start].isLowSurrogate() ? start - 1 : start;
}
qsizetype windowEnd(const QString& text, qsizetype to) {
    const qsizetype end = std::min(text.size(), to);
    return end < text.size() && text[end].isLowSurrogate() ? end + 1 : end;
}

} // namespace

ConfirmedCorrectionReplacer::ConfirmedCorrectionReplacer(const NaturalLanguage& naturalLanguage)
    : naturalLanguage_(naturalLanguage) {}

QString ConfirmedCorrectionReplacer::apply(const QList<ApprovedCorrectionRule>& rules,
                                           const QString& text) const {
    if (text.isEmpty() || rules.isEmpty()) {
        return text;
    }
    const QList<int> usable = usableRules(rules);
    if (usable.isEmpty()) {
        return text;
    }
    QList<Candidate> found = candidates(rules, usable, text);
    if (found.isEmpty()) {
        return text;
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.phraseLength != b.phraseLength ? a.phraseLength > b.phraseLength
                                                : a.start < b.start;
    });
    // Kept ranges by start; they never overlap, so only the neighbours need checking.
    std::map<qsizetype, const Candidate*> kept;
    for (const Candidate& candidate : found) {
        const auto next = kept.lower_bound(candidate.start);
        if (next != kept.end() && next->first < candidate.end) {
            continue;
        }
        if (next != kept.begin() && std::prev(next)->second->end > candidate.start) {
            continue;
        }
        kept.emplace(candidate.start, &candidate);
    }
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const auto& [start, candidate] : kept) {
        result.append(QStringView(text).mid(copied, start - copied));
        result.append(candidate->replacement);
        copied = candidate->end;
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

QList<int>
ConfirmedCorrectionReplacer::usableRules(const QList<ApprovedCorrectionRule>& rules) const {
    std::optional<PhraseMatcher> everyPhrase;
    QList<int> usable;
    for (int index = 0; index < rules.size(); ++index) {
        const ApprovedCorrectionRule& rule = rules.at(index);
        if (text::canonicallyEqual(rule.phrase, rule.replacement) || rule.phrase.isEmpty() ||
            rule.replacement.contains(rule.phrase) ||
            numericTokens(rule.phrase) != numericTokens(rule.replacement)) {
            continue;
        }
        // A replacement that holds another rule's phrase could set that rule off.
        if (!everyPhrase) {
            QStringList phrases;
            phrases.reserve(rules.size());
            for (const ApprovedCorrectionRule& each : rules) {
                phrases.append(each.phrase);
            }
            everyPhrase.emplace(phrases);
        }
        const QList<PhraseMatcher::Match> fed = everyPhrase->matches(rule.replacement);
        const bool feedsAnother =
            std::any_of(fed.begin(), fed.end(), [&](const PhraseMatcher::Match& match) {
                return rules.at(match.phrase).id != rule.id;
            });
        if (!feedsAnother) {
            usable.append(index);
        }
    }
    return usable;
}

QList<ConfirmedCorrectionReplacer::Candidate>
ConfirmedCorrectionReplacer::candidates(const QList<ApprovedCorrectionRule>& rules,
                                        const QList<int>& usable, const QString& text) const {
    QStringList phrases;
    phrases.reserve(usable.size());
    for (const int index : usable) {
        phrases.append(rules.at(index).phrase);
    }
    const QList<PhraseMatcher::Match> occurrences = PhraseMatcher(phrases).matches(text);
    if (occurrences.isEmpty()) {
        return {};
    }
    const WordMap wordMap(words(text), text.size());
    const QList<TextRange> protectedRanges = ProtectedTextRanges::protectedRanges(text);
    // Each phrase is searched left to right: an occurrence that overlaps the one before it of
    // the same phrase is not one.
    std::vector<qsizetype> searchFrom(static_cast<size_t>(usable.size()), 0);
    std::vector<int> phraseLengths(static_cast<size_t>(usable.size()), -1);
    QList<Candidate> found;
    for (const PhraseMatcher::Match& occurrence : occurrences) {
        const auto phrase = static_cast<size_t>(occurrence.phrase);
        if (occurrence.start < searchFrom[phrase]) {
            continue;
        }
        searchFrom[phrase] = occurrence.end();
        if (overlapsAny(protectedRanges, {occurrence.start, occurrence.length})) {
            continue;
        }
        const ApprovedCorrectionRule& rule = rules.at(usable.at(occurrence.phrase));
        const bool wholeWords =
            wordMap.startsWord(occurrence.start) && wordMap.endsWord(occurrence.end());
        const bool fits =
            wholeWords
                ? !runsIntoAGuessedWord(text, wordMap, occurrence.start, occurrence.end())
                : containsKana(rule.phrase) &&
                      !insideADictionaryWord(wordMap, occurrence.start, occurrence.end()) &&
                      fitsAsWholeWords(text, occurrence.start, occurrence.end(), rule.replacement);
        if (!fits) {
            continue;
        }
        if (phraseLengths[phrase] < 0) {
            phraseLengths[phrase] = text::characterCount(rule.phrase);
        }
        found.append({occurrence.start, occurrence.end(), rule.replacement, phraseLengths[phrase]});
    }
    return found;
}

// With the replacement in place, no word may straddle either of its edges, and the words on
// either side must be cut exactly as that side alone is cut: a replacement that only fits by
// tearing a neighbouring word apart (「かい」 in 「かいしゃ」) does not count.
bool ConfirmedCorrectionReplacer::fitsAsWholeWords(const QString& text, qsizetype start,
                                                   qsizetype end,
                                                   const QString& replacement) const {
    const qsizetype from = windowStart(text, start - kKanaContextUnits);
    const qsizetype to = windowEnd(text, end + kKanaContextUnits);
    const QString before = text.mid(from, start - from);
    const QString after = text.mid(end, to - end);
    const QString joined = before + replacement + after;
    const qsizetype replacementStart = before.size();
    const qsizetype replacementEnd = replacementStart + replacement.size();
    const QList<LinguisticToken> joinedWords =
        naturalLanguage_.tokens(joined, kJapaneseWords, TokenUnit::word);
    if (crosses(joinedWords, replacementStart) || crosses(joinedWords, replacementEnd)) {
        return false;
    }
    const QList<LinguisticToken> beforeWords =
        naturalLanguage_.tokens(before, kJapaneseWords, TokenUnit::word);
    const QList<LinguisticToken> afterWords =
        naturalLanguage_.tokens(after, kJapaneseWords, TokenUnit::word);
    return spansWithin(joinedWords, 0, replacementStart) ==
               spansWithin(beforeWords, 0, before.size()) &&
           spansWithin(joinedWords, replacementEnd, joined.size()) ==
               spansWithin(afterWords, 0, after.size());
}

QList<LinguisticToken> ConfirmedCorrectionReplacer::words(const QString& text) const {
    return naturalLanguage_.tokens(text, containsKana(text) ? kJapaneseWords : kOtherWords,
                                   TokenUnit::word);
}

} // namespace pemroy
