/*
 * Replaces dictated words with vocabulary terms that read nearly the same. Terms and words pass
 * through the same steps, a Latin reading and then a folded key, which makes their keys
 * comparable; makeTerms must run first to supply the term side. apply picks katakana and Latin
 * words out of the text, skips those in protected ranges, and swaps in a term only if the keys are
 * similar, the consonants agree and no different term ties with it. The overload for recognition
 * results runs the text version on each segment or on the whole text.
 */
#include "core/processing/correction/phonetic_term_corrector.h"

#include "core/text/edit_distance.h"
#include "core/text/protected_text_ranges.h"
#include "core/text/text_measure.h"
#include "platform/support/logger.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace pemroy {
namespace {

const Logger& correctorLog() {
    static const Logger logger(QStringLiteral("PhoneticTermCorrector"));
    return logger;
}

// An empty view counts as ASCII, because all_of is true for no elements; latinReading therefore
// rejects empty text before asking.
bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

// One pending edit: a range of UTF-16 units in the unedited input and the term to put there.
struct Replacement {
    TextRange range;
    QString display;
};

} // namespace

// Gives no reading unless every token yields one, since a partial reading would make a shorter key
// that could match an unrelated term. ASCII text is its own reading, so Latin words are compared
// by their spelling and skip the tokenizer.
std::optional<QString> PhoneticTermCorrector::latinReading(const QString& text,
                                                           const NaturalLanguage& naturalLanguage) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (isAscii(text)) {
        return text;
    }
    const QList<LinguisticToken> tokens =
        naturalLanguage.tokens(text, QStringLiteral("ja_JP"), TokenUnit::wordBoundary);
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    QString reading;
    for (const LinguisticToken& token : tokens) {
        const QStringView surface = QStringView(text).mid(token.start, token.length);
        if (token.latinTranscription) {
            reading += *token.latinTranscription;
        } else if (isAscii(surface)) {
            // Latin letters or digits inside a mixed term need no transcription and go in as they
            // are.
            reading += surface;
        } else {
            return std::nullopt;
        }
    }
    return reading;
}

QString PhoneticTermCorrector::normalizeReading(const QString& reading) {
    // Folding and lowercasing come first because the merge table holds only lowercase ASCII.
    QString folded = text::foldedDiacriticsAndWidth(reading).toLower();
    static const std::pair<QLatin1StringView, QLatin1StringView> kMerged[] = {
        {QLatin1StringView("sh"), QLatin1StringView("s")},
        {QLatin1StringView("ch"), QLatin1StringView("t")},
        {QLatin1StringView("ts"), QLatin1StringView("t")},
        {QLatin1StringView("j"), QLatin1StringView("z")},
        {QLatin1StringView("v"), QLatin1StringView("b")},
        {QLatin1StringView("l"), QLatin1StringView("r")},
        {QLatin1StringView("f"), QLatin1StringView("h")},
        {QLatin1StringView("q"), QLatin1StringView("k")},
    };
    // Merges run in table order over the whole string, so a later one can act on what an earlier
    // one left: "tsh" becomes "ts" and then "t".
    for (const auto& [from, to] : kMerged) {
        folded.replace(from, to);
    }
    QString key;
    key.reserve(folded.size());
    // Runs collapse after merging, so letters that merging made equal collapse too: "matcha"
    // becomes "matta" and then "mata".
    const auto keep = [&key](QChar c) {
        const bool asciiAlnum = c.unicode() < 128 && c.isLetterOrNumber();
        if (asciiAlnum && (key.isEmpty() || key.back() != c)) {
            key.append(c);
        }
    };
    if (isAscii(folded)) {
        // Every ASCII unit is a character of its own (CR LF is the one pair, and not kept).
        std::for_each(folded.begin(), folded.end(), keep);
        return key;
    }
    // Walking whole characters drops a letter together with a mark still attached to it; a walk
    // over UTF-16 units would keep the bare letter.
    for (const QString& character : text::characters(folded)) {
        if (character.size() == 1) {
            keep(character[0]);
        }
    }
    return key;
}

// Terms without a full reading or with a short key are left out, so they neither replace words nor
// count in apply's exact-spelling check. Repeated vocabulary entries stay in; bestUnambiguousMatch
// does not treat them as rivals.
QList<PhoneticTerm> PhoneticTermCorrector::makeTerms(const QStringList& vocabulary,
                                                     const NaturalLanguage& naturalLanguage) {
    QList<PhoneticTerm> terms;
    for (const QString& term : vocabulary) {
        const std::optional<QString> reading = latinReading(term, naturalLanguage);
        if (!reading) {
            continue;
        }
        const QString key = normalizeReading(*reading);
        // A key of exactly 5 characters passes, as "react" does for "React".
        if (key.size() >= kMinimumKeyLength) {
            terms.append({term, key});
        }
    }
    return terms;
}

