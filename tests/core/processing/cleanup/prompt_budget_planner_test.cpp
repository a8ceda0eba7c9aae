/*
 * Checks how optional prompt parts are given up so that the system and user prompts together stay
 * within 3200 characters, and how large an answer the model may give. The tests compute the fixed
 * cost of a prompt with the real prompt builder, then size a transcript that fills the remaining
 * room exactly or exceeds it by one. Each plan is compared by its included parts, its counts and
 * in places its full text. If even the contract and the transcript do not fit, the plan reports it
 * with a flag.
 */
#include "core/processing/cleanup/prompt_budget_planner.h"
#include "core/text/text_measure.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Tag = PromptBuilder::OptionalDataTag;

QString repeated(const QString& piece, int times) {
    QString result;
    for (int i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

// Every optional part of a Japanese call, each large enough to matter.
struct Offer {
    Profile profile;
    QList<DictionaryEntry> dictionary;
    QStringList vocabulary;
    std::optional<QString> context;
    QList<AcousticHint> hints;
    QList<PersonalFewShotExample> examples;

    // Each list gets three numbered entries, so a list shortened from its end can be told from one
    // that was dropped whole or shortened from its front.
    Offer() {
        profile.prompt = QStringLiteral("チャット向けに整形してください。");
        for (int i = 0; i < 3; ++i) {
            dictionary.append({QUuid(), QStringLiteral("ぺむろい%1").arg(i),
                               QStringLiteral("Pemroy%1").arg(i), std::nullopt, std::nullopt});
            vocabulary.append(QStringLiteral("用語%1").arg(i));
            hints.append({QStringLiteral("きゅーと%1").arg(i), {QStringLiteral("Qt")}, 0.4, i, 5});
        }
        context = QStringLiteral("前の文です。");
        examples = {{QStringLiteral("いれる"), QStringLiteral("入れる。")}};
    }

    PromptBudgetPlan plan(const QString& transcript) const {
        return PromptBudgetPlanner().plan(transcript, profile, dictionary, vocabulary, context,
                                          hints, examples, SpeechRecognitionLocale::japanese);
    }
};

int count(const QString& text) {
    return text::characterCount(text);
}

// Characters of a step's prompts around an empty transcript: the transcript that fills the rest
// of the budget exactly is the longest that step can take.
int overhead(const Offer& offer, bool profile, bool fewShot, const QSet<Tag>& tags, bool context,
             bool examples, int vocabulary, int dictionary, int hints) {
    // mid(0, n) keeps the first n entries, matching a planner that gives up entries from the end.
    // The tags add text to the system prompt, so a caller has to pass the ones that belong to the
    // blocks it switches on for the user prompt; otherwise the computed room is wrong.
    const QString system = PromptBuilder().buildSystemPrompt(
        offer.profile, offer.dictionary.mid(0, dictionary), offer.vocabulary.mid(0, vocabulary),
        SpeechRecognitionLocale::japanese, profile, fewShot, tags);
    const QString user = PromptBuilder::buildUserPrompt(
        QString(), context ? offer.context : std::nullopt, offer.hints.mid(0, hints),
        examples ? offer.examples : QList<PersonalFewShotExample>());
    return count(system) + count(user);
}

TEST(PromptBudgetPlannerTest, ResponseTokenLimit) {
    struct Case {
        const char* name;
        int characters;
        SpeechRecognitionLocale locale;
        int expected;
    };
    // The floor is 64 tokens, even for no text. On top of it 400 English characters add 150 and
    // 300 Japanese ones add 300, so a Japanese character weighs more. The rows all use the same
    // letter あ, which shows that the locale decides the weight and not the script. At 2000
    // Japanese characters the limit stops at 2048.
    const Case cases[] = {
        {"empty", 0, SpeechRecognitionLocale::english, 64},
        {"one English character", 1, SpeechRecognitionLocale::english, 66},
        {"Japanese 300", 300, SpeechRecognitionLocale::japanese, 364},
        {"English 400", 400, SpeechRecognitionLocale::english, 214},
        {"automatic like English", 400, SpeechRecognitionLocale::automatic, 214},
        {"Korean like Japanese", 300, SpeechRecognitionLocale::korean, 364},
        {"Japanese 2000 reaches the ceiling", 2000, SpeechRecognitionLocale::japanese, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PromptBudgetPlanner::maximumResponseTokens(
                      repeated(QStringLiteral("あ"), c.characters), c.locale),
                  c.expected)
            << c.name;
    }
    // The emoji consists of five code points in eight UTF-16 units. Counted as one character it
    // gives 66; counted as five it would give 70, as the five-character greeting in the next test
    // does.
    EXPECT_EQ(PromptBudgetPlanner::maximumResponseTokens(QStringLiteral("👩‍👩‍👧"),
                                                         SpeechRecognitionLocale::japanese),
              66)
        << "a family emoji is one character";
}

TEST(PromptBudgetPlannerTest, ShortTranscriptKeepsEverything) {
    const Offer offer;
    const PromptBudgetPlan plan = offer.plan(QStringLiteral("こんにちは"));
    EXPECT_FALSE(plan.mandatoryContentExceedsBudget);
    EXPECT_TRUE(plan.includedFewShot);
    EXPECT_TRUE(plan.includedProfile);
    EXPECT_TRUE(plan.includedPreviousContext);
    EXPECT_EQ(plan.includedVocabulary, offer.vocabulary);
    EXPECT_EQ(plan.includedDictionary, offer.dictionary);
    EXPECT_EQ(plan.includedAcousticHints, offer.hints);
    EXPECT_EQ(plan.systemPrompt,
              PromptBuilder().buildSystemPrompt(offer.profile, offer.dictionary, offer.vocabulary,
                                                SpeechRecognitionLocale::japanese, true, true,
                                                {Tag::context, Tag::acousticHints, Tag::examples}));
    EXPECT_EQ(plan.userPrompt,
              PromptBuilder::buildUserPrompt(QStringLiteral("こんにちは"), offer.context,
                                             offer.hints, offer.examples));
    // The count is the sum of the two prompts measured apart, with nothing added for joining them.
    EXPECT_EQ(plan.combinedCharacterCount, count(plan.systemPrompt) + count(plan.userPrompt));
    EXPECT_EQ(plan.characterLimit, 3200);
    EXPECT_EQ(plan.maximumResponseTokens, 64 + 6);
}

TEST(PromptBudgetPlannerTest, BlankContextAndEmptyProfileAreNeverOffered) {
    Offer offer;
    // Whitespace alone counts as no content. Room is plentiful here, so the missing parts cannot
    // be explained by the budget.
    offer.context = QStringLiteral(" \n\t");
    offer.profile.prompt = QStringLiteral("   ");
    const PromptBudgetPlan plan = offer.plan(QStringLiteral("はい"));
    EXPECT_TRUE(plan.includedFewShot);
    EXPECT_FALSE(plan.includedPreviousContext);
    EXPECT_FALSE(plan.includedProfile);
    EXPECT_FALSE(plan.systemPrompt.contains(QStringLiteral("<context>")));
    EXPECT_FALSE(plan.userPrompt.contains(QStringLiteral("<context>")));
}

// Each step is reached exactly when the transcript no longer fits the step before: a transcript
// that fills a step's budget to the last character ends the plan there, one more character
// moves it on.
TEST(PromptBudgetPlannerTest, OptionalPartsLeaveInTheirOrderAtTheExactBoundary) {
    const Offer offer;
    const QSet<Tag> all{Tag::context, Tag::acousticHints, Tag::examples};
    const QSet<Tag> hintsOnly{Tag::acousticHints};
    struct Case {
        const char* name;
        int overhead;
        bool fewShot;
        bool context;
        int vocabulary;
        int dictionary;
        bool profile;
        int hints;
    };
    // Rows follow the order in which parts are given up: few-shot block and personal examples
    // together, then the context, the vocabulary from its end, the dictionary from its end, the
    // profile, and finally the hints. The arguments of overhead and the expected values of a row
    // describe the same state and must be changed together. Leaving out a block also removes its
    // tag from the system prompt, which frees a little more room.
    const Case cases[] = {
        {"1 everything", overhead(offer, true, true, all, true, true, 3, 3, 3), true, true, 3, 3,
         true, 3},
        {"2 no examples",
         overhead(offer, true, false, {Tag::context, Tag::acousticHints}, true, false, 3, 3, 3),
         false, true, 3, 3, true, 3},
        {"3 no context", overhead(offer, true, false, hintsOnly, false, false, 3, 3, 3), false,
         false, 3, 3, true, 3},
        {"4 last term dropped", overhead(offer, true, false, hintsOnly, false, false, 2, 3, 3),
         false, false, 2, 3, true, 3},
        {"4 every term dropped", overhead(offer, true, false, hintsOnly, false, false, 0, 3, 3),
         false, false, 0, 3, true, 3},
        {"5 last entry dropped", overhead(offer, true, false, hintsOnly, false, false, 0, 2, 3),
         false, false, 0, 2, true, 3},
        {"5 every entry dropped", overhead(offer, true, false, hintsOnly, false, false, 0, 0, 3),
         false, false, 0, 0, true, 3},
        {"6 no profile", overhead(offer, false, false, hintsOnly, false, false, 0, 0, 3), false,
         false, 0, 0, false, 3},
        {"7 one hint left", overhead(offer, false, false, hintsOnly, false, false, 0, 0, 1), false,
         false, 0, 0, false, 1},
        {"7/8 contract and transcript", overhead(offer, false, false, {}, false, false, 0, 0, 0),
         false, false, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The letter あ is neither escaped nor joined to its neighbours, so each one adds exactly
        // one character. In the last row the Japanese contract of 432 characters and 25 for the
        // transcript tags leave 3200 - 457 = 2743.
        const int fitting = 3200 - c.overhead;
        const PromptBudgetPlan plan = offer.plan(repeated(QStringLiteral("あ"), fitting));
        EXPECT_EQ(plan.combinedCharacterCount, 3200) << c.name;
        EXPECT_FALSE(plan.mandatoryContentExceedsBudget) << c.name;
        EXPECT_EQ(plan.includedFewShot, c.fewShot) << c.name;
        EXPECT_EQ(plan.includedPreviousContext, c.context) << c.name;
        EXPECT_EQ(plan.includedVocabulary, offer.vocabulary.mid(0, c.vocabulary)) << c.name;
        EXPECT_EQ(plan.includedDictionary, offer.dictionary.mid(0, c.dictionary)) << c.name;
        EXPECT_EQ(plan.includedProfile, c.profile) << c.name;
        EXPECT_EQ(plan.includedAcousticHints, offer.hints.mid(0, c.hints)) << c.name;
        EXPECT_EQ(plan.systemPrompt.contains(QStringLiteral("<acoustic-hints>")), c.hints > 0)
            << c.name << ": the hint block is mentioned only while a hint remains";

        const PromptBudgetPlan longer = offer.plan(repeated(QStringLiteral("あ"), fitting + 1));
        EXPECT_NE(longer, plan) << c.name << ": one more character moves on";
        // Works because c is a reference into the array, so its address identifies the row. Only
        // after the last row is there nothing left to give up, and one more character then raises
        // the flag.
        const bool lastStep = &c == &cases[std::size(cases) - 1];
        EXPECT_EQ(longer.mandatoryContentExceedsBudget, lastStep) << c.name;
    }
}

TEST(PromptBudgetPlannerTest, TranscriptBeyondEveryStepKeepsOnlyTheMandatoryContent) {
    const Offer offer;
    const int bare = count(PromptBuilder().buildSystemPrompt(
        Profile{}, {}, {}, SpeechRecognitionLocale::japanese, false, false, {}));
    // The empty pair of transcript tags takes 12 + 13 = 25 characters, and the added 1 goes just
    // past the limit. With a bare contract of 432 that makes 2744 letters and a total of 3201.
    const QString transcript = repeated(QStringLiteral("あ"), 3200 - bare - 25 + 1);
    const PromptBudgetPlan plan = offer.plan(transcript);
    EXPECT_TRUE(plan.mandatoryContentExceedsBudget);
    EXPECT_EQ(plan.combinedCharacterCount, 3201);
    // The transcript is kept whole although the plan is over the limit; shortening it is not the
    // planner's job.
    EXPECT_EQ(plan.userPrompt,
              QStringLiteral("<transcript>") + transcript + QStringLiteral("</transcript>"));
    EXPECT_EQ(count(plan.systemPrompt), bare);
    EXPECT_TRUE(plan.includedVocabulary.isEmpty());
    EXPECT_TRUE(plan.includedDictionary.isEmpty());
    EXPECT_TRUE(plan.includedAcousticHints.isEmpty());
    EXPECT_FALSE(plan.includedProfile || plan.includedFewShot || plan.includedPreviousContext);
    EXPECT_EQ(plan.maximumResponseTokens, 2048);
}

TEST(PromptBudgetPlannerTest, EscapedDataIsCountedAsSent) {
    // Each of the three marks is replaced by one fullwidth character, so escaping leaves the count
    // at 300. The expected text shows that the plan holds the escaped form, which is also the form
    // being counted.
    const QString transcript = repeated(QStringLiteral("<&>"), 100);
    const PromptBudgetPlan plan = PromptBudgetPlanner().plan(
        transcript, Profile{}, {}, {}, std::nullopt, {}, {}, SpeechRecognitionLocale::english);
    EXPECT_EQ(plan.userPrompt, QStringLiteral("<transcript>") +
                                   repeated(QStringLiteral("＜＆＞"), 100) +
                                   QStringLiteral("</transcript>"));
    EXPECT_EQ(plan.combinedCharacterCount, count(plan.systemPrompt) + count(plan.userPrompt));

    // A transcript that opens with a combining mark joins the tag's ">" into one character.
    const QString combining = QStringLiteral("\u0301e\u0301 \r\n");
    // The second pass puts a context block ahead of the transcript. Its text ends in a carriage
    // return, which would merge with a following line feed into one character, so adding up the
    // lengths of separate parts could differ from measuring the finished prompt. The plan has to
    // agree with the latter.
    for (const bool withContext : {false, true}) {
        const PromptBudgetPlan joined = PromptBudgetPlanner().plan(
            combining, Profile{}, {}, {},
            withContext ? std::optional<QString>(QStringLiteral("before\r")) : std::nullopt, {}, {},
            SpeechRecognitionLocale::english);
        EXPECT_EQ(joined.combinedCharacterCount,
                  count(joined.systemPrompt) + count(joined.userPrompt))
            << withContext;
    }
}

} // namespace
} // namespace pemroy
