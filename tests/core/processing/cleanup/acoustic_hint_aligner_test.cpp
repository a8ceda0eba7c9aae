/*
 * Tests how other hearings of an utterance become hints and allowed replacements for its one
 * doubtful stretch, and how these are cut down to a chunk of a long text. The aligner takes
 * segments with per-span confidence and answers with both lists, or with nothing when the place or
 * the wording is ambiguous. Offsets count characters across the joined segments, and the chunk
 * functions shift them to the chunk's own start. The small builders below only shorten the tables.
 */
#include "core/processing/cleanup/acoustic_hint_aligner.h"
#include "core/processing/cleanup/language_model_text_processor.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TranscriptionSegment segment(const QString& text, const QList<TranscriptionSpan>& spans,
                             const QStringList& alternatives) {
    TranscriptionSegment result;
    result.text = text;
    result.spans = spans;
    result.alternatives = alternatives;
    return result;
}

TranscriptionSpan span(const QString& text, int offset, int count,
                       std::optional<double> confidence) {
    return {text, offset, count, confidence, std::nullopt};
}

GuardAllowedReplacement acoustic(const QString& original, const QString& replacement, int offset,
                                 int count) {
    return {original, replacement, GuardReplacementSource::acousticAlternative, offset, count};
}

TEST(AcousticHintAlignerTest, AlignsOnlyAnUnambiguousLowConfidenceStretch) {
    // Ten characters: the stretch covers 4 to 7, between "きょうは" and "の話". A usable alternative
    // keeps both of these, and what stands between them is the candidate, as in "Qt".
    const QString talk = QStringLiteral("きょうはきゅーとの話");
    const TranscriptionSpan unsure = span(QStringLiteral("きゅーと"), 4, 4, 0.4);
    const QStringList alternatives = {
        QStringLiteral("きょうはQtの話"),
        QStringLiteral("きょうはQtの話"),       // the same candidate again
        QStringLiteral("きょうはキュートの話"), // shares "ー" with the stretch
        QStringLiteral("今日はQtの話"),         // differs in two places
        QStringLiteral("きょうQtの話"),         // rewrites more than the stretch
        QStringLiteral("きょうはQMLの話"),
    };
    struct Case {
        const char* name;
        QList<TranscriptionSegment> segments;
        AcousticHintAlignment expected;
    };
    // An aligned stretch gives one hint holding all its candidates, but one allowed replacement
    // per candidate. The refusals turn on exact numbers: 0.6 is not below the threshold while 0.59
    // is, offset 3 reads "はきゅー" instead of the span's text, and 9 plus 2 runs past the ten
    // characters. The slice mid(2, 3) picks just the three alternatives that cannot be used. In
    // the last case "はい。" adds three characters, so offset 4 becomes 7.
    const Case cases[] = {
        {"one stretch, two distinct candidates",
         {segment(talk, {span(QStringLiteral("きょうは"), 0, 4, 0.9), unsure}, alternatives)},
         {{{QStringLiteral("きゅーと"), {QStringLiteral("Qt"), QStringLiteral("QML")}, 0.4, 4, 4}},
          {acoustic(QStringLiteral("きゅーと"), QStringLiteral("Qt"), 4, 4),
           acoustic(QStringLiteral("きゅーと"), QStringLiteral("QML"), 4, 4)}}},
        {"two low stretches",
         {segment(talk, {span(QStringLiteral("きょうは"), 0, 4, 0.5), unsure}, alternatives)},
         {}},
        {"0.6 is not low",
         {segment(talk, {span(QStringLiteral("きゅーと"), 4, 4, 0.6)}, alternatives)},
         {}},
        {"0.59 is low",
         {segment(talk, {span(QStringLiteral("きゅーと"), 4, 4, 0.59)}, {alternatives[0]})},
         {{{QStringLiteral("きゅーと"), {QStringLiteral("Qt")}, 0.59, 4, 4}},
          {acoustic(QStringLiteral("きゅーと"), QStringLiteral("Qt"), 4, 4)}}},
        {"no confidence is never low",
         {segment(talk, {span(QStringLiteral("きゅーと"), 4, 4, std::nullopt)}, alternatives)},
         {}},
        {"stretch heard twice",
         {segment(QStringLiteral("きゅーととすきゅーと"),
                  {span(QStringLiteral("きゅーと"), 0, 4, 0.3)},
                  {QStringLiteral("Qtとすきゅーと")})},
         {}},
        {"span text not at its offset",
         {segment(talk, {span(QStringLiteral("きゅーと"), 3, 4, 0.3)}, alternatives)},
         {}},
        {"span past the end",
         {segment(talk, {span(QStringLiteral("の話"), 9, 2, 0.3)},
                  {QStringLiteral("きょうはきゅーとの")})},
         {}},
        {"empty span", {segment(talk, {span(QString(), 4, 0, 0.3)}, alternatives)}, {}},
        {"only unusable alternatives", {segment(talk, {unsure}, alternatives.mid(2, 3))}, {}},
        {"second segment counts from the end of the first",
         {segment(QStringLiteral("はい。"), {span(QStringLiteral("はい"), 0, 2, 0.9)}, {}),
          segment(talk, {unsure}, {alternatives[0]})},
         {{{QStringLiteral("きゅーと"), {QStringLiteral("Qt")}, 0.4, 7, 4}},
          {acoustic(QStringLiteral("きゅーと"), QStringLiteral("Qt"), 7, 4)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcousticHintAligner::align(c.segments, 0.6), c.expected) << c.name;
    }
}

TEST(AcousticHintAlignerTest, ChunksKeepWhatLiesWhollyInsideThem) {
    // The end is exclusive. A hint at 195 with 5 characters ends at 200 and fits, while one with 6
    // does not.
    const CharacterRange chunk{100, 200};
    auto hint = [](int offset, int count) {
        return AcousticHint{QStringLiteral("a"), {QStringLiteral("b")}, 0.1, offset, count};
    };
    const QList<AcousticHint> hints = {hint(195, 5), hint(195, 6), hint(99, 2), hint(100, 1),
                                       hint(200, 1)};
    // Kept hints are moved by the chunk's start: 195 becomes 95 and 100 becomes 0. The one at 99
    // begins a character too early, and the one at 200 lies behind the end.
    EXPECT_EQ(LanguageModelTextProcessor::localAcousticHints(hints, chunk),
              (QList<AcousticHint>{hint(95, 5), hint(0, 1)}));

    // A dictionary replacement is not tied to a place. Its offset of 3 lies outside the chunk, yet
    // it is kept, and with its offset unshifted.
    const GuardAllowedReplacement dictionary{QStringLiteral("pem roy"), QStringLiteral("Pemroy"),
                                             GuardReplacementSource::dictionary, 3, 7};
    // This one lies inside the chunk at 150 and is still dropped, so position alone does not let a
    // replacement through: its source counts too.
    const GuardAllowedReplacement contextual{QStringLiteral("き"), QStringLiteral("木"),
                                             GuardReplacementSource::contextualNonword, 150, 1};
    // An acoustic replacement without an offset cannot be placed in any chunk, so it is dropped.
    GuardAllowedReplacement unplaced = acoustic(QStringLiteral("a"), QStringLiteral("b"), 0, 0);
    unplaced.startCharacterOffset.reset();
    const QList<GuardAllowedReplacement> allowances = {
        dictionary, acoustic(QStringLiteral("a"), QStringLiteral("b"), 195, 5), contextual,
        acoustic(QStringLiteral("a"), QStringLiteral("b"), 195, 6), unplaced};
    EXPECT_EQ(LanguageModelTextProcessor::localAllowedReplacements(allowances, chunk),
              (QList<GuardAllowedReplacement>{
                  dictionary, acoustic(QStringLiteral("a"), QStringLiteral("b"), 95, 5)}));
}

} // namespace
} // namespace pemroy
