/*
 * Tests how dictated text reaches a field through the accessibility interface: which element is
 * captured, when it is given the focus back, which element is written and how each answer to a
 * write is judged. Each case builds a ScopedPlatform first and then a Scene, because the Scene
 * fills the simulated desktop of the current platform. The case bends that scene, runs
 * AccessibilityTextWriter or ClipboardPasteInserter once, and checks field contents, request
 * counts and the log. The log shows which path was taken where two paths leave the same text
 * behind.
 */
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/sim_insertion_target.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_key_event_poster.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_workspace.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

// The process ids also stand as digits in the expected log lines, such as ownerPID=100 and
// targetPID=200, so the two must be changed together.
constexpr qint64 kEditorPid = 100;
constexpr qint64 kNotesPid = 200;
// An application that shows nothing on the accessibility bus (Tk).
constexpr qint64 kOffTheBusPid = 300;

// Two applications with a text field each; the editor is in front with its field focused.
struct Scene {
    // Needs a live ScopedPlatform, since the simulated desktop and the localizer's services belong
    // to it.
    Scene() {
        SimDesktop& desktop = simDesktop();
        editor = desktop.addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
        notes = desktop.addApplication(kNotesPid, QStringLiteral("org.example.Notes"));
        // No reference is kept, because this application has no elements; tests bring it to the
        // front by its process id.
        desktop.addApplication(kOffTheBusPid, QStringLiteral("Tk"));
        editorField =
            desktop.addElement(editor, AccessibilityRole::textArea, QStringLiteral("hello "));
        notesField =
            desktop.addElement(notes, AccessibilityRole::textField, QStringLiteral("notes"));
        // The order matters: the editor is focused last and so ends up in front. An application
        // that loses the front keeps its own focused element, so cases that want it silent must
        // clear that themselves.
        desktop.focus(notes, notesField);
        desktop.focus(editor, editorField);
    }

    // A writer over the simulated desktop.
    AccessibilityTextWriter writer() const {
        // The writer works on the shared simulators, so what a case changes in the scene is what
        // the writer meets.
        return AccessibilityTextWriter(simAccessibility(), simWorkspace(), simClipboardKeyChords());
    }

    // An inserter over the simulated desktop.
    ClipboardPasteInserter inserter() const {
        return ClipboardPasteInserter(simPasteboard(), simPrimarySelection(), simWorkspace(),
                                      simAccessibility(), simKeyEvents(), simClipboardKeyChords(),
                                      localizer);
    }

    const Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    SimApplicationRef editor;
    SimApplicationRef notes;
    SimElementRef editorField;
    SimElementRef notesField;
};

