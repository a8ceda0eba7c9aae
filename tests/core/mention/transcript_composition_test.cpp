/*
 * Checks how a sequence of speech texts and file mentions becomes one line of text. The table
 * drives render and hasMeaningfulContent through the insert formats, replacement texts and odd
 * paths. The second test covers renderSpeechPrefix, which leaves mentions out, and the accessors
 * that pull speech and mentions apart.
 */
#include "core/mention/transcript_composition.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The repository path shows up in the output only with the absolute format, so most cases keep the
// default.
FileMention mention(const QString& relativePath,
                    const QString& repository = QStringLiteral("/work/app")) {
    return FileMention{relativePath, repository, QStringLiteral("app")};
}

// An element is either a QString, meaning speech, or a FileMention, so a test can list both in
// spoken order.
TranscriptComposition composed(std::initializer_list<TranscriptComposition::Element> elements) {
    TranscriptComposition composition;
    composition.elements = QList<TranscriptComposition::Element>(elements);
    return composition;
}

TEST(TranscriptCompositionTest, Rendering) {
    using F = MentionInsertFormat;
    struct Case {
        const char* name;
        TranscriptComposition composition;
        // None renders the speech as it is. A list replaces the speech elements in order, and
        // mentions do not count towards its length.
        std::optional<QStringList> replacements;
        F format;
        QString expected;
        // False when the composition is empty or holds nothing but blank speech.
        bool meaningful;
    };
    const QString a = QStringLiteral("docs/a.md");
    // Speech is trimmed, blank pieces vanish and the rest is joined by single spaces, whatever the
    // script; a mention's own spaces stay. Two replacements for three speech texts are ignored as
    // a whole, while two around one mention fit. The absolute format drops one trailing slash, so
    // "/work/app//" still gives a double slash. A control character in the repository path falls
    // back to the relative path; one in the file name removes the mention.
    const std::vector<Case> cases{
        {"trimmed speech, mention, empty speech",
         composed({QStringLiteral("  open this \n"), mention(a), QString()}), std::nullopt,
         F::atRelativePath, QStringLiteral("open this @docs/a.md"), true},
        {"two mentions in a row", composed({mention(a), mention(QStringLiteral("b.c"))}),
         std::nullopt, F::relativePath, QStringLiteral("docs/a.md b.c"), true},
        {"only blank speech", composed({QStringLiteral(" \n"), QStringLiteral("\t")}), std::nullopt,
         F::atRelativePath, QString(), false},
        {"replacement of the wrong length is ignored",
         composed({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}),
         QStringList{QStringLiteral("1"), QStringLiteral("2")}, F::atRelativePath,
         QStringLiteral("one two three"), true},
        {"replacements in place",
         composed({QStringLiteral("one"), mention(a), QStringLiteral("two")}),
         QStringList{QStringLiteral("One."), QStringLiteral(" Two. ")}, F::atRelativePath,
         QStringLiteral("One. @docs/a.md Two."), true},
        {"Japanese gets spaces too",
         composed({QStringLiteral("これを"), mention(a), QStringLiteral("見て")}), std::nullopt,
         F::relativePath, QStringLiteral("これを docs/a.md 見て"), true},
        {"absolute, one trailing slash removed",
         composed({mention(QStringLiteral("docs/readme.md"), QStringLiteral("/work/app/"))}),
         std::nullopt, F::absolutePath, QStringLiteral("/work/app/docs/readme.md"), true},
        {"absolute, only one slash removed",
         composed({mention(QStringLiteral("docs/readme.md"), QStringLiteral("/work/app//"))}),
         std::nullopt, F::absolutePath, QStringLiteral("/work/app//docs/readme.md"), true},
        {"a mention keeps its spaces", composed({mention(QStringLiteral(" lead.md"))}),
         std::nullopt, F::atRelativePath, QStringLiteral("@ lead.md"), true},
        {"no quoting", composed({mention(QStringLiteral("my file.md"))}), std::nullopt,
         F::relativePath, QStringLiteral("my file.md"), true},
        {"control characters in the repository path: relative path instead",
         composed({QStringLiteral("see"),
                   mention(QStringLiteral("a.md"), QStringLiteral("/w/\x1b[2J"))}),
         std::nullopt, F::absolutePath, QStringLiteral("see a.md"), true},
        {"control characters in the file name: nothing typed",
         composed({QStringLiteral("see"), mention(QStringLiteral("a\nrm -rf x"))}), std::nullopt,
         F::atRelativePath, QStringLiteral("see"), true},
        {"empty", TranscriptComposition(), std::nullopt, F::atRelativePath, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.composition.render(c.replacements, c.format), c.expected);
        EXPECT_EQ(c.composition.hasMeaningfulContent(), c.meaningful);
    }
}

TEST(TranscriptCompositionTest, SpeechPrefixAndParts) {
    // Three speech texts with a mention between the first two, so counting speech differs from
    // counting elements.
    const TranscriptComposition composition =
        composed({QStringLiteral("a"), mention(QStringLiteral("x")), QStringLiteral(" b "),
                  QStringLiteral("c")});
    EXPECT_EQ(composition.renderSpeechPrefix(0, {}), QString());
    // The count covers speech only: 2 takes "a" and " b " and steps over the mention. Counting
    // elements would stop at "a".
    EXPECT_EQ(composition.renderSpeechPrefix(2, {}), QStringLiteral("a b"));
    // Replacements apply from the front and may be fewer than the count. "A" replaces "a", the
    // empty string removes " b ", and "c" stays.
    EXPECT_EQ(composition.renderSpeechPrefix(3, {QStringLiteral("A"), QString()}),
              QStringLiteral("A c"));
    // A count beyond the end takes all speech, and the texts without a replacement keep their own
    // wording. Unlike render, a short list is not ignored here.
    EXPECT_EQ(composition.renderSpeechPrefix(9, {QStringLiteral("A")}), QStringLiteral("A b c"));

    const TranscriptComposition three =
        composed({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    EXPECT_EQ(three.renderSpeechPrefix(2, {QStringLiteral("1"), QStringLiteral("2")}),
              QStringLiteral("1 2"));
    // The raw texts come back untrimmed, as " b " shows.
    EXPECT_EQ(composition.speechTexts(),
              (QStringList{QStringLiteral("a"), QStringLiteral(" b "), QStringLiteral("c")}));
    EXPECT_EQ(composition.mentions(), QList<FileMention>{mention(QStringLiteral("x"))});
    EXPECT_TRUE(composition.hasMention());
    EXPECT_FALSE(three.hasMention());
}

} // namespace
} // namespace pemroy
