/*
 * Puts a chunk's outer whitespace back around its cleaned text by counting the whitespace
 * characters at both ends of the chunk and discarding those the cleaned text brought along.
 */
#include "core/processing/cleanup/transcript_chunk.h"

#include "core/text/text_measure.h"

namespace pemroy {

QString TranscriptChunk::restoringBoundaryWhitespace(const QString& cleaned) const {
    const QStringList characters = text::characters(text);
    qsizetype leading = 0;
    while (leading < characters.size() && text::isWhitespaceCharacter(characters[leading])) {
        ++leading;
    }
    qsizetype trailing = 0;
    // Stopping short of the leading run keeps a chunk of only whitespace from being counted twice:
    // for two spaces, leading is 2 and trailing 0.
    while (trailing < characters.size() - leading &&
           text::isWhitespaceCharacter(characters[characters.size() - 1 - trailing])) {
        ++trailing;
    }
    return characters.mid(0, leading).join(QString()) +
           text::trimmedWhitespaceAndNewlines(cleaned) +
           characters.mid(characters.size() - trailing).join(QString());
}

} // namespace pemroy