// Looks for a fragment in the latest 40 log lines only, so tables may leave out the parts of a
// line that do not matter to them.
bool logContains(const QString& fragment) {
    for (const QString& line : platform().logStore->recentLines(40)) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

TEST(AccessibilityInsertionTest, CaptureKeepsOnlyTheFocusedEditableElementOfTheExpectedProcess) {
    enum class Expect { none, editorField, notesField };
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        qint64 expected;
        // Which field the capture must return; none stands for a null element.
        Expect captured;
        const char* logged;
    };
    const Case cases[] = {
        {"not trusted", [](Scene&) { simAccessibility().setTrusted(false); }, kEditorPid,
         Expect::none, "AX target focus capture skipped: accessibility is not trusted"},
        {"focused field of the expected application", [](Scene&) {}, kEditorPid,
         Expect::editorField, "AX target focus captured ownerPID=100 role=AXTextArea"},
        {"the application's focused window holds the field",
         [](Scene& s) { s.editor->focusedElement = nullptr; }, kEditorPid, Expect::editorField,
         "AX target focus captured"},
        {"a window in front off the bus, a field behind still reported focused",
         [](Scene& s) {
             // The editor goes on reporting its field as focused although another window is in
             // front. Without the owner check, text meant for process 300 would be captured for a
             // field of process 100.
             s.editor->keepsFocusBehind = true;
             simDesktop().setFrontmost(kOffTheBusPid);
         },
         kOffTheBusPid, Expect::none,
         "AX target focus capture rejected: owner does not match expected process"},
        {"expected application reports nothing and the desktop's focus is elsewhere",
         [](Scene& s) {
             // Both must go: a focused window alone still leads to the field, as the third row
             // shows. The desktop's focus is then the editor's field, which belongs to process 100
             // and not to the expected 200.
             s.notes->focusedElement = nullptr;
             s.notes->focusedWindow = nullptr;
         },
         kNotesPid, Expect::none,
         "AX target focus capture rejected: owner does not match expected process"},
        {"nothing focused anywhere",
         [](Scene& s) {
             // With neither an element nor a window the capture finds nothing at all, which is
             // logged as unavailable and not as rejected.
             s.editor->focusedElement = nullptr;
             s.editor->focusedWindow = nullptr;
         },
         kEditorPid, Expect::none, "AX target focus capture unavailable"},
        {"owner cannot be read", [](Scene& s) { s.editorField->ownerReadable = false; }, kEditorPid,
         Expect::none, "capture rejected: owner does not match"},
        {"static text", [](Scene& s) { s.editorField->role = AccessibilityRole::staticText; },
         kEditorPid, Expect::none, "AX target focus capture rejected role=AXStaticText"},
        {"no role", [](Scene& s) { s.editorField->role.reset(); }, kEditorPid, Expect::none,
         "AX target focus capture rejected role=<unknown>"},
        {"combo box", [](Scene& s) { s.editorField->role = AccessibilityRole::comboBox; },
         kEditorPid, Expect::editorField, "role=AXComboBox"},
    };
    for (const Case& c : cases) {
        // A new platform for each row, so log lines and the trust count of an earlier row cannot
        // satisfy this one.
        test::ScopedPlatform platform;
        Scene scene;
        c.arrange(scene);
        const AccessibilityElementRef element =
            AccessibilityTextWriter::captureFocusedElement(simAccessibility(), c.expected);
        const AccessibilityElementRef wanted = c.captured == Expect::editorField ? scene.editorField
                                               : c.captured == Expect::notesField ? scene.notesField
                                                                                  : nullptr;
        // Compares references: the very element of the scene must come back, not one that looks
        // like it.
        EXPECT_EQ(element, wanted) << c.name;
        EXPECT_TRUE(logContains(QString::fromUtf8(c.logged))) << c.name;
        EXPECT_EQ(simAccessibility().trustRequests(), 0) << c.name << ": capture never prompts";
    }
}

// The captured element is given the focus back only when it belongs to the target application
// and lacks the focus; a refused or unanswered request still lets the insertion go on.
TEST(AccessibilityInsertionTest, FocusIsGivenBackOnlyToAnElementOfTheTarget) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        // How many times the field may be asked to take the focus. A request that is refused still
        // counts as one.
        int focusRequests;
        const char* logged;
    };
    // The logged status is 0 for a request that went through, 2 for one that ran out of time and
    // -1 when the owner could not be read, in which case no request is made.
    const Case cases[] = {
        {"element of the target without the focus", [](Scene&) {}, 1,
         "AX target focus restore status=0 targetPID=200"},
        {"element that has the focus already",
         [](Scene& s) { simDesktop().focus(s.notes, s.notesField); }, 0,
         "AX target focus restore skipped: the element has the focus"},
        {"request that runs out of time",
         [](Scene& s) {
             // The refusal carries the status of a request without an answer. The insertion must
             // still finish, which the wait below checks.
             s.notesField->focusWrites = SimWriteResponse::refuse;
             s.notesField->refusal = AccessibilityStatus::cannotComplete;
         },
         1, "AX target focus restore status=2 targetPID=200"},
        {"owner that cannot be read", [](Scene& s) { s.notesField->ownerReadable = false; }, 0,
         "AX target focus restore status=-1 targetPID=200"},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        Scene scene;
        // The notes application is the target; the editor has the desktop's focus.
        scene.notes->focusedElement = nullptr;
        // Runs after the target's focus was cleared, so the second row can give it back and find
        // the request skipped.
        c.arrange(scene);
        ClipboardPasteInserter inserter = scene.inserter();
        QCoro::Task<void> insertion =
            inserter.insert(QStringLiteral("x"), test::targetIn(scene.notes, scene.notesField));
        // Every row has to come to an end, with the focus or without it.
        ASSERT_TRUE(test::spinUntilReady(insertion)) << c.name;
        EXPECT_EQ(scene.notesField->focusRequestCount, c.focusRequests) << c.name;
        EXPECT_TRUE(logContains(QString::fromUtf8(c.logged))) << c.name;
    }
    // An element of another application than the target is never focused.
    test::ScopedPlatform platform;
    Scene scene;
    ClipboardPasteInserter inserter = scene.inserter();
    // The target is the editor but the element belongs to the notes. Neither field may be asked:
    // not the foreign one, and not the editor's own in its place.
    QCoro::Task<void> insertion =
        inserter.insert(QStringLiteral("x"), test::targetIn(scene.editor, scene.notesField));
    ASSERT_TRUE(test::spinUntilReady(insertion));
    EXPECT_EQ(scene.notesField->focusRequestCount, 0);
    EXPECT_EQ(scene.editorField->focusRequestCount, 0);
}

