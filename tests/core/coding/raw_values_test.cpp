/*
 * Pins the stored string of each case of four enumerations, so that renaming or reordering a case
 * cannot silently change what saved data means. Each table goes through expectRawValues, which
 * checks both directions of the mapping, and a second test adds near misses in spelling and case.
 */
#include "core/audio/audio_format.h"
#include "core/audio/recording_stop_reason.h"
#include "core/coding/raw_value_expectations.h"
#include "core/processing/cleanup/guard_replacement_source.h"
#include "core/stt/response_format.h"

namespace pemroy {
namespace {

using test::expectRawValues;

TEST(ModelRawValuesTest, MatchStoredStringsExactly) {
    // The size comes from the production table, so a case added there without a line here fails
    // the test. The entries must follow declaration order, because the helper compares each
    // enumerator's number with its position: m4a is 0, wav 1, mp3 2.
    expectRawValues<AudioFormat>("AudioFormat", kAudioFormatRawValues.size(),
                                 {
                                     {AudioFormat::m4a, "m4a"},
                                     {AudioFormat::wav, "wav"},
                                     {AudioFormat::mp3, "mp3"},
                                 },
                                 audioFormatFromRaw);

    expectRawValues<RecordingStopReason>(
        "RecordingStopReason", kRecordingStopReasonRawValues.size(),
        {
            {RecordingStopReason::userRequested, "user_requested"},
            {RecordingStopReason::maximumDurationReached, "maximum_duration_reached"},
        },
        recordingStopReasonFromRaw);

    expectRawValues<ResponseFormat>("ResponseFormat", kResponseFormatRawValues.size(),
                                    {
                                        {ResponseFormat::json, "json"},
                                        {ResponseFormat::text, "text"},
                                        {ResponseFormat::verboseJson, "verbose_json"},
                                    },
                                    responseFormatFromRaw);

    using G = GuardReplacementSource;
    // These strings are in camel case, unlike the underscored ones above, so a stored string
    // cannot be derived from one common naming rule.
    expectRawValues<G>("GuardReplacementSource", kGuardReplacementSourceRawValues.size(),
                       {
                           {G::dictionary, "dictionary"},
                           {G::acousticAlternative, "acousticAlternative"},
                           {G::contextualNonword, "contextualNonword"},
                       },
                       guardReplacementSourceFromRaw);
}

TEST(ModelRawValuesTest, MixedCaseMatchesNothing) {
    EXPECT_EQ(recordingStopReasonFromRaw(u"User_Requested"), std::nullopt);
    EXPECT_EQ(guardReplacementSourceFromRaw(u"acousticalternative"), std::nullopt);
    // This is the enumerator's own name; the stored string is verbose_json.
    EXPECT_EQ(responseFormatFromRaw(u"verboseJson"), std::nullopt);
}

} // namespace
} // namespace pemroy
