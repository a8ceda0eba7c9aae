/*
 * Runs a table of texts through the well-formedness check, and the rejected ones through the
 * parser as well, which must return nothing for them. The table covers structure, escapes,
 * numbers, literals and the UTF-8 encoding inside strings. Two further tests look at the value
 * parsed from an accepted text and at how the check copes with very deep nesting.
 */
#include "platform/support/strict_json.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(StrictJsonTest, TakesJsonAndNothingElse) {
    struct Case {
        const char* name;
        QByteArray text;
        bool wellFormed;
    };
    // Several rejected rows differ from an accepted one in a single point, which marks the exact
    // border: a byte order mark passes in front but not inside, and raw DEL passes but raw U+0001
    // does not. F4 8F BF BF encodes U+10FFFF and passes; F4 90 80 80 would be the next code point
    // and fails. Rows in raw literals hand their backslashes to the checker, while \x80 and the
    // like in ordinary literals arrive as single bytes.
    const std::vector<Case> cases = {
        {"empty object", "{}", true},
        {"empty array", "[]", true},
        {"nested containers", R"({"a":[1,{"b":[]},[[]]],"c":{}})", true},
        {"white space of all four kinds", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", true},
        {"top-level scalars", "\"text\"", true},
        {"literals", "[true,false,null]", true},
        {"numbers", "[0,-0,12,-3.25,1e5,1E+2,2.5e-3,0.0]", true},
        {"every escape", R"(["\"\\\/\b\f\n\r\t\u00e9\u0041"])", true},
        {"surrogate pair escape", R"(["\ud83d\ude00"])", true},
        {"UTF-8 of every length", "[\"a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\"]", true},
        {"largest scalar", "[\"\xF4\x8F\xBF\xBF\"]", true},
        {"escaped NUL", R"(["\u0000"])", true},
        {"raw DEL", "[\"\x7F\"]", true},
        {"byte order mark in front", "\xEF\xBB\xBF{}", true},

        {"empty text", "", false},
        {"only white space", " \n", false},
        {"only a byte order mark", "\xEF\xBB\xBF", false},
        {"byte order mark inside", "[\xEF\xBB\xBF]", false},
        {"two values", "{} {}", false},
        {"text after the value", "[1] x", false},
        {"unclosed array", "[1", false},
        {"unclosed object", "{\"a\":1", false},
        {"closed by the other bracket", "[1}", false},
        {"trailing comma in an array", "[1,]", false},
        {"trailing comma in an object", "{\"a\":1,}", false},
        {"missing comma", "[1 2]", false},
        {"missing colon", "{\"a\" 1}", false},
        {"name that is not a string", "{a:1}", false},
        {"single quotes", "['a']", false},
        {"comment", "[1] // one", false},
        {"unterminated string", "[\"abc]", false},
        {"raw tab in a string", "[\"a\tb\"]", false},
        {"raw line feed in a string", "[\"a\nb\"]", false},
        {"raw U+0001 in a string", "[\"a\x01\"]", false},
        {"raw NUL in a string", QByteArray("[\"a\0\"]", 5), false},
        {"escape \\x", R"(["\x41"])", false},
        {"escape \\'", R"(["\'"])", false},
        {"short \\u escape", R"(["\u12"])", false},
        {"\\u escape with a non-hex digit", R"(["\u12G4"])", false},
        {"unpaired high surrogate", R"(["\ud800"])", false},
        {"unpaired high surrogate at the end", R"(["a\uDBFF"])", false},
        {"unpaired low surrogate", R"(["\udc00"])", false},
        {"high surrogate before a letter", R"(["\ud800\u0041"])", false},
        {"high surrogate before a high surrogate", R"(["\ud800\ud800"])", false},
        {"reversed pair", R"(["\ude00\ud83d"])", false},
        {"number .5", "[.5]", false},
        {"number 1.", "[1.]", false},
        {"number +1", "[+1]", false},
        {"number 01", "[01]", false},
        {"number -", "[-]", false},
        {"number 1e", "[1e]", false},
        {"number 1e+", "[1e+]", false},
        {"hexadecimal number", "[0x10]", false},
        {"NaN", "[NaN]", false},
        {"Infinity", "[Infinity]", false},
        {"cut literal", "[tru]", false},
        {"literal in capitals", "[True]", false},
        {"lone continuation byte", "[\"\x80\"]", false},
        {"overlong slash", "[\"\xC0\xAF\"]", false},
        {"overlong three bytes", "[\"\xE0\x80\xAF\"]", false},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]", false},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
        {"lead byte F5", "[\"\xF5\x80\x80\x80\"]", false},
        {"sequence cut by the quote", "[\"\xE3\x81\"]", false},
        {"sequence cut by the end", "[\"\xE3\x81", false},
        {"Latin-1 byte", "[\"caf\xE9\"]", false},
        {"non-ASCII outside strings", "[\xC2\xA0]", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrictJson::isWellFormed(c.text), c.wellFormed) << c.name;
        // parse must refuse these texts by itself, so that a caller need not run the check first.
        if (!c.wellFormed) {
            EXPECT_FALSE(StrictJson::parse(c.text).has_value()) << c.name;
        }
    }
}

TEST(StrictJsonTest, ParsesWhatItTakes) {
    // Combines a byte order mark, an escaped surrogate pair and a raw two-byte letter. The pair
    // must become one code point: d83d gives 0x3d and de00 gives 0x200, so 0x10000 + 0x3d * 0x400
    // + 0x200 = 0x1F600. The bytes C3 A9 are the é.
    const std::optional<QJsonDocument> document =
        StrictJson::parse("\xEF\xBB\xBF{\"term\":\"\\ud83d\\ude00 caf\xC3\xA9\"}");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->object().value(QLatin1String("term")).toString(),
              QStringLiteral("\U0001F600 café"));
}

// The nesting is walked without recursion: a file of a million brackets is an answer, not a
// crash.
TEST(StrictJsonTest, DeepNestingIsCheckedWithoutRecursion) {
    constexpr qsizetype kDepth = 1'000'000;
    const QByteArray nested = QByteArray(kDepth, '[') + QByteArray(kDepth, ']');
    EXPECT_TRUE(StrictJson::isWellFormed(nested));
    // With one closing bracket too few, a single level is still open when the text ends, so the
    // depth has to be tracked exactly over all 1,999,999 bytes. Only the check is tried at this
    // depth, not parse.
    EXPECT_FALSE(StrictJson::isWellFormed(QByteArray(kDepth, '[') + QByteArray(kDepth - 1, ']')));
}

} // namespace
} // namespace pemroy