TEST(AccessibilityInsertionTest, InsertionWritesTheChosenElementOrDeclines) {
    enum class Pass { none, editorField, notesField };
    using Outcome = AccessibilityTextWriter::Outcome;
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        qint64 expected;
        // The element captured earlier and handed to write(); none means that null is passed.
        Pass passed;
        QString text;
        // declined leaves the text to the keyboard paste. unconfirmed is kept apart from it
        // because a write that timed out may still arrive, and a paste after it could insert the
        // text twice.
        Outcome outcome;
        QString editorValue; // the editor field afterwards
        QString notesValue;  // the notes field afterwards
        const char* logged;
    };
    constexpr Outcome yes = Outcome::inserted;
    constexpr Outcome no = Outcome::declined;
    const QString hello = QStringLiteral("hello ");
    const QString notes = QStringLiteral("notes");
    const QString world = QStringLiteral("world");
    // Moves the desktop's focus to the notes while the editor, now behind, keeps its own focused
    // element. The rows use this to set the two sources against each other.
    const auto notesInFront = [](Scene& s) { simDesktop().focus(s.notes, s.notesField); };
    const Case cases[] = {
        {"a window off the bus in front, a field behind that reports the focus",
         [](Scene& s) {
             // The application in front is process 300, which reports nothing. The editor's field
             // still claims the focus but must not be written.
             s.editor->keepsFocusBehind = true;
             simDesktop().setFrontmost(kOffTheBusPid);
         },
         kOffTheBusPid, Pass::none, world, no, hello, notes,
         "AX target application reports no focused element expectedPID=300"},
        {"expected application's own focus wins over the desktop's", notesInFront, kEditorPid,
         Pass::none, world, yes, hello + world, notes, "source=targetApplication"},
        {"expected application's focused window",
         [&](Scene& s) {
             notesInFront(s);
             // Only the element is cleared; the editor's focused window remains and still leads to
             // the field, so the source stays targetApplication.
             s.editor->focusedElement = nullptr;
         },
         kEditorPid, Pass::none, world, yes, hello + world, notes, "source=targetApplication"},
        {"passed element only when the current one is of another process",
         [&](Scene& s) {
             // The desktop's focus belongs to process 200 and the editor reports nothing of its
             // own, so the captured field is the one left that belongs to the expected process
             // 100.
             notesInFront(s);
             s.editor->focusedElement = nullptr;
             s.editor->focusedWindow = nullptr;
         },
         kEditorPid, Pass::editorField, world, yes, hello + world, notes, "source=captured"},
        {"passed element when the desktop reports no focus",
         [](Scene&) {
             // Replaces the desktop's answer with "no value", so the choice has to come from the
             // element that was passed.
             simDesktop().overrideFocusedElement(
                 AccessibilityBackend::FocusedElement{AccessibilityStatus::noValue, nullptr});
         },
         kNotesPid, Pass::notesField, world, yes, hello, notes + world, "source=captured"},
        {"current element's owner unreadable, passed element used",
         [](Scene& s) { s.editorField->ownerReadable = false; }, kNotesPid, Pass::notesField, world,
         yes, hello, notes + world, "source=captured"},
        {"focus of another process and nothing passed",
         [&](Scene& s) {
             // As above but with nothing passed: the notes field has the focus and is editable,
             // yet it belongs to the wrong process and stays untouched.
             notesInFront(s);
             s.editor->focusedElement = nullptr;
             s.editor->focusedWindow = nullptr;
         },
         kEditorPid, Pass::none, world, no, hello, notes,
         "AX target application reports no focused element expectedPID=100"},
        {"passed element of another process: no other field instead",
         [&](Scene& s) {
             // Here the passed field belongs to the notes while the editor is expected. Although
             // that same field has the desktop's focus, nothing is written, and the text cannot
             // land in the wrong application.
             notesInFront(s);
             s.editor->focusedElement = nullptr;
             s.editor->focusedWindow = nullptr;
         },
         kEditorPid, Pass::notesField, world, no, hello, notes,
         "AX captured element unavailable expectedPID=100; no other field is written"},
        {"no focus and nothing passed",
         [](Scene& s) {
             s.editor->focusedElement = nullptr;
             s.editor->focusedWindow = nullptr;
             simDesktop().overrideFocusedElement(
                 AccessibilityBackend::FocusedElement{AccessibilityStatus::notEnabled, nullptr});
         },
         kEditorPid, Pass::none, world, no, hello, notes,
         "AX target application reports no focused element expectedPID=100"},
        {"terminal application",
         [](Scene& s) {
             s.editor->identity.bundleIdentifier = QStringLiteral("org.gnome.Terminal");
             // The identifier has to be known as a terminal as well; the new name on the editor
             // alone would not turn the accessibility write off.
             simClipboardKeyChords().addTerminal(QStringLiteral("org.gnome.Terminal"));
         },
         kEditorPid, Pass::none, world, no, hello, notes,
         "AX bypass for a terminal bundleID=org.gnome.Terminal"},
        {"not editable text", [](Scene& s) { s.editorField->role = AccessibilityRole::webArea; },
         kEditorPid, Pass::none, world, no, hello, notes,
         "Focused element is not editable text -> use the keyboard paste role=AXWebArea"},
        {"no role", [](Scene& s) { s.editorField->role.reset(); }, kEditorPid, Pass::none, world,
         no, hello, notes, "role=<unknown> bundleID=org.example.Editor"},
        {"write accepted and ignored at the caret falls back to the paste",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::ignore; }, kEditorPid,
         Pass::none, world, no, hello, notes, "AX selectedText write left the text unchanged"},
        {"write accepted and ignored over a selection of the same length",
         [](Scene& s) {
             // The write is reported as done but does nothing. Replacing "hello" with "world"
             // keeps the length at 6 either way, so the lengths cannot tell; the text itself must
             // be compared with the "world " that was asked for.
             s.editorField->selectedTextWrites = SimWriteResponse::ignore;
             s.editorField->selection = TextRange{0, 5};
         },
         kEditorPid, Pass::none, world, no, hello, notes,
         "AX selectedText write left the text unchanged"},
        {"write that replaced more than the selection",
         [](Scene& s) {
             // The caret stands after "hello ", so "hello world" is expected, but the field ends
             // up as "world". That is neither the old text nor the one asked for, hence notApplied
             // and not declined: the field was changed.
             s.editorField->afterWrite = [](SimElement& field) {
                 field.value = QStringLiteral("world");
             };
         },
         kEditorPid, Pass::none, world, Outcome::notApplied, world, notes,
         "AX selectedText write changed the field otherwise than asked"},
        {"element that says it cannot be edited", [](Scene& s) { s.editorField->editable = false; },
         kEditorPid, Pass::none, world, Outcome::notEditable, hello, notes,
         "Focused element cannot be edited"},
        {"empty text over no selection is a success",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::ignore; }, kEditorPid,
         Pass::none, QString(), yes, hello, notes, "AX selectedText status=success"},
        {"selected text refused, whole value written",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::refuse; }, kEditorPid,
         Pass::none, world, yes, hello + world, notes,
         "AX selectedText status=1 valueLengthBefore=6"},
        {"both writes refused",
         [](Scene& s) {
             // The write at the selection is tried first and the whole value second. Only when
             // both are refused is the text left to the keyboard paste.
             s.editorField->selectedTextWrites = SimWriteResponse::refuse;
             s.editorField->valueWrites = SimWriteResponse::refuse;
         },
         kEditorPid, Pass::none, world, no, hello, notes,
         "AX insert failed selectedTextStatus=1 -> falling back to the keyboard paste"},
        {"value write accepted and ignored",
         [](Scene& s) {
             // The second way is checked like the first: an accepted value write that leaves
             // "hello " in place counts as not done.
             s.editorField->selectedTextWrites = SimWriteResponse::refuse;
             s.editorField->valueWrites = SimWriteResponse::ignore;
         },
         kEditorPid, Pass::none, world, no, hello, notes, "AX value write left the text unchanged"},
        {"selected text applied after its request ran out of time",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::applyLate; },
         kEditorPid, Pass::none, world, yes, hello + world, notes,
         "AX selectedText write timed out and was applied"},
        {"selected text timed out and not applied so far (it may still be)",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::timeOut; },
         kEditorPid, Pass::none, world, Outcome::unconfirmed, hello, notes,
         "timed out and the field is unchanged"},
        {"selected text applied late by an application that then stops answering",
         [](Scene& s) { s.editorField->selectedTextWrites = SimWriteResponse::applyLateThenHang; },
         kEditorPid, Pass::none, world, Outcome::unconfirmed, hello + world, notes,
         "timed out and the field is unreadable"},
        {"selected text applied late while the field changed otherwise",
         [](Scene& s) {
             // The caret is at 0, so the write would give "worldhello ". The field reads "typed
             // meanwhile" instead, which does not show whether the late write went in, so the
             // result is unconfirmed.
             s.editorField->selectedTextWrites = SimWriteResponse::applyLate;
             s.editorField->selection = TextRange{0, 0};
             s.editorField->afterWrite = [](SimElement& field) {
                 field.value = QStringLiteral("typed meanwhile");
             };
         },
         kEditorPid, Pass::none, world, Outcome::unconfirmed, QStringLiteral("typed meanwhile"),
         notes, "timed out and the field is changedOtherwise"},
        {"selected text refused, value write applied after it ran out of time",
         [](Scene& s) {
             // The late value write is confirmed by reading the field again and finding "hello
             // world", so a timeout by itself is no failure.
             s.editorField->selectedTextWrites = SimWriteResponse::refuse;
             s.editorField->valueWrites = SimWriteResponse::applyLate;
         },
         kEditorPid, Pass::none, world, yes, hello + world, notes,
         "AX value write timed out and was applied"},
        {"application does not answer", [](Scene& s) { s.editorField->hangs = true; }, kEditorPid,
         Pass::none, world, no, hello, notes, "Focused element is not editable text"},
        {"not trusted", [](Scene&) { simAccessibility().setTrusted(false); }, kEditorPid,
         Pass::none, world, no, hello, notes, "AX trust=false"},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        Scene scene;
        c.arrange(scene);
        // The captured element as the inserter would hand it over, or null where the row passes
        // nothing.
        const AccessibilityElementRef passed = c.passed == Pass::editorField  ? scene.editorField
                                               : c.passed == Pass::notesField ? scene.notesField
                                                                              : nullptr;
        AccessibilityTextWriter writer = scene.writer();
        // One call per row: the choice of the element, both kinds of write and the reading back
        // all happen inside it.
        EXPECT_EQ(writer.write(c.text, c.expected, passed).outcome, c.outcome) << c.name;
        EXPECT_EQ(scene.editorField->value, c.editorValue) << c.name;
        // Checked in each row, also where the editor is the target, so text that strays into the
        // other application is found.
        EXPECT_EQ(scene.notesField->value, c.notesValue) << c.name;
        EXPECT_TRUE(logContains(QString::fromUtf8(c.logged))) << c.name;
        // Exactly one request for trust in each write, also when it is declined or the program is
        // not trusted; the capture above makes none.
        EXPECT_EQ(simAccessibility().trustRequests(), 1) << c.name << ": insertion prompts";
    }
}

