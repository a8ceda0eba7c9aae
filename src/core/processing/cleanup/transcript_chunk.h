#pragma once

#include "core/processing/cleanup/character_range.h"

#include <QString>

namespace pemroy {

// A stretch of a long transcript that is cleaned up by one model call.
struct TranscriptChunk {
    QString text{};
    // Where the chunk stands in the transcript, in characters.
    CharacterRange sourceCharacterRange{};

    bool operator==(const TranscriptChunk&) const = default;

    // A cleaned text framed by this chunk's own leading and trailing whitespace, so that the
    // joined chunks keep the transcript's line breaks and spaces between them.
    QString restoringBoundaryWhitespace(const QString& cleaned) const;
};

} // namespace pemroy
