/*
 * Checks how a snapshot of a field, taken as its value and selection before a paste, judges the
 * value read from it afterwards. One table drives the test: each row supplies the snapshot, the
 * text that was to go in and the later reading, and judge turns them into a verdict. The rows
 * separate text that stands where the selection was, text that landed elsewhere, a field left as
 * it was and a reading that failed.
 */
#include "core/output/field_snapshot.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A field is judged by its whole text: what was before the selection, the text in place of the
// selection, what was after it.
TEST(FieldSnapshotTest, TheTextCountsOnlyInPlaceOfTheSelection) {
    struct Case {
        const char* name;
        QString value;
        // Start and length in UTF-16 units; a length of 0 is a bare caret.
        TextRange selection;
        QString text;
        // Empty when the field could not be read afterwards, which is a different outcome from
        // reading the old value again.
        std::optional<QString> after;
        FieldSnapshot::Verdict expected;
    };
    using Verdict = FieldSnapshot::Verdict;
    // The offsets in the rows count into this: "keep" is {7, 4}, "this" is {12, 4} and the end is
    // 16.
    const QString sentence = QStringLiteral("please keep this");
    // 24 units long, so {0, 24} selects all of it.
    const QString greeting = QStringLiteral("Good morning, my friend.");
    const QString translation = QStringLiteral("Buenos d\u00edas, mi amigo.");
    const Case cases[] = {
        {"at the caret",
         sentence,
         {7, 0},
         QStringLiteral("oh well "),
         QStringLiteral("please oh well keep this"),
         Verdict::shows},
        {"in place of a word",
         sentence,
         {7, 4},
         QStringLiteral("oh well"),
         QStringLiteral("please oh well this"),
         Verdict::shows},
        {"a line break made a space, a completion after it",
         sentence,
         {16, 0},
         QStringLiteral("\nnext"),
         QStringLiteral("please keep this next line"),
         Verdict::shows},
        {"pasted at a caret moved further on",
         sentence,
         {7, 0},
         QStringLiteral("oh well "),
         QStringLiteral("please keep thioh well s"),
         Verdict::changedOtherwise},
        {"pasted inside the word it was to replace",
         sentence,
         {7, 4},
         QStringLiteral("oh well"),
         QStringLiteral("please keep thoh wellis"),
         Verdict::changedOtherwise},
        {"a translation inside the whole selection",
         greeting,
         {0, 24},
         translation,
         QStringLiteral("Good morning, my frien") + translation + QStringLiteral("d."),
         Verdict::changedOtherwise},
        {"a translation in place of the whole selection",
         greeting,
         {0, 24},
         translation,
         translation,
         Verdict::shows},
        {"a web editor made the space after the text a no-break space",
         sentence,
         {7, 4},
         QStringLiteral("oh well"),
         QStringLiteral("please oh well\u00a0this"),
         Verdict::shows},
        {"a web editor made the space before the text a no-break space",
         sentence,
         {12, 4},
         QStringLiteral("oh well"),
         QStringLiteral("please keep\u00a0oh well"),
         Verdict::shows},
        {"nothing taken",
         sentence,
         {7, 0},
         QStringLiteral("oh well "),
         sentence,
         Verdict::unchanged},
        {"not read",
         sentence,
         {7, 0},
         QStringLiteral("oh well "),
         std::nullopt,
         Verdict::unreadable},
    };
    for (const Case& c : cases) {
        // The element is null: the verdict comes from the stored value and selection and the two
        // arguments of judge.
        const FieldSnapshot field{nullptr, c.value, c.selection, false};
        EXPECT_EQ(field.judge(c.after, c.text), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