// For example, "react" gives "rkt" and "redact" gives "rdkt". Digits are not vowels, so they stay.
// Runs are judged on the output, so equal consonants with only vowels between them collapse as
// well: "kaku" gives "k".
QString PhoneticTermCorrector::consonantsOf(QStringView key) {
    static const QLatin1StringView kVowels("aeiouy");
    static const QLatin1StringView kSoftening("eiy");
    QString consonants;
    const auto append = [&consonants](QChar c) {
        if (consonants.isEmpty() || consonants.back() != c) {
            consonants.append(c);
        }
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (kVowels.contains(c)) {
            continue;
        }
        if (c == u'c') {
            // The bounds check comes first, so a final "c" is hard and nothing is read past the
            // end of the key.
            const bool soft = i + 1 < key.size() && kSoftening.contains(key[i + 1]);
            append(soft ? u's' : u'k');
        } else if (c == u'x') {
            // Two separate appends let each half take part in the collapsing: "kx" gives "ks", not
            // "kks".
            append(u'k');
            append(u's');
        } else {
            append(c);
        }
    }
    return consonants;
}

// A recogniser that mishears a term gets its vowels or its spelling wrong, but the consonant
// sounds it heard are the term's (those it confuses are merged in the key already). A word that
// differs from the term in a consonant ("redact", "least" for "React") is another word, and one
// that spells the whole term and goes on ("reacts", "electronic" for "Electron") is the word
// the term is named after with an ending: in both cases the speaker said that word.
bool PhoneticTermCorrector::canBeMisheardAs(const QString& token, const QString& tokenKey,
                                            const PhoneticTerm& term) {
    // This compares the words as written, because an ending made of vowels leaves the consonants
    // equal: "reacty" and "React" both give "rkt".
    const bool extendsTerm =
        token.size() > term.display.size() && token.startsWith(term.display, Qt::CaseInsensitive);
    return !extendsTerm && consonantsOf(tokenKey) == consonantsOf(term.key);
}

// Keys are ASCII, so their UTF-16 units are their characters.
double PhoneticTermCorrector::similarity(QStringView tokenKey, QStringView termKey) {
    // The edit distance cannot exceed the longer length, so the score stays between 0 and 1.
    // "reakt" and "react" are one edit apart in five letters, which gives 1 - 1/5 = 0.8 and just
    // meets the threshold.
    const qsizetype longer = std::max(tokenKey.size(), termKey.size());
    if (longer < 1) {
        return 0;
    }
    return 1.0 -
           static_cast<double>(text::editDistance(tokenKey, termKey)) / static_cast<double>(longer);
}

// Keeps the highest score among the terms that pass both tests and notes whether a differently
// written term shares it. Such a tie gives no match, so vocabulary order never decides a
// replacement.
std::optional<PhoneticTerm>
PhoneticTermCorrector::bestUnambiguousMatch(const QString& token, const QString& tokenKey,
                                            const QList<PhoneticTerm>& terms) {
    const PhoneticTerm* best = nullptr;
    double bestSimilarity = 0;
    bool ambiguous = false;
    for (const PhoneticTerm& term : terms) {
        if (std::max(tokenKey.size(), term.key.size()) < 1) {
            continue;
        }
        const double score = similarity(tokenKey, term.key);
        if (score < kSimilarityThreshold || !canBeMisheardAs(token, tokenKey, term)) {
            continue;
        }
        if (best == nullptr || score > bestSimilarity) {
            best = &term;
            bestSimilarity = score;
            // A strictly better score clears an earlier tie: after two terms at 0.8, one at 0.9
            // wins alone.
            ambiguous = false;
        } else if (score == bestSimilarity && term.display != best->display) {
            ambiguous = true;
        }
    }
    if (best == nullptr || ambiguous) {
        return std::nullopt;
    }
    return *best;
}

// Ranks by similarity alone, unlike bestUnambiguousMatch, so a near miss that canBeMisheardAs
// rules out is still reported, as "other-word".
void PhoneticTermCorrector::logMatchDiagnostics(const QString& token, const QString& tokenKey,
                                                const QList<PhoneticTerm>& terms) {
    const PhoneticTerm* best = nullptr;
    // Starting below the lowest score lets even a term scoring 0 be reported; best stays null only
    // for an empty list.
    double bestSimilarity = -1;
    for (const PhoneticTerm& term : terms) {
        const double score = similarity(tokenKey, term.key);
        if (score > bestSimilarity) {
            best = &term;
            bestSimilarity = score;
        }
    }
    if (best == nullptr) {
        return;
    }
    QString verdict = QStringLiteral("replace");
    if (bestSimilarity < kSimilarityThreshold) {
        verdict = QStringLiteral("below-threshold");
    } else if (!canBeMisheardAs(token, tokenKey, *best)) {
        verdict = QStringLiteral("other-word");
    }
    correctorLog().debug(
        QStringLiteral("PhoneticMatch token=%{private}s tokenKey=%{private}s "
                       "bestTerm=%{private}s bestKey=%{private}s similarity=%{public}s "
                       "threshold=%{public}s verdict=%{public}s"),
        token, tokenKey, best->display, best->key, QString::number(bestSimilarity, 'f', 3),
        QString::number(kSimilarityThreshold, 'f', 2), verdict);
}

QString PhoneticTermCorrector::apply(const QList<PhoneticTerm>& terms, const QString& text,
                                     const NaturalLanguage& naturalLanguage,
                                     bool verboseMatchDiagnostics) {
    if (terms.isEmpty() || text.isEmpty()) {
        return text;
    }
    // A match is a run of one script, so "Reactアプリ" gives two tokens, and a space or digit ends a
    // run.
    static const QRegularExpression kToken(QStringLiteral("[ァ-ヶー]+|[A-Za-z]+"));
    // Protected ranges are computed on the unedited text, so their offsets can be compared with
    // those of the matches.
    const QList<TextRange> protectedRanges = ProtectedTextRanges::protectedRanges(text);
    QSet<QString> displays;
    for (const PhoneticTerm& term : terms) {
        displays.insert(term.display);
    }
    // Edits are collected first and applied afterwards, since changing the text during the scan
    // would shift the later offsets.
    std::vector<Replacement> replacements;
    QRegularExpressionMatchIterator matches = kToken.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const TextRange range{match.capturedStart(), match.capturedLength()};
        const QString token = match.captured();
        // A token spelled exactly like a term stays, even if it also reads like another term.
        if (std::any_of(protectedRanges.cbegin(), protectedRanges.cend(),
                        [&](const TextRange& p) { return p.overlaps(range); }) ||
            displays.contains(token)) {
            continue;
        }
        const std::optional<QString> reading = latinReading(token, naturalLanguage);
        if (!reading) {
            continue;
        }
        const QString key = normalizeReading(*reading);
        // A short reading matches too many ordinary words ("reach" would read like "React"),
        // so dictated words need as long a key as terms do.
        if (key.size() < kMinimumKeyLength) {
            continue;
        }
        if (verboseMatchDiagnostics) {
            logMatchDiagnostics(token, key, terms);
        }
        const std::optional<PhoneticTerm> best = bestUnambiguousMatch(token, key, terms);
        if (!best || best->display == token) {
            continue;
        }
        replacements.push_back({range, best->display});
    }
    if (replacements.empty()) {
        return text;
    }
    correctorLog().debug(QStringLiteral("フォネティック補正を適用 count=%{public}ld"),
                         static_cast<long>(replacements.size()));
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    // Matches arrive left to right without overlapping, so one pass is enough. With "React" as a
    // term, "use reakt now" has one edit at start 4, length 5: "use " is copied, "React" is
    // appended and copied becomes 9, leaving " now" for the final append.
    for (const Replacement& replacement : replacements) {
        result.append(QStringView(text).mid(copied, replacement.range.start - copied));
        result.append(replacement.display);
        copied = replacement.range.end();
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

TranscriptionResult PhoneticTermCorrector::apply(const QList<PhoneticTerm>& terms,
                                                 const TranscriptionResult& result,
                                                 const NaturalLanguage& naturalLanguage,
                                                 bool verboseMatchDiagnostics) {
    if (terms.isEmpty()) {
        return result;
    }
    // Segments are corrected one by one only if they join up to exactly the result's text;
    // otherwise rebuilding the text from them would change more than the corrected words. A word
    // split across two segments is not seen as one token here.
    if (!result.segments.isEmpty() &&
        TranscriptionResult::joinedText(result.segments) == result.text) {
        QList<TranscriptionSegment> segments;
        bool changed = false;
        for (const TranscriptionSegment& segment : result.segments) {
            const QString corrected =
                apply(terms, segment.text, naturalLanguage, verboseMatchDiagnostics);
            if (corrected == segment.text) {
                segments.append(segment);
                continue;
            }
            changed = true;
            // The time range still holds, because only the wording of the segment changed.
            segments.append({corrected, segment.resultTimeRange, {}, {}});
        }
        // Without a change the original goes back whole, with its confidence not recomputed.
        if (!changed) {
            return result;
        }
        // Copying the result first carries over the fields not set here. Text and confidence are
        // then derived from the new segments, so that all three agree.
        TranscriptionResult corrected = result;
        corrected.text = TranscriptionResult::joinedText(segments);
        corrected.confidence = TranscriptionResult::weightedConfidence(segments);
        corrected.segments = segments;
        return corrected;
    }
    const QString text = apply(terms, result.text, naturalLanguage, verboseMatchDiagnostics);
    if (text == result.text) {
        return result;
    }
    TranscriptionResult corrected = result;
    corrected.text = text;
    // The old segments do not describe the corrected text, and without them there is nothing to
    // weigh a confidence from.
    corrected.segments.clear();
    corrected.confidence = std::nullopt;
    return corrected;
}

} // namespace pemroy
