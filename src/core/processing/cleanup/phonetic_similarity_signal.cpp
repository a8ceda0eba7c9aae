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

QString concatenated(const std::vector<QStringView>& characters, size_t begin, size_t end) {
    QString text;
    for (size_t i = begin; i < end; ++i) {
        text.append(characters[i]);
    }
    return text;
}

std::vector<QStringView> slice(const std::vector<QStringView>& characters, size_t begin,
                               size_t end) {
    return {characters.begin() + static_cast<std::ptrdiff_t>(begin),
            characters.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Where to start reading before position `at`: `context` characters earlier, or a little
// further back where a space or punctuation separated two words.
size_t readingStart(const std::vector<bool>& breakBefore, size_t at, size_t context,
                    size_t search) {
    if (at <= context) {
        return 0;
    }
    const size_t nearest = at - context;
    for (size_t i = nearest; i + search >= nearest && i > 0; --i) {
        if (breakBefore[i]) {
            return i;
        }
    }
    return nearest > search ? nearest : 0;
}

// Where to stop reading after position `at` (exclusive), the same way forwards.
size_t readingEnd(const std::vector<bool>& breakBefore, size_t at, size_t context, size_t search) {
    const size_t size = breakBefore.size();
    if (at + context >= size) {
        return size;
    }
    const size_t nearest = at + context;
    for (size_t i = nearest; i < size && i <= nearest + search; ++i) {
        if (breakBefore[i]) {
            return i;
        }
    }
    return nearest + search < size ? nearest : size;
}

} // namespace

// Views into `text`, which must outlive them.
PhoneticSimilaritySignal::Content PhoneticSimilaritySignal::phoneticContent(const QString& text) {
    Content content;
    const QList<qsizetype> bounds = text::characterBoundaries(text);
    content.characters.reserve(static_cast<size_t>(bounds.size()));
    content.breakBefore.reserve(static_cast<size_t>(bounds.size()));
    bool separated = false;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            content.characters.push_back(character);
            content.breakBefore.push_back(separated);
            separated = false;
        } else {
            separated = true;
        }
    }
    return content;
}

bool PhoneticSimilaritySignal::singleContiguousChange(const std::vector<QStringView>& original,
                                                      const std::vector<QStringView>& processed,
                                                      size_t* prefixOut, size_t* suffixOut) {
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
    *prefixOut = prefix;
    *suffixOut = suffix;
    const std::vector<QStringView> originalSpan = slice(original, prefix, original.size() - suffix);
    const std::vector<QStringView> processedSpan =
        slice(processed, prefix, processed.size() - suffix);
    return !originalSpan.empty() && !processedSpan.empty() &&
           !shareACharacter(originalSpan, processedSpan) &&
           (containsHan(originalSpan) || containsHan(processedSpan));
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
    const Content a = phoneticContent(original);
    const Content b = phoneticContent(processed);
    size_t prefix = 0;
    size_t suffix = 0;
    if (!singleContiguousChange(a.characters, b.characters, &prefix, &suffix)) {
        return std::nullopt;
    }
    // The same stretch of the shared beginning and end on both sides, cut where the original
    // had a break.
    const auto context = static_cast<size_t>(kReadingContext);
    const auto search = static_cast<size_t>(kBreakSearch);
    const size_t begin = readingStart(a.breakBefore, prefix, context, search);
    const size_t tail = a.characters.size() -
                        readingEnd(a.breakBefore, a.characters.size() - suffix, context, search);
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
    const std::optional<QString> originalReading =
        read(concatenated(a.characters, begin, a.characters.size() - tail));
    const std::optional<QString> processedReading =
        read(concatenated(b.characters, begin, b.characters.size() - tail));
    if (!originalReading || !processedReading) {
        return PhoneticSimilarityEvidence::unavailable;
    }
    return *originalReading == *processedReading ? PhoneticSimilarityEvidence::matchingReading
                                                 : PhoneticSimilarityEvidence::conflictingReading;
}

} // namespace pemroy
