/*
 * Checks how vocabulary terms are merged, ordered and cut for two consumers, the speech recogniser
 * and the language model. The recogniser's list puts short terms first and ends at 100, while the
 * language model's list has no limit. Composing for a known application puts that application's
 * terms ahead of the global ones. The list prepared without a known application starts from the
 * global terms and adds those of each application.
 */
#include "core/vocabulary/vocabulary_composer.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Gives prefix0, prefix1 and so on, all single words and all different, so neither reordering nor
// removal of repeats disturbs the counts.
QStringList numbered(const QString& prefix, int count) {
    QStringList terms;
    for (int i = 0; i < count; ++i) {
        terms.append(prefix + QString::number(i));
    }
    return terms;
}

TEST(VocabularyComposerTest, PrioritizesShortTermsForTheRecognizer) {
    struct Case {
        const char* name;
        QStringList terms;
        qsizetype maxCount;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"long phrase moves behind, cut to two", {"a b c", "x", "d e"}, 2, {"x", "d e"}},
        {"stable partition", {"a b c", "x", "p q r s", "y"}, 10, {"x", "y", "a b c", "p q r s"}},
        {"count 0 gives nothing", {"a b c", "x", "d e"}, 0, {}},
        {"negative count gives nothing", {"x"}, -1, {}},
        {"any white space separates words, runs count once",
         {QStringLiteral("a\u3000b\nc"), QStringLiteral("  a   b  "), "z"},
         10,
         {QStringLiteral("  a   b  "), "z", QStringLiteral("a\u3000b\nc")}},
        {"empty term has no words", {"a b c", ""}, 10, {"", "a b c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyComposer::prioritizeForSTT(c.terms, c.maxCount), c.expected) << c.name;
    }
}

TEST(VocabularyComposerTest, ComposesApplicationTermsBeforeGlobalTerms) {
    struct Case {
        const char* name;
        QStringList app;
        QStringList global;
        QStringList expectedStt;
        QStringList expectedLlm;
    };
    // Short terms move forward only within their own group, so a long application phrase still
    // precedes a short global term. The 100 places are filled from the application first: 98 of
    // its terms leave room for 2 of the 5 global ones, while the language model gets all 103.
    // Repeats are found by canonical equivalence but without trimming, which keeps "A " beside
    // "A".
    const std::vector<Case> cases = {
        {"repeats and empty strings dropped",
         {"A", "B", "A"},
         {"B", "C", ""},
         {"A", "B", "C"},
         {"A", "B", "C"}},
        {"100 application terms leave no room for global ones",
         numbered("app", 100),
         {"global"},
         numbered("app", 100),
         numbered("app", 100) + QStringList{"global"}},
        {"global terms fill what is left", numbered("app", 98), numbered("g", 5),
         numbered("app", 98) + numbered("g", 2), numbered("app", 98) + numbered("g", 5)},
        {"long application phrase still before global terms",
         {"one two three"},
         {"g"},
         {"one two three", "g"},
         {"one two three", "g"}},
        {"no normalising: a spaced term is another term",
         {"A"},
         {"A ", "A"},
         {"A", "A "},
         {"A", "A "}},
        {"canonically equivalent global term is a repeat",
         {QStringLiteral("caf\u00E9")},
         {QStringLiteral("cafe\u0301")},
         {QStringLiteral("caf\u00E9")},
         {QStringLiteral("caf\u00E9")}},
        {"nothing", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const ComposedVocabulary composed = VocabularyComposer::compose(c.app, c.global);
        EXPECT_EQ(composed.sttPromptVocabulary, c.expectedStt) << c.name;
        EXPECT_EQ(composed.llmVocabulary, c.expectedLlm) << c.name;
    }
}

TEST(VocabularyComposerTest, LlmVocabularyHasNoLimit) {
    const ComposedVocabulary composed =
        VocabularyComposer::compose(numbered("a", 150), numbered("g", 150));
    EXPECT_EQ(composed.llmVocabulary.size(), 300);
    // All 100 places go to the application's 150 terms, so no global term reaches the recogniser.
    EXPECT_EQ(composed.sttPromptVocabulary, numbered("a", 100));
}

// The recogniser's terms are prepared before the recording knows its application: every
// list's terms, the global ones first.
TEST(VocabularyComposerTest, RecognizerVocabularyHoldsEveryListsTerms) {
    struct Case {
        const char* name;
        QStringList global;
        QList<AppVocabularyList> apps;
        QStringList expected;
    };
    // Here the short terms move forward across the whole merged list, so an application's "Nginx"
    // overtakes a global phrase of three words, which composing for one application would not
    // allow. With 60 global and 60 application terms, the last 20 of the application fall away.
    const std::vector<Case> cases = {
        {"global, then each application's in list order, without repeats",
         {"Kubernetes", "Docker"},
         {{"com.example.editor", "Editor", {"Redis", "Docker"}},
          {"com.example.mail", "Mail", {"Kafka"}}},
         {"Kubernetes", "Docker", "Redis", "Kafka"}},
        {"long phrases behind short terms, as in a recording",
         {"Visual Studio Code"},
         {{"com.example.editor", "Editor", {"Nginx"}}},
         {"Nginx", "Visual Studio Code"}},
        {"cut to the recogniser's limit",
         numbered("g", 60),
         {{"com.example.editor", "Editor", numbered("a", 60)}},
         numbered("g", 60) + numbered("a", 40)},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyComposer::recognizerVocabulary(c.global, c.apps), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
