/*
 * Checks the fuzzy file search against results worked out by hand and against LiteralFileSearch, a
 * second implementation used as the reference. The worked scores run through both, which ties the
 * reference itself to known numbers. score() rates one path and gives no value when the query does
 * not match; search() ranks the indexed paths and cuts the list to a limit.
 */
#include "core/mention/file_search_index.h"
#include "core/mention/literal_file_search.h"

#include <gtest/gtest.h>

#include <random>

namespace pemroy {
namespace {

TEST(FileSearchIndexTest, WorkedScores) {
    struct Case {
        QString query;
        QString path;
        std::optional<int> expected;
    };
    // On the same path src/main_view.c the unbroken view scores 123 and the scattered mv only 17.
    // No match is nullopt, not 0: ba fails on ab because the order of the letters counts, while an
    // empty query matches with 0.
    const std::vector<Case> cases{
        {QStringLiteral("main"), QStringLiteral("main.c"), 164},
        {QStringLiteral("view"), QStringLiteral("src/main_view.c"), 123},
        {QStringLiteral("mv"), QStringLiteral("src/main_view.c"), 17},
        {QStringLiteral("ac"), QStringLiteral("a/c"), 18},
        {QStringLiteral("MAIN"), QStringLiteral("main.c"), 164},
        {QStringLiteral("main"), QStringLiteral("MAIN.C"), 164},
        {QStringLiteral("toolong"), QStringLiteral("tool"), std::nullopt},
        {QStringLiteral("ba"), QStringLiteral("ab"), std::nullopt},
        {QString(), QStringLiteral("anything"), 0},
        // Greedy: the early "s" is taken although "/s" would score more.
        {QStringLiteral("sx"), QStringLiteral("as/sx"),
         test::LiteralFileSearch::score(QStringLiteral("sx"), QStringLiteral("as/sx"))},
        // Canonically equivalent characters match: NFC query, NFD path.
        {QStringLiteral("café"), QStringLiteral("cafe\u0301.txt"), 1 + 8 + 15 + 140 - 1},
        {QStringLiteral("日本"), QStringLiteral("docs/日本語.md"), 1 + 8 + 5 + 140 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString() + " in " + c.path.toStdString());
        EXPECT_EQ(FileSearchIndex::score(c.query, c.path), c.expected);
        EXPECT_EQ(test::LiteralFileSearch::score(c.query, c.path), c.expected);
    }
}

TEST(FileSearchIndexTest, SearchOrderAndLimits) {
    const QStringList paths{QStringLiteral("zz/b.c"), QStringLiteral("b.c"),
                            QStringLiteral("a/b.c"),  QStringLiteral("b.c"),
                            QStringLiteral("B.c"),    QStringLiteral("x.y")};
    const FileSearchIndex index(paths);
    // Same score: shorter first, then code points (upper case first); duplicates both stay.
    EXPECT_EQ(index.search(QStringLiteral("b"), 10),
              (QStringList{QStringLiteral("B.c"), QStringLiteral("b.c"), QStringLiteral("b.c"),
                           QStringLiteral("a/b.c"), QStringLiteral("zz/b.c")}));
    // A query of nothing but blanks is not ranked: it returns the first paths in the order given,
    // here zz/b.c, b.c, a/b.c. Blanks around a real query are dropped, so the next line searches
    // for b.
    EXPECT_EQ(index.search(QStringLiteral(" \t "), 3), paths.mid(0, 3));
    EXPECT_EQ(index.search(QStringLiteral("  b\t"), 2).size(), 2);
    EXPECT_TRUE(index.search(QStringLiteral("b"), 0).isEmpty());
    EXPECT_TRUE(index.search(QStringLiteral("qqq"), 10).isEmpty());
    // A pasted megabyte matches nothing, quickly or not.
    EXPECT_TRUE(index.search(QString(1 << 20, QLatin1Char('a')), 200).isEmpty());
}

// Names that differ from the query only in case are found, also where lower-casing alone
// leaves the two apart.
TEST(FileSearchIndexTest, CaseIsFoldedNotOnlyLowered) {
    struct Case {
        const char* name;
        QString query;
        QString path;
    };
    // Full case folding can change the length of a text: straße and STRASSE both become strasse,
    // and ẞ becomes ss, which is found inside Gasse. Both small sigmas and the capital fold to σ.
    const std::vector<Case> cases{
        {"final sigma finds capital sigma", QStringLiteral("ς"), QStringLiteral("docs/ΟΔΟΣ.md")},
        {"capital sigma finds final sigma", QStringLiteral("ΟΔΟΣ"), QStringLiteral("οδος.txt")},
        {"sharp s finds double s", QStringLiteral("straße"), QStringLiteral("STRASSE.md")},
        {"capital sharp s", QStringLiteral("ẞ"), QStringLiteral("Gasse.c")},
        {"ligature", QStringLiteral("ﬁle"), QStringLiteral("src/FILE.h")},
        {"long s", QStringLiteral("ſrc"), QStringLiteral("src/main.c")},
        {"dotted capital I", QStringLiteral("İstanbul"), QStringLiteral("i\u0307stanbul.txt")},
    };
    // A path that none of the queries may match. With the seven case paths the index holds eight,
    // under the limit of 10 used below, so no match can be cut off.
    QStringList paths{QStringLiteral("zzz.txt")};
    for (const Case& c : cases) {
        paths.append(c.path);
    }
    const FileSearchIndex index(paths);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(index.search(c.query, 10).contains(c.path));
        EXPECT_TRUE(FileSearchIndex::score(c.query, c.path).has_value());
        EXPECT_FALSE(FileSearchIndex::score(c.query, QStringLiteral("zzz.txt")).has_value());
    }
}

// Random paths and queries, ASCII and not, against the literal algorithm.
TEST(FileSearchIndexTest, AgreesWithTheLiteralAlgorithm) {
    const QStringList words{
        QStringLiteral("src"),         QStringLiteral("Main"),       QStringLiteral("view"),
        QStringLiteral("a"),           QStringLiteral("x_y"),        QStringLiteral("read-me"),
        QStringLiteral("café"),        QStringLiteral("cafe\u0301"), QStringLiteral("日本"),
        QStringLiteral("語"),          QStringLiteral("😀"),          QStringLiteral("Ωmega"),
        QStringLiteral("\u212Aelvin"), QStringLiteral("İstanbul"),   QStringLiteral("e\u0301e"),
        QStringLiteral("mv"),          QStringLiteral("ΟΔΟΣ"),       QStringLiteral("straße"),
        QStringLiteral("ﬁx")};
    const QStringList extensions{QStringLiteral(".c"), QStringLiteral(".h"), QStringLiteral(".md"),
                                 QString()};
    const QString queryCharacters = QStringLiteral("amvisrcMV._-/ékK日😀Ωi ςσßſ");
    // The fixed seed repeats the same paths and queries when the same build runs again, so a
    // mismatch can be traced. Each pick() advances this one engine; adding or removing a draw
    // changes what is generated after it.
    std::mt19937 random(20261212);
    // Gives an index from 0 to n - 1. n must be at least 1, or the distribution's upper bound
    // falls below its lower one.
    const auto pick = [&random](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    QStringList paths;
    for (int i = 0; i < 400; ++i) {
        QStringList segments;
        const qsizetype depth = 1 + pick(4);
        for (qsizetype d = 0; d < depth; ++d) {
            segments.append(words[pick(words.size())] +
                            (pick(3) == 0 ? words[pick(words.size())] : QString()));
        }
        paths.append(segments.join(QLatin1Char('/')) + extensions[pick(extensions.size())]);
    }
    // Split into strings because 😀 takes two UTF-16 units, and indexing the QString itself could
    // pick half of it. The set includes a blank, so queries with blanks at their ends can arise
    // too.
    const QStringList queryParts = test::LiteralFileSearch::characters(queryCharacters);
    const FileSearchIndex index(paths);
    for (int i = 0; i < 300; ++i) {
        QString query;
        const qsizetype length = 1 + pick(4);
        for (qsizetype k = 0; k < length; ++k) {
            query += queryParts[pick(queryParts.size())];
        }
        // About one query in five becomes the first three UTF-16 units of a word, such as Mai or
        // vie, so that unbroken runs from the paths are searched for as well.
        if (pick(5) == 0) {
            query = words[pick(words.size())].left(3);
        }
        SCOPED_TRACE(query.toStdString());
        // Comparing whole lists checks the order and the cut-off along with the matches. ASSERT
        // ends the test at the first difference instead of going on through up to 6,600
        // comparisons.
        for (const int limit : {20, 200}) {
            ASSERT_EQ(index.search(query, limit),
                      test::LiteralFileSearch::search(query, paths, limit));
        }
        // Search results hold only matching paths within the limit; scoring paths picked at random
        // also compares those that do not match.
        for (int k = 0; k < 20; ++k) {
            const QString& path = paths[pick(paths.size())];
            ASSERT_EQ(FileSearchIndex::score(query, path),
                      test::LiteralFileSearch::score(query, path))
                << path.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy
