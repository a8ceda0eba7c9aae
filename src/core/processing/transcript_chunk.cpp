/*
 * Puts the whitespace that surrounded a chunk's own text back around a cleaned version of it. The
 * cleaned text is trimmed first, so its own outer whitespace does not add to the chunk's: with "
 * a\n" as the chunk, "b " becomes " b\n".
 */
#include "core/processing/transcript_chunk.h"

#include "core/text/text_measure.h"

namespace pemroy {
namespace {

// The set the trimming functions strip: separators, the C0 line and tab controls, NEL.
bool isWhitespaceCharacter(const QString& character) {
    for (const char32_t scalar : character.toUcs4()) {
        const bool whitespace =
            text::isSeparator(scalar) || (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85;
        if (!whitespace) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TranscriptChunk::restoringBoundaryWhitespace(const QString& cleaned) const {
    const QStringList characters = text::characters(text);
    qsizetype leading = 0;
    while (leading < characters.size() && isWhitespaceCharacter(characters[leading])) {
        ++leading;
    }
    qsizetype trailing = 0;
    // Stopping at the leading run keeps a chunk of nothing but whitespace from having it restored
    // twice.
    while (trailing < characters.size() - leading &&
           isWhitespaceCharacter(characters[characters.size() - 1 - trailing])) {
        ++trailing;
    }
    return characters.mid(0, leading).join(QString()) +
           text::trimmedWhitespaceAndNewlines(cleaned) +
           characters.mid(characters.size() - trailing).join(QString());
}

} // namespace pemroy
