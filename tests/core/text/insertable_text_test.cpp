/*
 * Runs insertable() over a table of texts and checks that tab and line feed stay, that each form
 * of line break becomes one line feed, and that the other control characters vanish.
 */
#include "core/text/insertable_text.h"

#include <gtest/gtest.h>

namespace pemroy::text {
namespace {

TEST(InsertableTextTest, KeepsTabAndLineFeedAndDropsEveryOtherControlCharacter) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Only the escape character of a bracketed paste goes; its printable rest "[201~" stays. A
    // lone CR before CR LF is a break of its own, so "6\r\r\n7" becomes "6\n\n7". The literal
    // after \x7f is split because a hex escape would swallow the "c".
    const Case cases[] = {
        {"plain text is untouched", QStringLiteral("La casa es grande.\tFin\n"),
         QStringLiteral("La casa es grande.\tFin\n")},
        {"the end of a bracketed paste", QStringLiteral("La casa \x1b[201~ es grande."),
         QStringLiteral("La casa [201~ es grande.")},
        {"NUL, BEL, backspace, DEL",
         QStringLiteral("a") + QChar(u'\0') +
             QStringLiteral("b\x07\x08\x7f"
                            "c"),
         QStringLiteral("abc")},
        {"C1 controls, the single-character CSI among them",
         QStringLiteral("a\u0080b\u009bc\u009f"), QStringLiteral("abc")},
        {"CR LF, CR, VT, FF and NEL are line breaks",
         QStringLiteral("1\r\n2\r3\v4\f5\u00856\r\r\n7"), QStringLiteral("1\n2\n3\n4\n5\n6\n\n7")},
        {"characters just outside the control ranges stay",
         QStringLiteral(" ~\u00a0\u2028\u202e\U0001F44D"),
         QStringLiteral(" ~\u00a0\u2028\u202e\U0001F44D")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insertable(c.text), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy::text
