/*
 * Removes spaces next to Japanese characters from text recognised as Japanese and leaves other
 * locales unchanged. One scan finds the ranges to drop, and both public variants copy what lies
 * between them, so they yield the same text; the tracked one also records where each kept unit
 * came from.
 */
#include "core/processing/correction/japanese_surface_normalizer.h"

#include "core/text/text_measure.h"

namespace pemroy {
namespace {

// A space or an ideographic space that may be dropped; a tab never is.
bool isDroppableSpaceCharacter(QStringView character) {
    // Starting from the emptiness test makes an empty character not droppable, where the loop
    // alone would accept it.
    bool all = !character.isEmpty();
    for (const QChar c : character) {
        all = all && c != u'\t' && !c.isSurrogate() && text::isSpaceSeparator(c.unicode());
    }
    return all;
}

// The full stop 。 (U+3002) lies outside the ranges of isJapaneseScalar() and has to be named
// separately.
bool touchesJapanese(QStringView character) {
    return character == u'。' || JapaneseSurfaceNormalizer::isJapaneseCharacter(character);
}

// The UTF-16 ranges [start, end) of the space runs that go.
QList<std::pair<qsizetype, qsizetype>> droppedRuns(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> runs;
    const QList<qsizetype> bounds = text::characterBoundaries(text);
    // The boundaries include the end of the text, so there is one more of them than there are
    // characters.
    const qsizetype count = bounds.size() - 1;
    const auto character = [&](qsizetype i) {
        return QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
    };
    qsizetype i = 0;
    while (i < count) {
        if (!text::isWhitespaceCharacter(character(i))) {
            ++i;
            continue;
        }
        const qsizetype first = i;
        bool droppable = true;
        while (i < count && text::isWhitespaceCharacter(character(i))) {
            // One tab or line break makes the whole run stay, not just that character.
            droppable = droppable && isDroppableSpaceCharacter(character(i));
            ++i;
        }
        // Runs at either end of the text stay, which also keeps the neighbour lookups below within
        // bounds.
        const bool interior = first > 0 && i < count;
        // One Japanese neighbour is enough: "Qt を" loses its space, "open file" keeps it.
        if (droppable && interior &&
            (touchesJapanese(character(first - 1)) || touchesJapanese(character(i)))) {
            runs.append({bounds[first], bounds[i]});
        }
    }
    return runs;
}

} // namespace

// Covers the Unicode blocks of kana, the kana phonetic extensions and the CJK ideographs, which
// Chinese text shares.
bool JapaneseSurfaceNormalizer::isJapaneseScalar(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

bool JapaneseSurfaceNormalizer::isJapaneseCharacter(QStringView character) {
    return text::anyScalar(character, isJapaneseScalar);
}

QString JapaneseSurfaceNormalizer::normalize(const QString& text, SpeechRecognitionLocale locale) {
    if (locale != SpeechRecognitionLocale::japanese) {
        return text;
    }
    const auto runs = droppedRuns(text);
    if (runs.isEmpty()) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const auto& [start, end] : runs) {
        result.append(QStringView(text).mid(copied, start - copied));
        // Continuing from the end of the run is what drops it.
        copied = end;
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

JapaneseSurfaceNormalizer::Tracked
JapaneseSurfaceNormalizer::normalizeTracked(const QString& text, SpeechRecognitionLocale locale) {
    const auto runs = locale == SpeechRecognitionLocale::japanese
                          ? droppedRuns(text)
                          : QList<std::pair<qsizetype, qsizetype>>();
    Tracked tracked;
    tracked.text.reserve(text.size());
    tracked.sourceOffsets.reserve(text.size());
    qsizetype source = 0;
    // Adds one offset per kept UTF-16 unit, so text and offsets stay equally long. "東 京" gives
    // "東京" with the offsets 0 and 2.
    const auto keepUntil = [&](qsizetype end) {
        tracked.text.append(QStringView(text).mid(source, end - source));
        for (; source < end; ++source) {
            tracked.sourceOffsets.append(source);
        }
    };
    for (const auto& [start, end] : runs) {
        keepUntil(start);
        source = end;
    }
    // Copies the rest after the last run, or the whole text when there are no runs.
    keepUntil(text.size());
    return tracked;
}

} // namespace pemroy
