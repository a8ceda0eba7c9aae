// Awkward transcripts through every deterministic text stage: each gives a clear result, none
// crashes, and none loses text it was not meant to change.
#include "core/processing/cleanup/clean_output_guard.h"
#include "core/processing/cleanup/phonetic_similarity_signal.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/text/protected_text_ranges.h"
#include "core/text/text_measure.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The name goes into the failure messages, since the texts themselves may be huge or unprintable.
struct BadInput {
    const char* name;
    QString text;
};

std::vector<BadInput> badInputs() {
    // Integer division rounds down, so one more copy is added to get past 100000. This sentence
    // has 43 characters: 100000 / 43 + 1 = 2326 copies, or 100018 characters. The English one has
    // 51, which gives 1961 copies and 100011 characters; its trailing space keeps the copies
    // apart.
    const QString japanese =
        QStringLiteral("今日は React の話をします。次に https://a.example を見ます！");
    const QString english = QStringLiteral("We use React at work, see https://a.example today? ");
    // In the surrogate case no two neighbours form a valid pair: 0xD800 is followed by a space,
    // 0xDC00 comes after a space, and 0xDBFF is followed by a letter. The low one stands before
    // the high one, which is the wrong order for a pair.
    return {
        {"empty", QString()},
        {"only symbols", QStringLiteral("!?。、…★ ＊ --- ///")},
        {"100 000 Japanese characters",
         japanese.repeated(100'000 / text::characterCount(japanese) + 1)},
        {"100 000 English characters",
         english.repeated(100'000 / text::characterCount(english) + 1)},
        {"invalid surrogates", QStringLiteral("東京 ") + QChar(0xD800) + QStringLiteral(" React ") +
                                   QChar(0xDC00) + QChar(0xDBFF) + QStringLiteral("a")},
        {"mixed scripts", QStringLiteral("Hello 世界 مرحبا Привет 안녕 😀 e\u0301 ｶﾀｶﾅ １２３")},
        {"NUL and controls", QStringLiteral("a") + QChar(0) + QStringLiteral("\u0001 東京\u200B")},
    };
}

TEST(TextStagesBadInputTest, EveryStageGivesAClearResultWithoutLosingText) {
    test::ScopedPlatform platform;
    const NaturalLanguage& naturalLanguage = *platform->naturalLanguage;
    // The terms do not depend on the input, so they are made once. React already occurs correctly
    // spelled in several inputs, which gives the corrector a real match that it must leave alone.
    const QList<PhoneticTerm> terms = PhoneticTermCorrector::makeTerms(
        {QStringLiteral("React"), QStringLiteral("Kubernetes"), QStringLiteral("テンソルフロー")},
        naturalLanguage);
    for (const BadInput& input : badInputs()) {
        for (const SpeechRecognitionLocale locale :
             {SpeechRecognitionLocale::japanese, SpeechRecognitionLocale::english}) {
            const std::string label = std::string(input.name) + " / " + toRaw(locale).toStdString();

            // The normaliser only ever drops spaces, and keeps everything else in order.
            const auto normalized = JapaneseSurfaceNormalizer::normalizeTracked(input.text, locale);
            // next is the first input position not yet accounted for. If the space at index 3 of
            // "今日は React" is dropped, output index 3 has source offset 4: the inner loop checks
            // that input[3] is a space, the R is compared, and next becomes 5.
            qsizetype next = 0;
            for (qsizetype i = 0; i < normalized.text.size(); ++i) {
                const qsizetype source = normalized.sourceOffsets[i];
                for (; next < source; ++next) {
                    ASSERT_TRUE(text::isSpaceSeparator(input.text[next].unicode())) << label;
                }
                ASSERT_EQ(input.text[source], normalized.text[i]) << label;
                next = source + 1;
            }

            // The guard accepts the text itself and refuses to lose it.
            const GuardDecision same = CleanOutputGuard::evaluate(input.text, input.text, {}, {},
                                                                  {}, locale, naturalLanguage);
            EXPECT_EQ(same.outcome, GuardOutcome::accepted) << label;
            const GuardDecision emptied = CleanOutputGuard::evaluate(input.text, QString(), {}, {},
                                                                     {}, locale, naturalLanguage);
            // Among these inputs only the empty one is blank, and for it an empty output loses
            // nothing. The symbols-only text is not blank, so emptying it must be rejected.
            const bool blank = text::trimmedWhitespaceAndNewlines(input.text).isEmpty();
            EXPECT_EQ(emptied.outcome, blank ? GuardOutcome::accepted : GuardOutcome::rejected)
                << label;
        }

        // These stages take no locale, so they run once per input, outside the inner loop.
        // Removing the paragraph breaks restores the input only because no input contains two
        // newlines in a row itself; a new entry must keep to that.
        EXPECT_EQ(
            QString(ParagraphFormatter::paragraphed(input.text)).remove(QStringLiteral("\n\n")),
            input.text)
            << input.name;
        EXPECT_EQ(PhoneticTermCorrector::apply(terms, input.text, naturalLanguage), input.text)
            << input.name;
        // A text compared with itself offers no evidence either way, which is reported as nullopt
        // and not as some score.
        EXPECT_EQ(PhoneticSimilaritySignal::evaluate(input.text, input.text, naturalLanguage),
                  std::nullopt)
            << input.name;
        for (const TextRange& range : ProtectedTextRanges::protectedRanges(input.text)) {
            // end() may equal the size, because it is the position just after the range.
            EXPECT_TRUE(range.start >= 0 && range.end() <= input.text.size()) << input.name;
        }
    }
}

} // namespace
} // namespace pemroy