// Covers the second way of writing, where the writer itself cuts the selection out of the whole
// text and sets the caret. Positions count UTF-16 units, and a selection may come from the
// application with values that do not fit its text.
TEST(AccessibilityInsertionTest, ValueReplacementCountsUtf16UnitsAndPlacesTheCaret) {
    struct Case {
        const char* name;
        TextRange selection;
        QString text;
        bool written;
        QString value;
        // The selection expected afterwards, an empty range behind the inserted text. Without a
        // value the row expects that no whole-value write is tried.
        std::optional<TextRange> caret;
    };
    // Twelve units, so positions 0 to 12 are valid and 12 is the end.
    const QString twelve = QStringLiteral("0123456789ab");
    // The face takes two UTF-16 units and the exclamation mark one, 3 in all. Inserted at 2 it
    // puts the caret at 5; counting characters would give 4 and split nothing but the position.
    const QString emoji = QStringLiteral("\U0001F600!");
    // Ranges too large are cut to the text: {10, 5} covers only "ab", and the caret goes to 10 + 2
    // = 12, while {20, 0} is moved to the end at 12 and gives 14. Negative numbers are not
    // repaired but turned down.
    const Case cases[] = {
        {"selection running past the end",
         {10, 5},
         QStringLiteral("XY"),
         true,
         QStringLiteral("0123456789XY"),
         TextRange{12, 0}},
        {"selection beyond the end appends",
         {20, 0},
         QStringLiteral("XY"),
         true,
         twelve + QStringLiteral("XY"),
         TextRange{14, 0}},
        {"caret after a surrogate pair",
         {2, 0},
         emoji,
         true,
         QStringLiteral("01") + emoji + QStringLiteral("23456789ab"),
         TextRange{5, 0}},
        {"negative location", {-1, 0}, QStringLiteral("XY"), false, twelve, std::nullopt},
        {"negative length", {3, -2}, QStringLiteral("XY"), false, twelve, std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        Scene scene;
        scene.editorField->value = twelve;
        // Set directly on the simulated field, which lets it report a range outside its own text.
        scene.editorField->selection = c.selection;
        // The field refuses the write at its selection: its whole value is written instead.
        scene.editorField->selectedTextWrites = SimWriteResponse::refuse;
        AccessibilityTextWriter writer = scene.writer();
        // Only inserted counts as written; the rows with negative numbers accept any other
        // outcome.
        EXPECT_EQ(writer.write(c.text, kEditorPid, nullptr).outcome ==
                      AccessibilityTextWriter::Outcome::inserted,
                  c.written)
            << c.name;
        EXPECT_EQ(scene.editorField->value, c.value) << c.name;
        if (c.caret) {
            EXPECT_EQ(scene.editorField->selection, c.caret) << c.name;
        } else {
            // The range must be turned down before the value is written. The unchanged text alone
            // would not show this, since a refused write leaves it unchanged too.
            EXPECT_EQ(scene.editorField->valueWriteCount, 0) << c.name;
            // No attempt was made, so none may be logged as failed.
            EXPECT_FALSE(logContains(QStringLiteral("AX value replacement failed"))) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
