/*
 * Corrects a recognised result by one of two routes: segment by segment when the joined segments
 * are canonically equal to the text, otherwise on the text as a whole. Either way the replacer's
 * output is compared with its input, and a result in which nothing differs is returned as it came.
 */
#include "core/history/confirmed_correction_result_transformer.h"

#include "core/text/text_measure.h"

namespace pemroy {

// Keeps a reference and no copy, so the replacer must outlive this object.
ConfirmedCorrectionResultTransformer::ConfirmedCorrectionResultTransformer(
    const ConfirmedCorrectionReplacer& replacer)
    : replacer_(replacer) {}

TranscriptionResult
ConfirmedCorrectionResultTransformer::apply(const QList<ApprovedCorrectionRule>& rules,
                                            const TranscriptionResult& result) const {
    if (rules.isEmpty()) {
        return result;
    }
    if (!result.segments.isEmpty() &&
        text::canonicallyEqual(TranscriptionResult::joinedText(result.segments), result.text)) {
        QList<TranscriptionSegment> segments = result.segments;
        bool changed = false;
        for (TranscriptionSegment& segment : segments) {
            const QString corrected = replacer_.apply(rules, segment.text);
            if (corrected == segment.text) {
                continue;
            }
            segment.text = corrected;
            segment.alternatives.clear();
            segment.spans.clear();
            changed = true;
        }
        // The check above accepts canonically equal texts, so rejoining untouched segments could
        // still change the text's code units; returning here prevents that.
        if (!changed) {
            return result;
        }
        TranscriptionResult corrected = result;
        corrected.text = TranscriptionResult::joinedText(segments);
        // Text and confidence must be computed before the next line moves the segments away.
        corrected.confidence = TranscriptionResult::weightedConfidence(segments);
        corrected.segments = std::move(segments);
        return corrected;
    }
    const QString text = replacer_.apply(rules, result.text);
    if (text == result.text) {
        return result;
    }
    TranscriptionResult corrected = result;
    corrected.text = text;
    corrected.segments.clear();
    corrected.confidence = TranscriptionResult::weightedConfidence({});
    return corrected;
}

} // namespace pemroy
