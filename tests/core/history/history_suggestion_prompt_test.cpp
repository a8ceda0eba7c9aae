/*
 * Checks how a request for vocabulary suggestions is turned into prompt text. The builder writes
 * four tagged sections in a fixed order: the user's request, the scope, approved corrections and
 * existing vocabulary. The values are cleaned on the way in, so they cannot form tags or break a
 * line. One test pins the cleaning, one the complete prompt, and the last the limits on length and
 * number.
 */
#include "core/history/history_suggestion_prompt_builder.h"
#include "core/history/history_suggestion_prompt_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// Profile, language and label source are fixed, as the tests here look only at the two texts and
// their position.
LabeledTranscriptionExample labelled(const QString& id, const QString& raw,
                                     const QString& corrected) {
    return {id,
            raw,
            corrected,
            QStringLiteral("general"),
            std::nullopt,
            QStringLiteral("ja-JP"),
            SessionLabelSource::userCorrection};
}

TEST(HistorySuggestionPromptDataTest, CleaningCases) {
    struct Case {
        const char* name;
        QString text;
        // Counts user-perceived characters: a cap of 2 keeps the flag and the accented e whole,
        // though together they take six UTF-16 units.
        int cap;
        QString expected;
    };
    // Characters are replaced one for one, so \r\n turns into two spaces and runs of spaces are
    // not merged. Trimming comes before the cut: "   abc" with a cap of 2 gives "ab", not an empty
    // text.
    const std::vector<Case> cases = {
        {"tag characters become full-width", QStringLiteral("<b>&</b>"), 50,
         QStringLiteral("＜b＞＆＜/b＞")},
        {"line breaks and tabs become spaces, the ends are trimmed",
         QStringLiteral("\n one\ttwo\r\nthree\u2028four\u2029 "), 50,
         QStringLiteral("one two  three four")},
        {"format characters become spaces", QStringLiteral("a\u200Bb"), 50, QStringLiteral("a b")},
        {"cut by user-perceived characters", QStringLiteral("🇯🇵e\u0301ab"), 2,
         QStringLiteral("🇯🇵e\u0301")},
        {"trimmed before cutting", QStringLiteral("   abc"), 2, QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistorySuggestionPromptData::sanitize(c.text, c.cap), c.expected) << c.name;
    }
}

TEST(HistorySuggestionPromptBuilderTest, ThePromptToTheCharacter) {
    HistorySuggestionRequest request;
    request.prompt = QStringLiteral("terms for <code> & reviews\nplease");
    request.profileKey = QStringLiteral("all-profiles");
    request.targetAppBundleId = QStringLiteral("org.gnome.TextEditor");
    request.targetAppName = QStringLiteral("Text Editor");
    request.sttLocale = QStringLiteral("ja-JP");
    request.existingVocabulary = {QStringLiteral("Kubernetes"), QStringLiteral("a<b")};
    request.usesHistory = true;
    // The second raw text holds a line break, which has to become a space because each example
    // must stay on one line. Labels h1 and h2 come from the position in the list; the session ids
    // do not appear.
    const QString prompt = HistorySuggestionPromptBuilder::build(
        request,
        {labelled(QStringLiteral("s1"), QStringLiteral("くべるねてす"),
                  QStringLiteral("Kubernetes")),
         labelled(QStringLiteral("s2"), QStringLiteral("line\nbreak"), QStringLiteral("fixed"))});
    EXPECT_EQ(prompt,
              QStringLiteral("<user-request>\n"
                             "terms for ＜code＞ ＆ reviews please\n"
                             "</user-request>\n"
                             "<scope-data>\n"
                             "app=Text Editor [org.gnome.TextEditor], profile=all-profiles, "
                             "locale=ja-JP, history=enabled\n"
                             "</scope-data>\n"
                             "<approved-history-data>\n"
                             "[h1] input=くべるねてす | corrected=Kubernetes\n"
                             "[h2] input=line break | corrected=fixed\n"
                             "</approved-history-data>\n"
                             "<existing-vocabulary-data>\n"
                             "Kubernetes, a＜b\n"
                             "</existing-vocabulary-data>"));
}

TEST(HistorySuggestionPromptBuilderTest, ScopeHistoryAndVocabularyLimits) {
    HistorySuggestionRequest request;
    request.prompt = QStringLiteral("x");
    request.profileKey = QStringLiteral("p");
    request.sttLocale = QStringLiteral("en-US");
    // The first 20 terms all start with different letters, from b to u, so the count of 20 below
    // comes from the limit and not from dropping repeats. Each is 70 letters long, to be cut to
    // 64.
    for (int n = 1; n <= 30; ++n) {
        request.existingVocabulary.append(QString(70, QLatin1Char('a' + (n % 26))));
    }
    // Each line holds at most 544 characters (two texts of 260): the third line would pass
    // 1600 characters, and the short fourth, which would fit, is not listed either.
    const QString longRaw(300, QLatin1Char('r'));
    // Both texts are longer than the 260 characters kept of each. A full line is 11 + 260 + 13 +
    // 260 = 544, so two lines fit in 1600 and three, at 1632, do not.
    const QString longCorrected(300, QLatin1Char('c'));
    const QList<LabeledTranscriptionExample> examples = {
        labelled(QStringLiteral("1"), longRaw, longCorrected),
        labelled(QStringLiteral("2"), longRaw, longCorrected),
        labelled(QStringLiteral("3"), longRaw, longCorrected),
        labelled(QStringLiteral("4"), QStringLiteral("short"), QStringLiteral("fine")),
    };
    const QString prompt = HistorySuggestionPromptBuilder::build(request, examples);
    // Without a target application, "all-apps" fills both the name and the id. The history flag
    // only states the setting: the examples passed in are still listed while it reads "disabled".
    EXPECT_TRUE(prompt.contains(QStringLiteral("app=all-apps [all-apps], profile=p, "
                                               "locale=en-US, history=disabled")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("[h1] input=") + QString(260, QLatin1Char('r')) +
                                QStringLiteral(" | corrected=") + QString(260, QLatin1Char('c')) +
                                QStringLiteral("\n[h2]")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("[h3]")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("[h4]")));
    // Takes what lies between the opening and closing tags, so that splitting at ", " yields the
    // terms alone.
    const QString vocabulary = prompt.section(QStringLiteral("<existing-vocabulary-data>\n"), 1)
                                   .section(QStringLiteral("\n</existing-vocabulary-data>"), 0, 0);
    const QStringList terms = vocabulary.split(QStringLiteral(", "));
    ASSERT_EQ(terms.size(), 20);
    EXPECT_EQ(terms.first(), QString(64, QLatin1Char('b')));

    // With an id but no name, the id is used in both places.
    request.targetAppBundleId = QStringLiteral("org.example.App");
    EXPECT_TRUE(HistorySuggestionPromptBuilder::build(request, {})
                    .contains(QStringLiteral("app=org.example.App [org.example.App]")));
    // An empty list keeps its section, with one empty line between the tags.
    EXPECT_TRUE(
        HistorySuggestionPromptBuilder::build(request, {})
            .contains(QStringLiteral("<approved-history-data>\n\n</approved-history-data>")));
}

} // namespace
} // namespace pemroy
