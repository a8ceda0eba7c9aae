/*
 * Checks needsJoiningSpace(), which decides whether a space belongs between the text already there
 * and the text about to be inserted. Each row gives both texts and a language code, and the answer
 * rests on all three: the characters on either side of the seam, and whether the language is one
 * written with spaces. Each row is one independent call with no shared state, so the order of the
 * rows does not matter.
 */
#include "core/text/joining_space.h"

#include <gtest/gtest.h>

namespace pemroy::text {
namespace {

// In the rows that want a space, the inserted text starts with a letter or a digit. Inserted text
// that starts with a space or with punctuation gets none, even after a full stop or an emoji.
TEST(JoiningSpaceTest, SeparatesWordsOnlyWhereTheLanguageWritesSpaces) {
    struct Case {
        const char* name;
        // One character from the end is not always enough to decide. A straight quote closes after
        // a word or a full stop and wants a space, but opens after a space, a parenthesis or
        // nothing and wants none. An emoji can span several code units or code points, as with a
        // skin tone or a flag.
        QString before;
        QString inserted;
        // A null string means that the language is unknown; the characters on both sides then
        // decide alone.
        QString language;
        bool expected;
    };
    // The language can only forbid a space, not force one. "ja" and "zh" give false even between
    // Latin words such as "aaa" and "bbb", while "en" still gives false when Han or kana touches
    // the seam, as in "会議" before "OK". Han further back does not count: "東京 🙂" before "oh well"
    // wants a space. U+2019 ends an elision and joins, whereas U+201D closes a quotation and
    // separates. The digit 1 can begin an emoji sequence, yet has to be treated as a digit.
    const Case cases[] = {
        {"two English dictations in a row", QStringLiteral("oh well"),
         QStringLiteral("good morning"), QStringLiteral("en"), true},
        {"a digit meets a letter", QStringLiteral("room 12"), QStringLiteral("b"),
         QStringLiteral("es"), true},
        {"accented letters", QStringLiteral("café"), QStringLiteral("Élan"), QStringLiteral("es"),
         true},
        {"Korean is written with spaces", QStringLiteral("안녕하세요"),
         QStringLiteral("감사합니다"), QStringLiteral("ko"), true},
        {"unknown language, Latin letters", QStringLiteral("oh well"), QStringLiteral("good"),
         QString(), true},
        {"a space is already there", QStringLiteral("oh well "), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"the text begins with a space", QStringLiteral("oh well"), QStringLiteral(" good"),
         QStringLiteral("en"), false},
        {"after punctuation", QStringLiteral("(well"), QStringLiteral(")"), QStringLiteral("en"),
         false},
        {"after a full stop", QStringLiteral("well."), QStringLiteral("good"), QStringLiteral("en"),
         true},
        {"after an exclamation mark", QStringLiteral("wow!"), QStringLiteral("Good"),
         QStringLiteral("en"), true},
        {"after a question mark", QStringLiteral("¿qué?"), QStringLiteral("bueno"),
         QStringLiteral("es"), true},
        {"after a comma", QStringLiteral("oh well,"), QStringLiteral("good"), QStringLiteral("en"),
         true},
        {"after a semicolon", QStringLiteral("well;"), QStringLiteral("good"), QString(), true},
        {"after a colon", QStringLiteral("note:"), QStringLiteral("12"), QStringLiteral("en"),
         true},
        {"a full stop, then punctuation", QStringLiteral("well."), QStringLiteral("\""),
         QStringLiteral("en"), false},
        {"after a closing parenthesis", QStringLiteral("(well)"), QStringLiteral("good"),
         QStringLiteral("en"), true},
        {"after a closing square bracket", QStringLiteral("[sic]"), QStringLiteral("good"),
         QStringLiteral("en"), true},
        {"after a closing quote", QStringLiteral("\"well\""), QStringLiteral("good"),
         QStringLiteral("en"), true},
        {"after a closing quote after a full stop", QStringLiteral("said \"well.\""),
         QStringLiteral("Then"), QStringLiteral("en"), true},
        {"after a curly closing quote", QStringLiteral("\u201Cwell\u201D"), QStringLiteral("good"),
         QStringLiteral("en"), true},
        {"after an opening quote", QStringLiteral("say \""), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"after a quote that opens the text", QStringLiteral("\""), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"after a quote inside a parenthesis", QStringLiteral("(\""), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"after an elision", QStringLiteral("l'"), QStringLiteral("\u00E9cole"),
         QStringLiteral("fr"), false},
        {"after a typographic elision", QStringLiteral("dell\u2019"), QStringLiteral("anno"),
         QStringLiteral("it"), false},
        {"after an opening parenthesis", QStringLiteral("say ("), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"a closing parenthesis in a Japanese dictation", QStringLiteral("(well)"),
         QStringLiteral("good"), QStringLiteral("ja"), false},
        {"a full stop in a Japanese dictation", QStringLiteral("well."), QStringLiteral("good"),
         QStringLiteral("ja"), false},
        {"after an ideographic full stop", QStringLiteral("会議。"), QStringLiteral("OK"),
         QStringLiteral("en"), false},
        {"Han text after a full stop", QStringLiteral("well."), QStringLiteral("会議"),
         QStringLiteral("en"), false},
        {"at the start of a line", QStringLiteral("well\n"), QStringLiteral("good"),
         QStringLiteral("en"), false},
        {"nothing before", QString(), QStringLiteral("good"), QStringLiteral("en"), false},
        {"Japanese", QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ja"), false},
        {"Chinese", QStringLiteral("hello"), QStringLiteral("world"), QStringLiteral("zh"), false},
        {"kana in an English dictation", QStringLiteral("こんにちは"), QStringLiteral("さようなら"),
         QStringLiteral("en"), false},
        {"Latin text after Han", QStringLiteral("会議"), QStringLiteral("OK"), QStringLiteral("en"),
         false},
        {"a Han numeral", QStringLiteral("abc"), QStringLiteral("五"), QString(), false},
        {"Thai", QStringLiteral("สวัสดี"), QStringLiteral("ครับ"), QString(), false},
        {"after an emoji", QStringLiteral("東京 🙂"), QStringLiteral("oh well"),
         QStringLiteral("en"), true},
        {"after an emoji, no language", QStringLiteral("東京 🙂"), QStringLiteral("oh well"),
         QString(), true},
        {"after an emoji with a skin tone", QStringLiteral("ok 👍🏽"), QStringLiteral("good"),
         QStringLiteral("en"), true},
        {"after a flag", QStringLiteral("🇪🇸"), QStringLiteral("hola"), QStringLiteral("es"), true},
        {"an emoji at the end of the text, a word after it", QStringLiteral("oh well 🙂"),
         QStringLiteral("keep"), QStringLiteral("en"), true},
        {"after an emoji, punctuation", QStringLiteral("🙂"), QStringLiteral("."),
         QStringLiteral("en"), false},
        {"after an emoji, Han text", QStringLiteral("🙂"), QStringLiteral("会議"),
         QStringLiteral("en"), false},
        {"after an emoji in a Japanese dictation", QStringLiteral("🙂"), QStringLiteral("good"),
         QStringLiteral("ja"), false},
        {"after a digit that has an emoji form", QStringLiteral("room 1"), QStringLiteral("b"),
         QStringLiteral("en"), true},
    };
    for (const Case& c : cases) {
        // A failed row is reported by its name, since two booleans alone would not tell which row
        // it was. EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(needsJoiningSpace(c.before, c.inserted, c.language), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy::text
