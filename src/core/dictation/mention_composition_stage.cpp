/*
 * Turns the speech segments of a recording with file mentions into one finished text. Segments are
 * handled strictly in order, because the processed text of the earlier ones becomes context for
 * the next. processedTexts gains one entry per segment, whichever branch is taken, and the final
 * render uses that list to put the speech back between the mentions.
 */
#include "core/dictation/mention_composition_stage.h"

#include "core/history/confirmed_correction_replacer.h"
#include "core/history/confirmed_correction_result_transformer.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/text/text_measure.h"

namespace pemroy {
namespace {

// Counts in characters as the text helpers measure them, not in QString units. With 350 characters
// and a count of 300, the text from character 50 on is returned; a shorter text comes back whole.
QString lastCharacters(const QString& text, int count) {
    const int total = text::characterCount(text);
    return total <= count ? text : text::midCharacters(text, total - count);
}

} // namespace

MentionCompositionStage::MentionCompositionStage(TextProcessing& textProcessor,
                                                 const NaturalLanguage& naturalLanguage)
    : textProcessor_(textProcessor), naturalLanguage_(naturalLanguage) {}

QCoro::Task<ProcessedText> MentionCompositionStage::process(TranscriptComposition composition,
                                                            QList<TranscriptionResult> segments,
                                                            RecordingSessionContext sessionContext,
                                                            ProcessingContext baseContext,
                                                            CancellationToken cancellation) const {
    const MentionInsertFormat format = sessionContext.mentionInsertFormat;
    const QString unprocessed = composition.render(std::nullopt, format);
    const qsizetype speeches = composition.speechTexts().size();
    // Speech and results are paired by position, so with unequal counts the text could land beside
    // the wrong mention.
    if (segments.size() != speeches) {
        logger_.error(QStringLiteral("Mention segment mismatch segments=%{public}ld "
                                     "speeches=%{public}ld"),
                      qint64(segments.size()), qint64(speeches));
        co_return ProcessedText{.original = unprocessed, .processed = unprocessed};
    }

    const ConfirmedCorrectionReplacer replacer(naturalLanguage_);
    const ConfirmedCorrectionResultTransformer approvedRules(replacer);
    ProcessedText gathered{.original = unprocessed};
    QStringList processedTexts;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptionResult approved =
            approvedRules.apply(sessionContext.approvedCorrectionRules, segments[i]);
        const TranscriptionResult corrected = PhoneticTermCorrector::apply(
            sessionContext.phoneticTerms, approved, naturalLanguage_, false);
        // The limit goes by position, not by model calls: if segment 0 is empty, segments 1 to 3
        // are still cleaned, but segment 4 is not. Skipped segments keep their corrected text.
        if (i >= kCleanedSegmentLimit ||
            text::trimmedWhitespaceAndNewlines(corrected.text).isEmpty()) {
            processedTexts.append(corrected.text);
            continue;
        }
        // At this point processedTexts holds exactly the i segments before this one. An empty
        // prefix leaves the base context's own previousContext in force.
        const QString preceding = composition.renderSpeechPrefix(int(i), processedTexts);
        ProcessingContext context = baseContext;
        if (!preceding.isEmpty()) {
            context.previousContext = lastCharacters(preceding, kPrecedingContextCharacters);
        }
        const ProcessedText cleaned =
            co_await textProcessor_.process(corrected, std::move(context), cancellation);
        processedTexts.append(ParagraphFormatter::paragraphed(cleaned.processed));
        // The provider of the last cleaned segment that names one wins, whereas the formatting
        // status and skip reason below keep the first value found.
        if (cleaned.provider) {
            gathered.provider = cleaned.provider;
        }
        if (!gathered.formattingStatus) {
            gathered.formattingStatus = cleaned.formattingStatus;
        }
        if (!gathered.formattingSkipReason) {
            gathered.formattingSkipReason = cleaned.formattingSkipReason;
        }
    }
    gathered.processed = composition.render(processedTexts, format);
    co_return gathered;
}

} // namespace pemroy
