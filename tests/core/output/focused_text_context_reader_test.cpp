/*
 * Checks what the reader takes from the focused field of a simulated desktop: the text before the
 * caret, or the reason there is none, and the few characters on either side of a caret or
 * selection. Each test sets up a scoped platform, adds applications and fields, gives one the
 * focus and then asks the reader. Two tables vary the field's content, caret, role and state,
 * while the remaining steps vary focus, ownership and accessibility trust. The focus has to be set
 * before the read, since the reader finds the field through it, except where a field is handed
 * over directly.
 */
#include "core/output/focused_text_context_reader.h"
#include "core/output/frontmost_app_detector.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_workspace.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using Reason = FocusedTextContextUnavailableReason;

// Two different processes, so that a field owned by one can be asked for in the name of the other.
constexpr qint64 kEditorPid = 100;
constexpr qint64 kNotesPid = 200;

FocusedTextContextReadResult text(const QString& value) {
    return FocusedTextContextReadResult::text(value);
}

FocusedTextContextReadResult unavailable(Reason reason) {
    return FocusedTextContextReadResult::unavailable(reason);
}

// Makes a failed comparison readable. The reason is dereferenced only on the branch without text,
// where the result holds one.
std::string describe(const FocusedTextContextReadResult& result) {
    return result.isText() ? "text \"" + result.textValue().toStdString() + "\""
                           : "unavailable " + toRaw(*result.reason()).toStdString();
}

