/*
 * Pins the stored text of four enums used by transcript cleanup and formatting. For each enum the
 * test hands expectRawValues a label, the size of its raw value table, the expected pairs of
 * enumerator and string, and the function that turns a string back into an enumerator. The pairs
 * are written out by hand instead of being taken from the tables, so an edit to a table cannot
 * quietly change the expectation as well.
 */
#include "core/processing/cleanup/guard_outcome.h"
#include "core/processing/cleanup/guard_reason.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"

#include "core/coding/raw_value_expectations.h"

namespace pemroy {
namespace {

using test::expectRawValues;

TEST(ProcessingOutcomeRawValuesTest, MatchStoredStringsExactly) {
    using S = LanguageModelStatus;
    // languageModelNotEnabled is the one entry here whose string is not the enumerator's own name,
    // so these strings cannot be had by spelling out the enumerators.
    expectRawValues<S>("LanguageModelStatus", kLanguageModelStatusRawValues.size(),
                       {
                           {S::available, "available"},
                           {S::deviceNotEligible, "deviceNotEligible"},
                           {S::languageModelNotEnabled, "appleIntelligenceNotEnabled"},
                           {S::modelNotReady, "modelNotReady"},
                           {S::unsupportedLocale, "unsupportedLocale"},
                       },
                       languageModelStatusFromRaw);

    expectRawValues<FormattingSkipReason>(
        "FormattingSkipReason", kFormattingSkipReasonRawValues.size(),
        {{FormattingSkipReason::transcriptTooLong, "transcript_too_long"}},
        formattingSkipReasonFromRaw);

    expectRawValues<GuardOutcome>("GuardOutcome", kGuardOutcomeRawValues.size(),
                                  {
                                      {GuardOutcome::accepted, "accepted"},
                                      {GuardOutcome::rejected, "rejected"},
                                  },
                                  guardOutcomeFromRaw);

    using R = GuardReason;
    // The strings are in snake case while the enumerators are in camel case, so a new reason needs
    // its string written out too, as emptyOutput has empty_output.
    expectRawValues<R>("GuardReason", kGuardReasonRawValues.size(),
                       {
                           {R::nonEmptyOutputForEmptyInput, "non_empty_output_for_empty_input"},
                           {R::emptyOutput, "empty_output"},
                           {R::urlChanged, "url_changed"},
                           {R::numericTokenChanged, "numeric_token_changed"},
                           {R::alphanumericTokenChanged, "alphanumeric_token_changed"},
                           {R::whitespaceChanged, "whitespace_changed"},
                           {R::contentDeleted, "content_deleted"},
                           {R::symbolOnlyInputExpanded, "symbol_only_input_expanded"},
                           {R::lengthChangeExceeded, "length_change_exceeded"},
                           {R::editDistanceExceeded, "edit_distance_exceeded"},
                           {R::conflictingPhoneticEvidence, "conflicting_phonetic_evidence"},
                       },
                       guardReasonFromRaw);
}

} // namespace
} // namespace pemroy
