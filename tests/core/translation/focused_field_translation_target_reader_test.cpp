/*
 * Drives FocusedFieldTranslationTargetReader against a simulated desktop. Desk puts a field under
 * the focus, a FrontmostAppDetector captures the target in front, and the reader turns the
 * captured element into a snapshot of text and selection, or into nothing. The element kept in
 * that read can later be used to select the whole field, which succeeds only while that field
 * still has the focus. The desktop is reached through global functions, so a test has to arrange
 * it before it reads.
 */
#include "core/output/frontmost_app_detector.h"
#include "core/translation/focused_field_translation_target_reader.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Selection = FocusedFieldTranslationTargetReader::ReplacementSelectionResult;

struct Desk {
    Desk() { app = simDesktop().addApplication(300, QStringLiteral("org.example.Editor")); }
    // Each call adds another element to the same application and moves the focus to it, so a field
    // made earlier still exists but is no longer focused. Tests keep the returned reference to
    // change the value or the selection afterwards.
    SimElementRef focusField(AccessibilityRole role, const QString& value, TextRange selection) {
        SimElementRef field = simDesktop().addElement(app, role, value);
        field->selection = selection;
        simDesktop().focus(app, field);
        return field;
    }
    // What the hotkey's press reads: the field captured in the window in front.
    std::optional<FocusedFieldTranslationTargetReader::Read> readAtPress() const {
        // The detector is built anew for each call, so each read goes by what is in front at that
        // moment.
        return reader.readComposerSnapshot(
            FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget().element);
    }
    // Declared first, so that it exists before reader is built from simAccessibility() and is
    // destroyed after it.
    test::ScopedPlatform platform;
    SimApplicationRef app;
    FocusedFieldTranslationTargetReader reader{simAccessibility()};
};

TEST(FocusedFieldTranslationTargetReaderTest, ReadsTheFocusedFieldsTextAndSelection) {
    struct Case {
        const char* name;
        AccessibilityRole role;
        QString value;
        // Start and length in UTF-16 units: the emoji in "Hi 👋 there" begins at 3 and takes two,
        // hence {3, 2}.
        TextRange selection;
        // None means that the reader has to decline the field altogether rather than hand over a
        // part of it.
        std::optional<TranslationComposerFieldSnapshot> expected;
        // The selection goes on into the next paragraph, where this follows it.
        std::optional<QString> goesOn = std::nullopt;
    };
    const QString emoji = QStringLiteral("Hi 👋 there");
    // U+FFFC marks the place of an embedded object, here a link, whose words are missing from the
    // value. A mere caret at {2, 0} is declined as well, because the field's whole text would be
    // incomplete. In the last row {5, 4} covers "Ann," up to the end of the field, so only goesOn
    // tells that the selection continues.
    const std::vector<Case> cases = {
        {"nothing selected",
         AccessibilityRole::textArea,
         QStringLiteral("Hello world"),
         {5, 0},
         TranslationComposerFieldSnapshot::field(QString(), QStringLiteral("Hello world"))},
        {"a selection",
         AccessibilityRole::textField,
         QStringLiteral("Hello world"),
         {6, 5},
         TranslationComposerFieldSnapshot::field(QStringLiteral("world"),
                                                 QStringLiteral("Hello world"))},
        {"an emoji selected whole",
         AccessibilityRole::textArea,
         emoji,
         {3, 2},
         TranslationComposerFieldSnapshot::field(QStringLiteral("👋"), emoji)},
        {"a web area is no field",
         AccessibilityRole::webArea,
         QStringLiteral("page"),
         {0, 4},
         std::nullopt},
        {"a button is no field",
         AccessibilityRole::other,
         QStringLiteral("OK"),
         {0, 0},
         std::nullopt},
        // The words selected are not all in the field: the copy takes the selection.
        {"a selection over a link",
         AccessibilityRole::textArea,
         QStringLiteral("see \uFFFC now"),
         {0, 5},
         std::nullopt},
        {"nothing selected in a paragraph with a link",
         AccessibilityRole::textArea,
         QStringLiteral("see \uFFFC now"),
         {2, 0},
         std::nullopt},
        {"a selection into the next paragraph",
         AccessibilityRole::textArea,
         QStringLiteral("Dear Ann,"),
         {5, 4},
         std::nullopt,
         QStringLiteral("please")},
    };
    for (const Case& c : cases) {
        Desk desk;
        desk.focusField(c.role, c.value, c.selection)->textAfterSelectionElsewhere = c.goesOn;
        const auto read = desk.readAtPress();
        // ASSERT, because a read without an expected snapshot would make the comparison below
        // dereference an empty optional.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->snapshot, *c.expected) << c.name;
        }
    }
}

