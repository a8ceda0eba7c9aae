/*
 * Checks the conversion between the editable rows of a term list and the two lists they stand for,
 * vocabulary terms and replacements of misheard forms. Splitting cleans the rows, and the two
 * outputs follow different rules, so one row may feed both, either or neither. Making rows goes
 * the other way and gives each row a new id.
 */
#include "core/vocabulary/term_list_mapper.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The term comes first here, whereas a TermReplacement in the tables below starts with the
// misheard form.
TermEntry row(const QString& term, const QString& misheard = QString()) {
    return TermEntry{QUuid::createUuid(), term, misheard};
}

TEST(TermListMapperTest, SplitsRowsIntoTermsAndReplacements) {
    const QString sixtyFour = QString(64, QLatin1Char('t'));
    const QString sixtyFive = QString(65, QLatin1Char('t'));
    struct Case {
        const char* name;
        QList<TermEntry> rows;
        QStringList vocabulary;
        QList<TermReplacement> replacements;
    };
    // Vocabulary terms are split at commas and line breaks, while a replacement keeps the trimmed
    // term whole, so "A, B" gives two terms but one replacement. A misheard form is claimed only
    // by a row that really yields a replacement: Git for Git yields none, which leaves the form
    // free for Gist. The length limits differ too, as 64 characters still pass as a replacement
    // but not as a vocabulary term.
    const std::vector<Case> cases = {
        {"misheard form gives a replacement",
         {row("GitHub", "git hub")},
         {"GitHub"},
         {{"git hub", "GitHub"}}},
        {"term containing the misheard form gives none", {row("GitHub", "Git")}, {"GitHub"}, {}},
        {"first row wins for one misheard form",
         {row("GitHub", "ぎっと"), row("GitLab", "ぎっと")},
         {"GitHub", "GitLab"},
         {{QStringLiteral("ぎっと"), "GitHub"}}},
        {"a row without replacement does not claim its misheard form",
         {row("Git", "Git"), row("Gist", "Git")},
         {"Git", "Gist"},
         {{"Git", "Gist"}}},
        {"blank term gives nothing", {row("   ", "x")}, {}, {}},
        {"term and misheard form trimmed of horizontal whitespace",
         {row(QStringLiteral("\tKotlin\u3000"), QStringLiteral(" ことりん "))},
         {"Kotlin"},
         {{QStringLiteral("ことりん"), "Kotlin"}}},
        {"equal once trimmed gives none", {row("Swift", " Swift ")}, {"Swift"}, {}},
        {"comma splits the term but not the replacement",
         {row("A, B", "ab")},
         {"A", "B"},
         {{"ab", "A, B"}}},
        {"term of 64 characters gives a replacement, not a vocabulary term",
         {row(sixtyFour, "x")},
         {},
         {{"x", sixtyFour}}},
        {"term of 65 characters gives no replacement", {row(sixtyFive, "x")}, {}, {}},
        {"line break inside a term is not trimmed and splits it",
         {row(QStringLiteral("A\nB"), "ab")},
         {"A", "B"},
         {{"ab", QStringLiteral("A\nB")}}},
    };
    for (const Case& c : cases) {
        const TermListMapper::SplitTerms split = TermListMapper::split(c.rows);
        EXPECT_EQ(split.vocabulary, c.vocabulary) << c.name;
        EXPECT_EQ(split.replacements, c.replacements) << c.name;
    }
}

TEST(TermListMapperTest, SplitKeepsAtMostOneHundredTerms) {
    QList<TermEntry> rows;
    for (int i = 0; i < 120; ++i) {
        // The terms are all different, so the drop from 120 to 100 comes from the limit and not
        // from removing repeats.
        rows.append(row(QStringLiteral("t%1").arg(i)));
    }
    EXPECT_EQ(TermListMapper::split(rows).vocabulary.size(), 100);
}

TEST(TermListMapperTest, MakesRowsForReplacementsThenRemainingTerms) {
    // A is already covered by the row for "ay" and gets no second one. Both Bs have no replacement
    // and keep a row each, repeats included.
    const QList<TermEntry> rows =
        TermListMapper::makeEntries({"A", "B", "B"}, {{"ay", "A"}, {"see", "C"}});
    // The lines below index up to rows[3], so the test has to stop here if the count is wrong.
    ASSERT_EQ(rows.size(), 4);
    const QStringList terms = {rows[0].term, rows[1].term, rows[2].term, rows[3].term};
    const QStringList misheard = {rows[0].misheard, rows[1].misheard, rows[2].misheard,
                                  rows[3].misheard};
    EXPECT_EQ(terms, (QStringList{"A", "C", "B", "B"}));
    EXPECT_EQ(misheard, (QStringList{"ay", "see", "", ""}));
    EXPECT_NE(rows[2].id, rows[3].id);
    EXPECT_FALSE(rows[0].id.isNull());

    // Rows made again are new rows; mapping them back gives the stored form.
    const QList<TermEntry> again =
        TermListMapper::makeEntries({"A", "B"}, {{"ay", "A"}, {"see", "C"}});
    EXPECT_NE(again[0].id, rows[0].id);
    const TermListMapper::SplitTerms stored = TermListMapper::split(again);
    EXPECT_EQ(stored.replacements, (QList<TermReplacement>{{"ay", "A"}, {"see", "C"}}));
    // C was only the target of a replacement, but its row also has a term, so splitting adds it to
    // the vocabulary, in row order.
    EXPECT_EQ(stored.vocabulary, (QStringList{"A", "C", "B"}));
}

} // namespace
} // namespace pemroy