TEST(FocusedTextContextReaderTest, ReadsTheTextBeforeTheCaretOrSaysWhyNot) {
    // Two different letters show which end is cut: with a maximum of 300 and the caret at 500, the
    // 300 y's stay and no x does.
    const QString fiveHundred = QString(200, QChar(u'x')) + QString(300, QChar(u'y'));
    const QString forty(40, QChar(u'z'));
    // Two UTF-16 units, so a caret offset can fall between them.
    const QString grin = QStringLiteral("\U0001F600");
    // Two code points of two units each: four units that have to count as one character.
    const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD");
    // A plain e followed by a combining accent: two units, one character.
    const QString eAcute = QStringLiteral("e\u0301");
    struct Case {
        const char* name;
        QString value;
        // Empty stands for a field that reports no selection, unlike {0, 0}, a caret at the start.
        std::optional<TextRange> selection;
        // Changes the field after its value and selection are set and before it gets the focus, so
        // a row can take away its role or value.
        std::function<void(SimElement&)> arrange;
        // Counted in whole characters, not units: with a maximum of 1 the emoji and its modifier
        // come back as all four units.
        int maximum;
        bool expectEditor; // expected application is the editor (else none)
        FocusedTextContextReadResult expected;
    };
    const auto none = [](SimElement&) {};
    // A caret inside a character drops that character. In "a", emoji, "b" the emoji fills units 1
    // and 2, so a caret at 2 leaves "a"; with the emoji first and the caret at 1 nothing is left,
    // which gives emptyBeforeCursor and not an empty text. A caret past the end counts as the end,
    // while a negative one counts as no selection. An unreadable owner matters only where an
    // application is expected.
    const Case cases[] = {
        {"caret at the end of a long field", fiveHundred, TextRange{500, 0}, none, 300, true,
         text(QString(300, QChar(u'y')))},
        {"short field", forty, TextRange{40, 0}, none, 300, true, text(forty)},
        {"caret past the end", QStringLiteral("abc"), TextRange{9, 0}, none, 300, true,
         text(QStringLiteral("abc"))},
        {"only what stands before a selection", QStringLiteral("hello world"), TextRange{6, 5},
         none, 300, true, text(QStringLiteral("hello "))},
        {"caret inside a surrogate pair", QStringLiteral("a") + grin + QStringLiteral("b"),
         TextRange{2, 0}, none, 300, true, text(QStringLiteral("a"))},
        {"caret between a letter and its mark", QStringLiteral("ab") + eAcute, TextRange{3, 0},
         none, 300, true, text(QStringLiteral("ab"))},
        {"caret inside the first character", grin + QStringLiteral("b"), TextRange{1, 0}, none, 300,
         true, unavailable(Reason::emptyBeforeCursor)},
        {"one character is a whole emoji with its modifier", QStringLiteral("ok ") + thumbsUpMedium,
         TextRange{7, 0}, none, 1, true, text(thumbsUpMedium)},
        {"letter with a combining mark counts once", QStringLiteral("ab") + eAcute, TextRange{4, 0},
         none, 2, true, text(QStringLiteral("b") + eAcute)},
        {"a link's object character is no word", QStringLiteral("see \uFFFC now"), TextRange{7, 0},
         none, 300, true, text(QStringLiteral("see  n"))},
        {"caret at the start", QStringLiteral("abc"), TextRange{0, 0}, none, 300, true,
         unavailable(Reason::emptyBeforeCursor)},
        {"empty field", QString(), TextRange{0, 0}, none, 300, true,
         unavailable(Reason::emptyBeforeCursor)},
        {"maximum of zero", QStringLiteral("abc"), TextRange{3, 0}, none, 0, true,
         unavailable(Reason::emptyBeforeCursor)},
        {"combo box", QStringLiteral("query"), TextRange{5, 0},
         [](SimElement& e) { e.role = AccessibilityRole::comboBox; }, 300, true,
         text(QStringLiteral("query"))},
        {"static text", QStringLiteral("abc"), TextRange{3, 0},
         [](SimElement& e) { e.role = AccessibilityRole::staticText; }, 300, true,
         unavailable(Reason::unsupportedRole)},
        {"web area", QStringLiteral("abc"), TextRange{3, 0},
         [](SimElement& e) { e.role = AccessibilityRole::webArea; }, 300, true,
         unavailable(Reason::unsupportedRole)},
        {"no role", QStringLiteral("abc"), TextRange{3, 0}, [](SimElement& e) { e.role.reset(); },
         300, true, unavailable(Reason::unsupportedRole)},
        {"no value", QStringLiteral("abc"), TextRange{3, 0}, [](SimElement& e) { e.value.reset(); },
         300, true, unavailable(Reason::valueUnavailable)},
        {"no selection", QStringLiteral("abc"), std::nullopt, none, 300, true,
         unavailable(Reason::selectionUnavailable)},
        {"negative caret", QStringLiteral("abc"), TextRange{-1, 0}, none, 300, true,
         unavailable(Reason::selectionUnavailable)},
        {"owner cannot be read", QStringLiteral("abc"), TextRange{3, 0},
         [](SimElement& e) { e.ownerReadable = false; }, 300, true,
         unavailable(Reason::applicationMismatch)},
        {"owner cannot be read and no application expected", QStringLiteral("abc"), TextRange{3, 0},
         [](SimElement& e) { e.ownerReadable = false; }, 300, false, text(QStringLiteral("abc"))},
        {"application that does not answer", QStringLiteral("abc"), TextRange{3, 0},
         [](SimElement& e) { e.hangs = true; }, 300, true, unavailable(Reason::unsupportedRole)},
    };
    for (const Case& c : cases) {
        // A platform for each row keeps the focus and the write counts of one row out of the next.
        // Declared first, it is destroyed after the references taken from it below.
        test::ScopedPlatform platform;
        SimDesktop& desktop = simDesktop();
        const SimApplicationRef editor =
            desktop.addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
        const SimElementRef field =
            desktop.addElement(editor, AccessibilityRole::textArea, c.value);
        field->selection = c.selection;
        c.arrange(*field);
        desktop.focus(editor, field);
        // With no expected application the owner is not compared, so the field is read whoever it
        // belongs to.
        const FocusedTextContextReadResult result =
            FocusedTextContextReader(simAccessibility())
                .readBeforeCursor(c.maximum,
                                  c.expectEditor ? std::optional(editor->identity) : std::nullopt);
        EXPECT_EQ(result, c.expected) << c.name << ": " << describe(result);
        // The sum covers writes to the selected text, the value and the range as well as focus
        // requests, so one of any kind fails the row, including rows that end in a reason.
        EXPECT_EQ(field->selectedTextWriteCount + field->valueWriteCount + field->rangeWriteCount +
                      field->focusRequestCount,
                  0)
            << c.name << ": reading changes nothing";
    }
}

