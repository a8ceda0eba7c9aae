/*
 * Cuts each segment into pieces within the budget, then merges neighbouring pieces greedily into
 * chunks. Offsets run on across segments and count characters as the text helpers do, so a chunk's
 * range refers to the joined transcript. The merging pass relies on pieces being non-empty, in
 * order and adjoining.
 */
#include "core/processing/cleanup/long_transcript_chunk_planner.h"

#include "core/text/text_measure.h"

namespace pemroy {
namespace {

bool isLineBreak(const QString& character) {
    return character == QStringLiteral("\n") || character == QStringLiteral("\r");
}

bool isSentenceEnd(const QString& character) {
    static const QStringList ends = {QStringLiteral("。"), QStringLiteral("！"),
                                     QStringLiteral("？"), QStringLiteral("."),
                                     QStringLiteral("!"),  QStringLiteral("?")};
    return ends.contains(character);
}

// The position after the last character in [start, end) that passes the test, or none.
std::optional<qsizetype> cutAfterLast(const QStringList& characters, qsizetype start, qsizetype end,
                                      bool (*test)(const QString&)) {
    // Searching backwards keeps the piece as long as possible. A match gives at least start + 1,
    // so the loop in split always advances.
    for (qsizetype i = end - 1; i >= start; --i) {
        if (test(characters[i])) {
            return i + 1;
        }
    }
    return std::nullopt;
}

} // namespace

LongTranscriptChunkPlan
LongTranscriptChunkPlanner::plan(const QList<TranscriptionSegment>& segments,
                                 int maximumTextCharacters) {
    if (maximumTextCharacters < 1) {
        return LongTranscriptChunkPlan::notChunkable();
    }
    QList<TranscriptChunk> pieces;
    int offset = 0;
    for (const TranscriptionSegment& segment : segments) {
        pieces.append(split(segment.text, offset, maximumTextCharacters));
        offset += text::characterCount(segment.text);
    }

    QList<TranscriptChunk> chunks;
    TranscriptChunk current;
    int currentCount = 0;
    for (const TranscriptChunk& piece : pieces) {
        const int pieceCount = piece.sourceCharacterRange.count();
        // Empty text can only mean that no chunk has been started, because split returns no empty
        // pieces.
        if (current.text.isEmpty()) {
            current = piece;
            currentCount = pieceCount;
        } else if (currentCount + pieceCount > maximumTextCharacters) {
            // With a budget of 10, pieces of 4, 5 and 3 characters become chunks of 9 and 3, as 9
            // + 3 exceeds 10.
            chunks.append(current);
            current = piece;
            currentCount = pieceCount;
        } else {
            current.text += piece.text;
            current.sourceCharacterRange.upperBound = piece.sourceCharacterRange.upperBound;
            currentCount += pieceCount;
        }
    }
    if (!current.text.isEmpty()) {
        chunks.append(current);
    }
    return LongTranscriptChunkPlan::chunked(chunks);
}

QList<TranscriptChunk> LongTranscriptChunkPlanner::split(const QString& text, int baseOffset,
                                                         int maximumTextCharacters) {
    const QStringList characters = text::characters(text);
    const qsizetype count = characters.size();
    if (count == 0) {
        return {};
    }
    if (count <= maximumTextCharacters) {
        return {{text, {baseOffset, baseOffset + static_cast<int>(count)}}};
    }
    QList<TranscriptChunk> pieces;
    qsizetype start = 0;
    while (start < count) {
        const qsizetype windowEnd = std::min<qsizetype>(start + maximumTextCharacters, count);
        qsizetype cut = windowEnd;
        // A window that reaches the end of the text is taken whole, without looking for a
        // boundary.
        if (windowEnd < count) {
            std::optional<qsizetype> boundary =
                cutAfterLast(characters, start, windowEnd, isLineBreak);
            // An early line break wins over a later sentence end, which is tried only when the
            // window has no line break.
            if (!boundary) {
                boundary = cutAfterLast(characters, start, windowEnd, isSentenceEnd);
            }
            // With a budget of 5, "ab.cdefg" is cut after the full stop into "ab." and "cdefg";
            // without a boundary the cut falls at the full window, possibly inside a word.
            cut = boundary.value_or(windowEnd);
        }
        pieces.append({characters.mid(start, cut - start).join(QString()),
                       {baseOffset + static_cast<int>(start), baseOffset + static_cast<int>(cut)}});
        start = cut;
    }
    return pieces;
}

} // namespace pemroy