// A window in front that shows nothing on the accessibility bus (Tk, a Qt program without it),
// with a Qt field behind it that Qt still reports focused: the hotkey reads nothing of it, so
// that the selection in front is taken by a copy instead.
TEST(FocusedFieldTranslationTargetReaderTest, AFieldOfAWindowBehindIsNeverRead) {
    Desk desk;
    desk.focusField(AccessibilityRole::textArea, QStringLiteral("a field in a window behind"),
                    {0, 5});
    desk.app->keepsFocusBehind = true;
    simDesktop().addApplication(400, QStringLiteral("Tk"));
    simDesktop().setFrontmost(400);
    // Shows that the situation is really set up: with no focus reported, the empty read below
    // would prove nothing.
    ASSERT_TRUE(simDesktop().focusedElement().element) << "the field behind is reported focused";
    EXPECT_FALSE(desk.readAtPress());
}

TEST(FocusedFieldTranslationTargetReaderTest, NothingIsReadWithoutTrustOrAValue) {
    Desk desk;
    const SimElementRef field =
        desk.focusField(AccessibilityRole::textArea, QStringLiteral("text"), {0, 0});
    // The two obstacles are tried one at a time. The value is put back before trust is withdrawn,
    // so the second empty read can come only from the missing trust.
    field->value.reset();
    EXPECT_FALSE(desk.readAtPress());
    field->value = QStringLiteral("text");
    simAccessibility().setTrusted(false);
    EXPECT_FALSE(desk.readAtPress());
    // Without trust the focus cannot be confirmed, and the answer is the same as for a field that
    // lost it.
    EXPECT_EQ(desk.reader.selectEntireFieldIfStillFocused(*field), Selection::targetLostFocus);
}

TEST(FocusedFieldTranslationTargetReaderTest, SelectsTheWholeTextOnlyWhileTheFieldHasTheFocus) {
    Desk desk;
    const QString value = QStringLiteral("Emoji 😀 at the end 😀");
    const SimElementRef field = desk.focusField(AccessibilityRole::textArea, value, {2, 0});
    const auto read = desk.readAtPress();
    ASSERT_TRUE(read);
    EXPECT_EQ(desk.reader.selectEntireFieldIfStillFocused(*read->element), Selection::selected);
    // The length is in UTF-16 units. Counted in characters it would be two short, one for each
    // emoji, and the end of the text would stay unselected.
    EXPECT_EQ(field->selection, (TextRange{0, value.size()}));

    // Emptied so that the check after the refused call can show that it left this field's
    // selection alone.
    field->selection = TextRange{0, 0};
    const SimElementRef other =
        desk.focusField(AccessibilityRole::textField, QStringLiteral("other"), {0, 0});
    EXPECT_EQ(desk.reader.selectEntireFieldIfStillFocused(*read->element),
              Selection::targetLostFocus);
    EXPECT_EQ(field->selection, (TextRange{0, 0}));

    // With the focus back but no value to measure, the result is selectionFailed, which callers
    // can tell from a lost focus.
    simDesktop().focus(desk.app, field);
    field->value.reset();
    EXPECT_EQ(desk.reader.selectEntireFieldIfStillFocused(*read->element),
              Selection::selectionFailed);
    static_cast<void>(other);
}

} // namespace
} // namespace pemroy