// The steps build on one desktop and their order matters: each changes one condition and leaves
// the others as the step before had them.
TEST(FocusedTextContextReaderTest, FocusTrustAndApplicationDecideBeforeTheField) {
    test::ScopedPlatform platform;
    SimDesktop& desktop = simDesktop();
    const SimApplicationRef editor =
        desktop.addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
    const SimApplicationRef notes =
        desktop.addApplication(kNotesPid, QStringLiteral("org.example.Notes"));
    const FocusedTextContextReader reader(simAccessibility());

    // Both applications exist but nothing has been focused yet, so this reason comes before any
    // question of which application owns the field.
    EXPECT_EQ(reader.readBeforeCursor(300, editor->identity),
              unavailable(Reason::focusedElementUnavailable));

    desktop.focus(notes, desktop.addElement(notes, AccessibilityRole::textField,
                                            QStringLiteral("notes text")));
    // The notes field is readable, as the next call shows; only the expected application turns it
    // down.
    EXPECT_EQ(reader.readBeforeCursor(300, editor->identity),
              unavailable(Reason::applicationMismatch));
    EXPECT_EQ(reader.readBeforeCursor(300, std::nullopt), text(QStringLiteral("notes text")));
    // The detector names the same application that the reader has just read from.
    EXPECT_EQ(FrontmostAppDetector(simWorkspace(), simAccessibility()).frontmostApplication(),
              notes->identity);

    // The notes field keeps the focus, so the refusal that follows can come only from the lost
    // trust.
    simAccessibility().setTrusted(false);
    EXPECT_EQ(reader.readBeforeCursor(300, std::nullopt),
              unavailable(Reason::accessibilityNotTrusted));
    // Taken after the refused read, so that the comparison below counts only the checks of the
    // call with a maximum of 0.
    const int checks = simAccessibility().trustChecks();
    // Trust is still off, yet the answer is emptyBeforeCursor: a maximum of 0 is settled before
    // trust is looked at.
    EXPECT_EQ(reader.readBeforeCursor(0, std::nullopt), unavailable(Reason::emptyBeforeCursor));
    EXPECT_EQ(simAccessibility().trustChecks(), checks) << "a maximum of 0 asks nothing";
    EXPECT_EQ(simAccessibility().trustRequests(), 0) << "reading never prompts";
}

