#include "core/processing/cleanup/clean_output_guard.h"
#include "core/processing/cleanup/phonetic_similarity_signal.h"
#include "core/text/text_measure.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemroy {
namespace {

using Evidence = PhoneticSimilarityEvidence;

// The real tokenizer, noting how long each text it was given was.
class MeasuringNaturalLanguage : public NaturalLanguage {
public:
    explicit MeasuringNaturalLanguage(const NaturalLanguage& real) : real_(real) {}

    QList<LinguisticToken> tokens(const QString& text, const QString& localeIdentifier,
                                  TokenUnit unit) const override {
        longest_ = std::max(longest_, text.size());
        return real_.tokens(text, localeIdentifier, unit);
    }
    QList<NameTagRange> nameTags(const QString& text) const override {
        return real_.nameTags(text);
    }
    std::optional<QString> dominantLanguage(const QString& text,
                                            const QStringList& hintLanguages) const override {
        return real_.dominantLanguage(text, hintLanguages);
    }
    LanguageRanking languageRanking(const QString& text,
                                    const QStringList& hintLanguages) const override {
        return real_.languageRanking(text, hintLanguages);
    }

    qsizetype longest() const { return longest_; }

private:
    const NaturalLanguage& real_;
    mutable qsizetype longest_ = 0;
};

QString repeated(const QString& sentence, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += sentence;
    }
    return text;
}

// A long text is read only around its one changed stretch, and the evidence is what the same
// change gives in a short text; a word nobody can read far from the change no longer hides it.
TEST(CleanOutputGuardLongTextTest, ReadsOnlyAroundTheChangedStretch) {
    test::ScopedPlatform platform;
    const QString filler = QStringLiteral("今日は晴れです。");
    struct Case {
        const char* name;
        QString changedFrom;
        QString changedTo;
        std::optional<Evidence> expected;
    };
    const Case cases[] = {
        {"the same reading", QStringLiteral("明日のごごに会いましょう。"),
         QStringLiteral("明日の午後に会いましょう。"), Evidence::matchingReading},
        {"another reading", QStringLiteral("東京に行く。"), QStringLiteral("大阪に行く。"),
         Evidence::conflictingReading},
    };
    for (const Case& c : cases) {
        for (const QString& far : {filler, QStringLiteral("한국어입니다。")}) {
            const QString before = far + repeated(filler, 400);
            const QString after = repeated(filler, 400) + far;
            MeasuringNaturalLanguage reader(*platform->naturalLanguage);
            const std::optional<Evidence> evidence = PhoneticSimilaritySignal::evaluate(
                before + c.changedFrom + after, before + c.changedTo + after, reader);
            EXPECT_EQ(evidence, c.expected) << c.name;
            EXPECT_EQ(evidence, PhoneticSimilaritySignal::evaluate(c.changedFrom, c.changedTo,
                                                                   *platform->naturalLanguage))
                << c.name;
            const qsizetype reach = 2 * (PhoneticSimilaritySignal::kReadingContext +
                                         PhoneticSimilaritySignal::kBreakSearch) +
                                    c.changedFrom.size() + c.changedTo.size();
            EXPECT_GT(reader.longest(), 0) << c.name;
            EXPECT_LE(reader.longest(), reach) << c.name;
        }
    }
}

// One acoustic alternative in every sentence of a long transcript: each applies at its own
// span, and one that is missing or points elsewhere changes the decision.
TEST(CleanOutputGuardLongTextTest, AppliesAnAcousticAlternativeInEverySentence) {
    test::ScopedPlatform platform;
    // Of the same length: the answer's content before each alternative must line up with the
    // transcript's.
    const QStringList words = {QStringLiteral("meat"), QStringLiteral("sail"),
                               QStringLiteral("right")};
    const QStringList alternatives = {QStringLiteral("meet"), QStringLiteral("sale"),
                                      QStringLiteral("write")};
    QString original;
    QString answer;
    QList<GuardAllowedReplacement> allowances;
    for (int i = 0; i < 400; ++i) {
        // Letters of its own make every alternative's place in the answer the only one.
        const QString own = QString(QChar(u'a' + i % 26)) + QChar(u'a' + i / 26);
        const QString before = QStringLiteral("Then we talked about the ");
        const QString after = QStringLiteral(" and moved on. ");
        const QString word = words[i % words.size()] + own;
        const QString alternative = alternatives[i % words.size()] + own;
        allowances.append({word, alternative, GuardReplacementSource::acousticAlternative,
                           text::characterCount(original + before), text::characterCount(word)});
        original += before + word + after;
        answer += before + alternative + after;
    }
    std::reverse(allowances.begin(), allowances.end());
    const NaturalLanguage& reader = *platform->naturalLanguage;
    const auto decide = [&](const QString& output, const QList<GuardAllowedReplacement>& given) {
        return CleanOutputGuard::evaluate(original, output, {}, {}, given,
                                          SpeechRecognitionLocale::english, reader);
    };
    const GuardDecision all = decide(answer, allowances);
    EXPECT_EQ(all.outcome, GuardOutcome::accepted)
        << (all.reason ? toRaw(*all.reason).toStdString() : std::string());

    // "right" -> "write" is three edits in a short word: without its allowance the answer's
    // word no longer pairs with the transcript's.
    const qsizetype right = allowances.size() - 3; // sentence 2, the list being reversed
    ASSERT_TRUE(allowances[right].original.startsWith(QLatin1String("right")));
    QList<GuardAllowedReplacement> withoutOne = allowances;
    withoutOne.removeAt(right);
    EXPECT_EQ(decide(answer, withoutOne).reason, GuardReason::alphanumericTokenChanged);

    // Nor does it apply when it points at the next sentence.
    QList<GuardAllowedReplacement> misplaced = allowances;
    misplaced[right].startCharacterOffset = misplaced[right - 1].startCharacterOffset;
    EXPECT_EQ(decide(answer, misplaced).reason, GuardReason::alphanumericTokenChanged);
}

} // namespace
} // namespace pemroy
