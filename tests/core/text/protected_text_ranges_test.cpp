/*
 * Checks which stretches of a text ProtectedTextRanges reports: urlRanges() for web links alone,
 * protectedRanges() for e-mail addresses and file paths as well. Both tests turn the ranges back
 * into the substrings they cover and compare lists, so the order of the ranges counts as well as
 * their extent.
 */
#include "core/text/protected_text_ranges.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The ranges are positions in text, so this needs the very string they were computed from. No
// ranges give an empty list, which the rows without a match expect.
QStringList texts(const QString& text, const QList<TextRange>& ranges) {
    QStringList result;
    for (const TextRange& range : ranges) {
        result.append(range.in(text).toString());
    }
    return result;
}

TEST(ProtectedTextRangesTest, FindsOnlyLinksWithALowerCaseWebScheme) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"both schemes",
         QStringLiteral("see http://a.example and https://b.example/x?y=1#z"),
         {QStringLiteral("http://a.example"), QStringLiteral("https://b.example/x?y=1#z")}},
        {"sentence punctuation after a link",
         QStringLiteral("Go to https://a.example/p."),
         {QStringLiteral("https://a.example/p")}},
        {"link in brackets",
         QStringLiteral("(https://a.example/wiki_(x))"),
         {QStringLiteral("https://a.example/wiki_(x)")}},
        {"Japanese right after a link",
         QStringLiteral("詳細はhttps://a.example/docsを見て。"),
         {QStringLiteral("https://a.example/docs")}},
        {"bare host name", QStringLiteral("visit example.com today"), {}},
        {"e-mail address", QStringLiteral("write to name@example.com"), {}},
        {"capitalised scheme", QStringLiteral("HTTPS://EXAMPLE.COM"), {}},
        {"other scheme", QStringLiteral("ftp://example.com"), {}},
        {"scheme glued to a word", QStringLiteral("xhttps://example.com"), {}},
        {"scheme without host", QStringLiteral("https:// nothing"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(c.text, ProtectedTextRanges::urlRanges(c.text)), c.expected) << c.name;
    }
}

TEST(ProtectedTextRangesTest, ProtectsEmailAddressesAndFilePathsToo) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"relative path", QStringLiteral("open src/reach.ts."), {QStringLiteral("src/reach.ts")}},
        {"absolute and home paths",
         QStringLiteral("/etc/hosts or ~/notes"),
         {QStringLiteral("/etc/hosts"), QStringLiteral("~/notes")}},
        {"Windows path",
         QStringLiteral("in Users\\me\\file.txt"),
         {QStringLiteral("Users\\me\\file.txt")}},
        {"e-mail address",
         QStringLiteral("write to reach.me@example.co.jp now"),
         {QStringLiteral("reach.me@example.co.jp")}},
        {"path next to Japanese",
         QStringLiteral("ファイルsrc/app.tsを開く"),
         {QStringLiteral("src/app.ts")}},
        {"link, inside it a path",
         QStringLiteral("https://a.example/x"),
         {QStringLiteral("https://a.example/x"), QStringLiteral("//a.example/x")}},
        {"plain words", QStringLiteral("I can reach you"), {}},
        {"a lone slash", QStringLiteral("a / b"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(c.text, ProtectedTextRanges::protectedRanges(c.text)), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace pemroy
