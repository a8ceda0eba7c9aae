/*
 * Compares two texts by how they are read aloud when they differ in one stretch that involves
 * kanji. evaluate reduces both to letters and numbers, finds the changed stretch, and only then
 * asks the installed platform for Latin readings of both. An empty result means the check does not
 * apply, while "unavailable" means it applies but a reading could not be had.
 */
#include "core/processing/phonetic_similarity_signal.h"

#include "core/text/text_measure.h"
#include "platform/platform.h"

#include <QSet>

#include <unicode/uscript.h>

#include <algorithm>

namespace pemroy {
namespace {

// Works on code points, not UTF-16 units, so kanji stored as surrogate pairs are recognised. The
// status starts fresh for each call because ICU functions do nothing when handed an earlier
// failure.
bool containsHan(const QStringList& characters) {
    return std::any_of(characters.cbegin(), characters.cend(), [](const QString& c) {
        const QList<uint> scalars = c.toUcs4();
        return std::any_of(scalars.cbegin(), scalars.cend(), [](uint scalar) {
            UErrorCode status = U_ZERO_ERROR;
            return uscript_getScript(static_cast<UChar32>(scalar), &status) == USCRIPT_HAN &&
                   U_SUCCESS(status);
        });
    });
}

bool shareACharacter(const QStringList& a, const QStringList& b) {
    const QSet<QString> inA(a.cbegin(), a.cend());
    return std::any_of(b.cbegin(), b.cend(), [&](const QString& c) { return inA.contains(c); });
}

} // namespace

QStringList PhoneticSimilaritySignal::phoneticContent(const QString& text) {
    QStringList content;
    for (const QString& character : text::characters(text)) {
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            content.append(character);
        }
    }
    return content;
}

// Trims the common start and end and leaves the differing middles in the two spans. For "今日は" and
// "明日は" the prefix is 0 and the suffix 2, so the spans are "今" and "明". A pure insertion or
// deletion leaves one span empty and is refused. A character found in both spans is taken as a
// sign of more than one change.
bool PhoneticSimilaritySignal::singleContiguousChange(const QStringList& original,
                                                      const QStringList& processed,
                                                      QStringList* originalSpan,
                                                      QStringList* processedSpan) {
    if (original == processed) {
        return false;
    }
    const qsizetype shorter = std::min(original.size(), processed.size());
    qsizetype prefix = 0;
    while (prefix < shorter && original[prefix] == processed[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The limit keeps the suffix from counting characters the prefix already took: for "日日" and
    // "日日日" the prefix is 2 and the suffix must stay 0.
    while (suffix < shorter - prefix &&
           original[original.size() - 1 - suffix] == processed[processed.size() - 1 - suffix]) {
        ++suffix;
    }
    *originalSpan = original.mid(prefix, original.size() - suffix - prefix);
    *processedSpan = processed.mid(prefix, processed.size() - suffix - prefix);
    return !originalSpan->isEmpty() && !processedSpan->isEmpty() &&
           !shareACharacter(*originalSpan, *processedSpan);
}

std::optional<QString> PhoneticSimilaritySignal::latinTranscription(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const Platform* installed = Platform::installed();
    if (installed == nullptr || !installed->naturalLanguage) {
        return std::nullopt;
    }
    const QList<LinguisticToken> tokens =
        installed->naturalLanguage->tokens(text, QStringLiteral("ja_JP"), TokenUnit::word);
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    QString joined;
    for (const LinguisticToken& token : tokens) {
        // One token without a reading voids the whole result, since comparing partial readings
        // could report a false match.
        if (!token.latinTranscription) {
            return std::nullopt;
        }
        joined += *token.latinTranscription;
    }
    // Folding and filtering leave only letters and numbers, so case, spacing and punctuation in
    // the transcriptions do not count as a different reading.
    QString kept;
    for (const QString& character :
         text::characters(text::foldedDiacriticsAndWidth(joined).toLower())) {
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            kept += character;
        }
    }
    return kept;
}

std::optional<PhoneticSimilarityEvidence>
PhoneticSimilaritySignal::evaluate(const QString& original, const QString& processed) {
    const QStringList a = phoneticContent(original);
    const QStringList b = phoneticContent(processed);
    QStringList originalSpan;
    QStringList processedSpan;
    if (!singleContiguousChange(a, b, &originalSpan, &processedSpan)) {
        return std::nullopt;
    }
    // Kanji on one side is enough, which covers kana rewritten as kanji and the reverse.
    if (!containsHan(originalSpan) && !containsHan(processedSpan)) {
        return std::nullopt;
    }
    // The whole content is read, not just the changed span, because the reading of kanji depends
    // on the characters around them.
    const std::optional<QString> originalReading = latinTranscription(a.join(QString()));
    const std::optional<QString> processedReading = latinTranscription(b.join(QString()));
    if (!originalReading || !processedReading) {
        return PhoneticSimilarityEvidence::unavailable;
    }
    return *originalReading == *processedReading ? PhoneticSimilarityEvidence::matchingReading
                                                 : PhoneticSimilarityEvidence::conflictingReading;
}

} // namespace pemroy
