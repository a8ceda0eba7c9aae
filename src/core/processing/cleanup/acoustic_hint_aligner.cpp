/*
 * Turns a segment's single low-confidence span, together with the alternatives that change just
 * that span, into one hint and one allowed replacement per candidate wording. A segment that fails
 * a test on the way is skipped, yet its length still counts towards the offsets of those after it.
 * Lengths and positions count user-perceived characters throughout.
 */
#include "core/processing/cleanup/acoustic_hint_aligner.h"

#include "core/processing/cleanup/contiguous_replacement.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <algorithm>

namespace pemroy {
namespace {

bool containsCanonically(const QStringList& list, const QString& value) {
    return std::any_of(list.begin(), list.end(), [&value](const QString& item) {
        return text::canonicallyEqual(item, value);
    });
}

std::optional<TranscriptionSpan> onlyLowSpan(const QList<TranscriptionSpan>& spans,
                                             double threshold) {
    std::optional<TranscriptionSpan> low;
    for (const TranscriptionSpan& span : spans) {
        // The comparison is strict: a confidence equal to the threshold is not low.
        if (span.confidence && *span.confidence < threshold) {
            if (low) {
                return std::nullopt; // two unsure stretches: neither can be placed alone
            }
            low = span;
        }
    }
    return low;
}

} // namespace

AcousticHintAlignment AcousticHintAligner::align(const QList<TranscriptionSegment>& segments,
                                                 double lowConfidenceThreshold) {
    AcousticHintAlignment alignment;
    int offset = 0;
    for (const TranscriptionSegment& segment : segments) {
        const QStringList characters = text::characters(segment.text);
        const int segmentOffset = offset;
        // Advanced before any skip, so that later offsets stay right. After a first segment of 5
        // characters, a span at 1 in the second gets the offset 5 + 1 = 6, whether or not the
        // first gave a hint.
        offset += static_cast<int>(characters.size());

        const std::optional<TranscriptionSpan> span =
            onlyLowSpan(segment.spans, lowConfidenceThreshold);
        if (!span) {
            continue;
        }
        const int start = span->startCharacterOffset;
        const int count = span->characterCount;
        const QStringList spanCharacters = text::characters(span->text);
        const std::optional<QStringList> stretch = substring(characters, start, count);
        // The span's own text must have the stated length, match the segment at the stated place
        // and stand nowhere else in it. A wording that occurs twice is skipped, because its
        // position would be ambiguous.
        if (count < 1 || spanCharacters.size() != count || !stretch ||
            !canonicallyEqualTexts(*stretch, spanCharacters) ||
            occurrenceCount(spanCharacters, characters) != 1) {
            continue;
        }
        QStringList candidates;
        for (const QString& alternative : segment.alternatives) {
            const std::optional<ContiguousReplacement> change =
                ContiguousReplacement::between(characters, text::characters(alternative));
            // Only a change that covers exactly the span counts. An alternative that differs
            // elsewhere, or that merely deletes the span, gives no candidate, and a wording
            // several alternatives share is listed once, in order of first appearance.
            if (change && change->startCharacterOffset == start &&
                change->characterCount == count &&
                text::canonicallyEqual(change->original, span->text) &&
                !change->replacement.isEmpty() &&
                !containsCanonically(candidates, change->replacement)) {
                candidates.append(change->replacement);
            }
        }
        if (candidates.isEmpty()) {
            continue;
        }
        alignment.hints.append(
            {span->text, candidates, span->confidence, segmentOffset + start, count});
        for (const QString& candidate : candidates) {
            alignment.allowedReplacements.append({span->text, candidate,
                                                  GuardReplacementSource::acousticAlternative,
                                                  segmentOffset + start, count});
        }
    }
    return alignment;
}

std::optional<QStringList> AcousticHintAligner::substring(const QStringList& characters, int start,
                                                          int count) {
    // Of 5 characters, start 3 with count 2 fits, while start 4 with count 2 would end at 6 and
    // gives none.
    if (start < 0 || count < 0 || start + count > characters.size()) {
        return std::nullopt;
    }
    return characters.mid(start, count);
}

int AcousticHintAligner::occurrenceCount(const QStringList& needle, const QStringList& characters) {
    if (needle.isEmpty()) {
        return 0;
    }
    int occurrences = 0;
    // Moves one character at a time, so "aa" in "aaa" is found at 0 and 1 and counts twice. A
    // needle longer than the text is never compared.
    for (qsizetype start = 0; start + needle.size() <= characters.size(); ++start) {
        if (canonicallyEqualTexts(characters.mid(start, needle.size()), needle)) {
            ++occurrences;
        }
    }
    return occurrences;
}

} // namespace pemroy
