/*
 * Checks that text search, sets, hashes and comparison treat different Unicode spellings of the
 * same character as equal. Search must also respect whole characters, so a match may not cut an
 * accented letter or a joined emoji apart.
 */
#include "core/text/canonical_string_set.h"
#include "core/text/canonical_text.h"
#include "core/vocabulary/term_replacement.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(CanonicalTextTest, ContainsWholeCharactersUnderCanonicalEquivalence) {
    struct Case {
        const char* name;
        QString text;
        QString part;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"plain substring", QStringLiteral("GitHub"), QStringLiteral("Git"), true},
        {"case-sensitive", QStringLiteral("GitHub"), QStringLiteral("git"), false},
        {"decomposed part in precomposed text", QStringLiteral("caf\u00E9s"),
         QStringLiteral("cafe\u0301"), true},
        {"base letter is not the accented character", QStringLiteral("q\u0301x"),
         QStringLiteral("q"), false},
        {"half of an emoji sequence is not a character",
         QStringLiteral("\U0001F468\u200D\U0001F469"), QStringLiteral("\U0001F468"), false},
        {"later occurrence on a boundary", QStringLiteral("q\u0301q"), QStringLiteral("q"), true},
        {"longer part", QStringLiteral("ab"), QStringLiteral("abc"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsCharacters(c.text, c.part), c.expected) << c.name;
    }
}

TEST(CanonicalTextTest, SetsAndHashesAgreeWithCanonicalEquality) {
    CanonicalStringSet set;
    // U+304C is the composed form of U+304B followed by U+3099, so the second insert is a
    // duplicate.
    EXPECT_TRUE(set.insert(QStringLiteral("\u304C")));
    EXPECT_FALSE(set.insert(QStringLiteral("\u304B\u3099")));
    EXPECT_TRUE(set.contains(QStringLiteral("\u304B\u3099")));
    EXPECT_EQ(set.size(), 1);
    // "a" and "c" are missing from the other set, hence 2.
    EXPECT_EQ(CanonicalStringSet({"a", "b", "c"}).countMissingFrom(CanonicalStringSet({"b"})), 2);

    const QSet<TermReplacement> replacements = {
        {QStringLiteral("cafe\u0301"), QStringLiteral("Cafe")},
        {QStringLiteral("caf\u00E9"), QStringLiteral("Cafe")},
    };
    // QSet merges two entries when both their hashes and their values agree, so a hash over the
    // raw code units could leave 2 here.
    EXPECT_EQ(replacements.size(), 1);

    EXPECT_TRUE(canonicallyEqualTexts(std::nullopt, std::nullopt));
    // No text is not the same as an empty text.
    EXPECT_FALSE(canonicallyEqualTexts(std::nullopt, QString()));
    EXPECT_TRUE(canonicallyEqualTexts(QStringLiteral("\u00E9"), QStringLiteral("e\u0301")));
}

} // namespace
} // namespace pemroy
