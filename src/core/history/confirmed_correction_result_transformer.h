#pragma once

#include "core/history/confirmed_correction_replacer.h"
#include "core/stt/transcription_result.h"
#include "core/vocabulary/approved_correction_rule.h"

#include <QList>

namespace pemroy {

// Applies approved replacements to a recognised result. Where the segments make up the text,
// each segment is corrected on its own (a phrase spanning two segments stays), and a changed
// segment loses the alternatives and spans that no longer describe it; otherwise the whole
// text is corrected and the result keeps no segments. The confidence is recomputed from what
// is left, so it only reflects spans that still describe the text.
class ConfirmedCorrectionResultTransformer {
public:
    explicit ConfirmedCorrectionResultTransformer(const ConfirmedCorrectionReplacer& replacer);

    TranscriptionResult apply(const QList<ApprovedCorrectionRule>& rules,
                              const TranscriptionResult& result) const;

private:
    const ConfirmedCorrectionReplacer& replacer_;
};

} // namespace pemroy