// Around the caret or the selection, in one read of the field: two characters before it and
// one after it, whole characters however many UTF-16 units they take. Nothing of a password
// field, nor of a field that is not editable text.
TEST(FocusedTextContextReaderTest, TheCharactersAroundTheCaretOrSelectionAndNoneFromAPassword) {
    using Surroundings = FocusedTextContextReader::Surroundings;
    // The last three members have defaults, so a row names them only where it departs from a plain
    // text field.
    struct Case {
        const char* name;
        QString value;
        TextRange selection;
        // Empty means the field must not be read. An empty field that may be read gives a
        // Surroundings with two empty strings instead.
        std::optional<Surroundings> expected;
        bool password = false;
        AccessibilityRole role = AccessibilityRole::textField;
        // The selection goes on into the next paragraph, where this follows it.
        std::optional<QString> goesOn = std::nullopt;
    };
    const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString eAcute = QStringLiteral("e\u0301");
    // In "please DELETE keep" the selection {7, 6} covers units 7 to 12, so "e " stands before it
    // and the space at 13 after it. In the emoji row the caret at 7 has a space and a four-unit
    // emoji before it, two characters in five units. The password row has the role of a text
    // field, so only its password flag can refuse it, and the button row is refused by its role
    // alone.
    const Case cases[] = {
        {"after a word", QStringLiteral("oh well"), {7, 0}, Surroundings{u"ll"_s, QString()}},
        {"after a full stop", QStringLiteral("well."), {5, 0}, Surroundings{u"l."_s, QString()}},
        {"in the middle of a line",
         QStringLiteral("is it keep this"),
         {6, 0},
         Surroundings{u"t "_s, u"k"_s}},
        {"around a selection",
         QStringLiteral("please DELETE keep"),
         {7, 6},
         Surroundings{u"e "_s, u" "_s}},
        {"a selection up to the next word",
         QStringLiteral("please DELETEkeep"),
         {7, 6},
         Surroundings{u"e "_s, u"k"_s}},
        {"whole emoji and marks",
         QStringLiteral("ok ") + thumbsUpMedium + eAcute,
         {7, 0},
         Surroundings{QStringLiteral(" ") + thumbsUpMedium, eAcute}},
        {"at the start", QStringLiteral("well"), {0, 0}, Surroundings{QString(), u"w"_s}},
        {"one character before", QStringLiteral("a"), {1, 0}, Surroundings{u"a"_s, QString()}},
        {"an empty field", QString(), {0, 0}, Surroundings{}},
        {"a caret past the end", QStringLiteral("ab"), {9, 0}, Surroundings{u"ab"_s, QString()}},
        {"a password field", QStringLiteral("secret"), {3, 0}, std::nullopt, true},
        {"a button", QStringLiteral("OK"), {1, 0}, std::nullopt, false, AccessibilityRole::other},
        {"a selection into the next paragraph",
         QStringLiteral("Dear Ann,"),
         {5, 4},
         Surroundings{u"r "_s, u"k"_s},
         false,
         AccessibilityRole::textArea,
         u"keep this"_s},
        {"a selection to the end of the next paragraph",
         QStringLiteral("Dear Ann,"),
         {5, 4},
         Surroundings{u"r "_s, QString()},
         false,
         AccessibilityRole::textArea,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        SimDesktop& desktop = simDesktop();
        const SimApplicationRef editor =
            desktop.addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
        const SimElementRef field = desktop.addElement(editor, c.role, c.value);
        field->selection = c.selection;
        field->password = c.password;
        // In "Dear Ann," the selection {5, 4} ends at 9, the end of the value, so the character
        // after it has to come from here: "k" from "keep this", and nothing from an empty string.
        field->textAfterSelectionElsewhere = c.goesOn;
        desktop.focus(editor, field);
        const FocusedTextContextReader reader(simAccessibility());
        // Finds the field through the focus and checks its process; the call below is handed the
        // field and selection, and both ways must agree.
        EXPECT_EQ(reader.surroundingsOfCursor(editor->identity.processId), c.expected);
        // The same from the field and caret captured at a dictation's press.
        EXPECT_EQ(reader.surroundings(*field, c.selection), c.expected);
    }
    // Captured at the press, the selection counts as it was then, wherever it is now; a field
    // of another application than the one asked about is not read, nor any where no process is
    // known (a window shown from another host).
    test::ScopedPlatform platform;
    const SimApplicationRef editor =
        simDesktop().addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
    const SimApplicationRef notes =
        simDesktop().addApplication(kNotesPid, QStringLiteral("org.example.Notes"));
    const SimElementRef field = simDesktop().addElement(editor, AccessibilityRole::textArea,
                                                        QStringLiteral("Well. Then more"));
    // The caret is at the end of the 15 units, away from the selection passed in below, so the two
    // answers cannot be mistaken for each other.
    field->selection = TextRange{15, 0};
    simDesktop().focus(editor, field);
    const FocusedTextContextReader reader(simAccessibility());
    // {5, 5} covers " Then", which leaves "l." before it and the space at 10 after it. The caret
    // at 15 would have given "re" and nothing.
    EXPECT_EQ(reader.surroundings(*field, {5, 5}), (Surroundings{u"l."_s, u" "_s}));
    EXPECT_EQ(reader.surroundingsOfCursor(notes->identity.processId), std::nullopt);
    // Unlike readBeforeCursor, where no expected application accepts any owner, a missing process
    // here means nothing is read.
    EXPECT_EQ(reader.surroundingsOfCursor(std::nullopt), std::nullopt);
    // The same focused field is read once its own process is named, so the two refusals above came
    // from the process asked for.
    EXPECT_EQ(reader.surroundingsOfCursor(editor->identity.processId),
              (Surroundings{u"re"_s, QString()}));
}

// Compares the exact spelling of three reasons, so a changed word fails here even if the code that
// uses the enumerators still builds.
TEST(FocusedTextContextReaderTest, ReasonNamesAreTheLoggedWords) {
    EXPECT_EQ(toRaw(Reason::accessibilityNotTrusted), QStringLiteral("accessibilityNotTrusted"));
    EXPECT_EQ(toRaw(Reason::emptyBeforeCursor), QStringLiteral("emptyBeforeCursor"));
    EXPECT_EQ(toRaw(Reason::selectionUnavailable), QStringLiteral("selectionUnavailable"));
}

} // namespace
} // namespace pemroy
