#include "core/processing/cleanup/phonetic_similarity_signal.h"

#include "core/text/text_measure.h"

#include <QSet>

#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>

namespace pemroy {
namespace {

bool isHan(char32_t scalar) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(scalar), &status) == USCRIPT_HAN &&
           U_SUCCESS(status);
}

bool containsHan(const std::vector<QStringView>& characters) {
    return std::any_of(characters.cbegin(), characters.cend(),
                       [](QStringView c) { return text::anyScalar(c, isHan); });
}

bool shareACharacter(const std::vector<QStringView>& a, const std::vector<QStringView>& b) {
    const QSet<QStringView> inA(a.cbegin(), a.cend());
    return std::any_of(b.cbegin(), b.cend(), [&](QStringView c) { return inA.contains(c); });
}

QString concatenated(const std::vector<QStringView>& characters) {
    QString text;
    for (const QStringView c : characters) {
        text.append(c);
    }
    return text;
}

} // namespace

// Views into `text`, which must outlive them.
std::vector<QStringView> PhoneticSimilaritySignal::phoneticContent(const QString& text) {
    std::vector<QStringView> content;
    const QList<qsizetype> bounds = text::characterBoundaries(text);
    content.reserve(static_cast<size_t>(bounds.size()));
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            content.push_back(character);
        }
    }
    return content;
}

bool PhoneticSimilaritySignal::singleContiguousChange(const std::vector<QStringView>& original,
                                                      const std::vector<QStringView>& processed,
                                                      std::vector<QStringView>* originalSpan,
                                                      std::vector<QStringView>* processedSpan) {
    if (original == processed) {
        return false;
    }
    const size_t shorter = std::min(original.size(), processed.size());
    size_t prefix = 0;
    while (prefix < shorter && original[prefix] == processed[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < shorter - prefix &&
           original[original.size() - 1 - suffix] == processed[processed.size() - 1 - suffix]) {
        ++suffix;
    }
    originalSpan->assign(original.begin() + static_cast<std::ptrdiff_t>(prefix),
                         original.end() - static_cast<std::ptrdiff_t>(suffix));
    processedSpan->assign(processed.begin() + static_cast<std::ptrdiff_t>(prefix),
                          processed.end() - static_cast<std::ptrdiff_t>(suffix));
    return !originalSpan->empty() && !processedSpan->empty() &&
           !shareACharacter(*originalSpan, *processedSpan);
}

std::optional<QString>
PhoneticSimilaritySignal::latinTranscription(const QString& text,
                                             const NaturalLanguage& naturalLanguage) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QList<LinguisticToken> tokens =
        naturalLanguage.tokens(text, QStringLiteral("ja_JP"), TokenUnit::word);
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    QString joined;
    for (const LinguisticToken& token : tokens) {
        if (!token.latinTranscription) {
            return std::nullopt;
        }
        joined += *token.latinTranscription;
    }
    const QString folded = text::foldedDiacriticsAndWidth(joined).toLower();
    QString kept;
    kept.reserve(folded.size());
    if (std::all_of(folded.begin(), folded.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Every ASCII unit is a character of its own (CR LF is the one pair, and not kept).
        std::copy_if(folded.begin(), folded.end(), std::back_inserter(kept),
                     [](QChar c) { return c.isLetterOrNumber(); });
        return kept;
    }
    for (const QString& character : text::characters(folded)) {
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            kept += character;
        }
    }
    return kept;
}

std::optional<PhoneticSimilarityEvidence>
PhoneticSimilaritySignal::evaluate(const QString& original, const QString& processed,
                                   const NaturalLanguage& naturalLanguage, ReadingCache* cache) {
    const std::vector<QStringView> a = phoneticContent(original);
    const std::vector<QStringView> b = phoneticContent(processed);
    std::vector<QStringView> originalSpan;
    std::vector<QStringView> processedSpan;
    if (!singleContiguousChange(a, b, &originalSpan, &processedSpan)) {
        return std::nullopt;
    }
    if (!containsHan(originalSpan) && !containsHan(processedSpan)) {
        return std::nullopt;
    }
    const auto read = [cache, &naturalLanguage](const QString& content) {
        if (cache == nullptr) {
            return latinTranscription(content, naturalLanguage);
        }
        const auto known = cache->readings_.constFind(content);
        if (known != cache->readings_.cend()) {
            return *known;
        }
        return *cache->readings_.insert(content, latinTranscription(content, naturalLanguage));
    };
    const std::optional<QString> originalReading = read(concatenated(a));
    const std::optional<QString> processedReading = read(concatenated(b));
    if (!originalReading || !processedReading) {
        return PhoneticSimilarityEvidence::unavailable;
    }
    return *originalReading == *processedReading ? PhoneticSimilarityEvidence::matchingReading
                                                 : PhoneticSimilarityEvidence::conflictingReading;
}

} // namespace pemroy
