#include "core/errors/insertion_follow_up.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/format_localized.h"
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/sim_insertion_target.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_key_event_poster.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_workspace.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kEditorPid = 100;

const QString kPlain = Pasteboard::plainTextType;

// The user's clipboard before each insertion: text with a second, non-text representation.
PasteboardItem userItem() {
    return PasteboardItem{{{kPlain, QByteArrayLiteral("user text")},
                           {QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG\r\n")}}};
}

PasteboardItem transientItem(const QString& text) {
    return PasteboardItem{{{kPlain, text.toUtf8()},
                           {ClipboardPasteInserter::transientType, QByteArrayLiteral("secret")}}};
}

// Records the inserter's pauses and lets a test act during one; never really waits.
struct WaitLog {
    std::vector<long> waits;
    std::function<void(long)> during;
    // While it holds for a wait of its length, that wait does not end: the simulated time passes
    // only when the test lets it.
    std::function<bool(long)> holds;
};

QCoro::Task<void> recordWait(std::shared_ptr<WaitLog> log, std::chrono::milliseconds duration,
                             CancellationToken token) {
    log->waits.push_back(static_cast<long>(duration.count()));
    if (log->during) {
        log->during(static_cast<long>(duration.count()));
    }
    co_await sleepFor(0ms, token);
    while (log->holds && log->holds(static_cast<long>(duration.count()))) {
        co_await sleepFor(1ms, token);
    }
}

using test::targetIn;

// On a fresh simulated platform: an editor application in front with its text field focused,
// and the user's clipboard filled.
struct Desk {
    Desk() {
        SimDesktop& desktop = simDesktop();
        editor = desktop.addApplication(kEditorPid, QStringLiteral("org.example.Editor"));
        field = desktop.addElement(editor, AccessibilityRole::textArea, QStringLiteral("a "));
        desktop.focus(editor, field);
        simPasteboard().setItems({userItem()});
    }

    ClipboardPasteInserter inserter() const {
        return ClipboardPasteInserter(simPasteboard(), simPrimarySelection(), simWorkspace(),
                                      simAccessibility(), simKeyEvents(), simClipboardKeyChords(),
                                      localizer, [log = waits](auto duration, auto token) {
                                          return recordWait(log, duration, std::move(token));
                                      });
    }

    // The editor's window and field, as the press made the target.
    InsertionTarget target() const { return targetIn(editor, field); }

    // Makes accessibility decline so the paste has to deliver.
    void declineAccessibility() const { field->role = AccessibilityRole::webArea; }

    const Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    std::shared_ptr<WaitLog> waits = std::make_shared<WaitLog>();
    SimApplicationRef editor;
    SimElementRef field;
};

// Whether `waits` begin with `expected`: a failure's watch may pause on after the insertion.
bool startsWith(const std::vector<long>& waits, const std::vector<long>& expected) {
    return waits.size() >= expected.size() &&
           std::equal(expected.cbegin(), expected.cend(), waits.cbegin());
}

// The pauses of a paste: the key held down, then these.
std::vector<long> withKeyPress(std::vector<long> after) {
    after.insert(after.begin(), ClipboardPasteInserter::kKeyPressWait_ms.count());
    return after;
}

// The pauses after the key press of a paste that only the application's request tells of:
// `untilAsked`, then until no request came for a while.
std::vector<long> untilSettled(std::vector<long> untilAsked = {PasteVerdict::kPoll_ms.count()}) {
    const long poll = PasteVerdict::kPoll_ms.count();
    untilAsked.insert(untilAsked.end(), PasteVerdict::kRequestsSettle_ms.count() / poll, poll);
    return untilAsked;
}

// Runs one insertion to its end and rethrows what it threw.
void run(QCoro::Task<void> task) {
    ASSERT_TRUE(test::spinUntilReady(task));
    test::resultOf(task);
}

// Runs one insertion to its end and returns the error it ended with, if it failed.
std::optional<VoiceInputError> failureOf(QCoro::Task<void> task) {
    try {
        run(std::move(task));
    } catch (const VoiceInputError& error) {
        return error;
    }
    return std::nullopt;
}

// For a test that reads what the insertion itself left behind: the watch a failure goes on with
// is stopped, as the user's answer to the alert would, before it can put anything back.
std::optional<VoiceInputError> failureWithoutWatch(QCoro::Task<void> task) {
    std::optional<VoiceInputError> failure = failureOf(std::move(task));
    if (failure && failure->followUp()) {
        failure->followUp()->stop();
    }
    return failure;
}

std::optional<QString> detailOf(const std::optional<VoiceInputError>& failure) {
    return failure ? std::optional(failure->detail()) : std::nullopt;
}

std::shared_ptr<InsertionFollowUp> followUpOf(const std::optional<VoiceInputError>& failure) {
    return failure ? failure->followUp() : nullptr;
}

bool logContains(const QString& fragment) {
    for (const QString& line : platform().logStore->recentLines(60)) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

// The target is brought to the front and its field given the focus only when they lack it,
// and an activation is waited for until the target is in front, not for a fixed time.
TEST(TextInsertionTest, TargetIsPreparedOnlyAsFarAsItNeedsBeforeAccessibilityInserts) {
    enum class Target { none, editorInFront, editorBehind, self };
    struct Case {
        const char* name;
        Target target;
        bool withElement;
        bool fieldFocused; // the editor's field still has its focus
        std::vector<long> waits;
        int activations;
        int focusRequests;
    };
    const Case cases[] = {
        {"no target, no element", Target::none, false, true, {}, 0, 0},
        {"no target, an element", Target::none, true, true, {}, 0, 0},
        {"application in front with its field focused",
         Target::editorInFront,
         true,
         true,
         {},
         0,
         0},
        {"application behind another, its field focused in it",
         Target::editorBehind,
         true,
         true,
         {10},
         1,
         0},
        {"application behind another, without an element",
         Target::editorBehind,
         false,
         true,
         {10},
         1,
         0},
        {"application in front whose field lost the focus",
         Target::editorInFront,
         true,
         false,
         {},
         0,
         1},
        {"this very process with an element that lost the focus",
         Target::self,
         true,
         false,
         {},
         0,
         1},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        if (c.target == Target::self) {
            simWorkspace().setCurrentProcessId(kEditorPid);
        }
        if (c.target == Target::editorBehind) {
            simDesktop().addApplication(200, QStringLiteral("org.example.Other"));
            simDesktop().setFrontmost(200);
        }
        if (!c.fieldFocused) {
            desk.editor->focusedElement = nullptr;
        }
        ClipboardPasteInserter inserter = desk.inserter();
        const qint64 changeCount = simPasteboard().changeCount();
        InsertionTarget target = targetIn(desk.editor, c.withElement ? desk.field : nullptr);
        if (c.target == Target::none) {
            // The window that has the focus when the insertion begins.
            target.application.reset();
            target.window.reset();
        }
        ASSERT_NO_THROW(run(inserter.insert(QStringLiteral("dictated"), target))) << c.name;
        EXPECT_EQ(desk.waits->waits, c.waits) << c.name;
        EXPECT_EQ(desk.editor->activationCount, c.activations) << c.name;
        EXPECT_EQ(desk.editor->unhideCount, c.activations) << c.name;
        EXPECT_EQ(desk.field->focusRequestCount, c.focusRequests) << c.name;
        EXPECT_EQ(desk.field->value, QStringLiteral("a dictated")) << c.name;
        EXPECT_EQ(simPasteboard().changeCount(), changeCount) << c.name;
        EXPECT_TRUE(simKeyEvents().events().empty()) << c.name;
        EXPECT_TRUE(logContains(QStringLiteral("Paste completed path=accessibility "
                                               "textCharacters=8")))
            << c.name;
    }

    // A window manager that takes a while: the target is looked for until it is in front, and
    // a focus that does not show at once is given its moment.
    test::ScopedPlatform platform;
    const Desk desk;
    simDesktop().addApplication(200, QStringLiteral("org.example.Other"));
    simDesktop().setFrontmost(200);
    desk.editor->focusedElement = nullptr;
    desk.field->focusWrites = SimWriteResponse::ignore;
    int polls = 0;
    desk.waits->during = [&](long ms) {
        if (ms == ClipboardPasteInserter::kActivationPoll_ms.count()) {
            simDesktop().setFrontmost(++polls < 4 ? 200 : kEditorPid);
        }
    };
    ClipboardPasteInserter inserter = desk.inserter();
    ASSERT_NO_THROW(run(inserter.insert(QStringLiteral("dictated"), desk.target())));
    EXPECT_EQ(desk.waits->waits, (std::vector<long>{10, 10, 10, 10, 50}));
    EXPECT_TRUE(logContains(QStringLiteral("inFront=true")));

    // One that never brings it forward is waited for up to the limit, and the text goes in
    // all the same.
    test::ScopedPlatform again;
    const Desk stuck;
    simDesktop().addApplication(200, QStringLiteral("org.example.Other"));
    simDesktop().setFrontmost(200);
    stuck.waits->during = [](long) { simDesktop().setFrontmost(200); };
    ClipboardPasteInserter stuckInserter = stuck.inserter();
    ASSERT_NO_THROW(run(stuckInserter.insert(QStringLiteral("dictated"), stuck.target())));
    EXPECT_EQ(stuck.waits->waits.size(),
              static_cast<size_t>(ClipboardPasteInserter::kActivationLimit_ms /
                                  ClipboardPasteInserter::kActivationPoll_ms));
    EXPECT_TRUE(logContains(QStringLiteral("inFront=false")));
}

// A field that selects all of its text when it is given the focus (a GTK entry) keeps the
// user's text: the text goes where the caret and selection were at the capture.
TEST(TextInsertionTest, GivingTheFocusBackLeavesTheCaretAndSelectionOfTheCapture) {
    const QString before = QStringLiteral("please keep this");
    struct Case {
        const char* name;
        TextRange atCapture;
        bool focusMovedAway;    // the field lost the focus after the capture
        bool selectionCaptured; // else read before the focus is given back
        QString expected;
    };
    const Case cases[] = {
        {"caret at the end, field still focused",
         {16, 0},
         false,
         true,
         QStringLiteral("please keep thisdictated")},
        {"caret at the end, focus given back",
         {16, 0},
         true,
         true,
         QStringLiteral("please keep thisdictated")},
        {"caret in the middle, focus given back",
         {7, 0},
         true,
         true,
         QStringLiteral("please dictatedkeep this")},
        {"a word selected, focus given back",
         {7, 4},
         true,
         true,
         QStringLiteral("please dictated this")},
        {"no selection captured, focus given back",
         {7, 4},
         true,
         false,
         QStringLiteral("please dictated this")},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->value = before;
        desk.field->selection = c.atCapture;
        desk.field->selectsAllOnFocus = true;
        const std::optional<TextRange> captured = simAccessibility().selectedTextRange(*desk.field);
        EXPECT_EQ(captured, c.atCapture) << c.name;
        if (c.focusMovedAway) {
            desk.editor->focusedElement = nullptr;
        }
        ClipboardPasteInserter inserter = desk.inserter();
        ASSERT_NO_THROW(run(inserter.insert(
            QStringLiteral("dictated"),
            targetIn(desk.editor, desk.field, c.selectionCaptured ? captured : std::nullopt))))
            << c.name;
        EXPECT_EQ(desk.field->value, c.expected) << c.name;
        EXPECT_EQ(desk.field->focusRequestCount, c.focusMovedAway ? 1 : 0) << c.name;
        EXPECT_TRUE(logContains(QStringLiteral("Paste completed path=accessibility"))) << c.name;
    }
}

// A slow application's write runs out of time and may still be applied: the text must arrive
// once, by the write or by the paste, and never by both. The field is read back for a while;
// when it never shows the text, the text is left on the clipboard and the insertion fails, so
// it is never lost and never reported as inserted.
TEST(TextInsertionTest, WriteThatRanOutOfTimeIsReadBackUntilItShowsOrTheTextStaysOnTheClipboard) {
    struct Case {
        const char* name;
        SimWriteResponse response;
        // Applies the write in the field after this many read-back pauses; 0: never.
        int appliedAfterPauses;
        bool confirmed;
        int inField; // times the text is in the field afterwards
        const char* logged;
    };
    const Case cases[] = {
        {"applied before the first read-back", SimWriteResponse::applyLate, 0, true, 1,
         "write timed out and was applied"},
        {"applied while the field is read back", SimWriteResponse::timeOut, 3, true, 1,
         "AX write applied"},
        {"never applied", SimWriteResponse::timeOut, 0, false, 0,
         "Paste failed path=accessibility outcome=unknown"},
        {"applied, then no answer to the read-back", SimWriteResponse::applyLateThenHang, 0, false,
         1, "Paste failed path=accessibility outcome=unknown"},
    };
    const QString dictated = QStringLiteral("dictated");
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->selectedTextWrites = c.response;
        int pauses = 0;
        desk.waits->during = [&](long ms) {
            if (ms == ClipboardPasteInserter::kSettlePoll_ms.count() &&
                ++pauses == c.appliedAfterPauses) {
                desk.field->insertAtSelection(dictated);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(dictated, desk.target()));
        if (failure) {
            EXPECT_EQ(failure->errorCase(), VoiceInputError::Case::pasteFailed) << c.name;
        }
        EXPECT_EQ(detailOf(failure),
                  c.confirmed
                      ? std::nullopt
                      : std::optional(test::text(QStringLiteral("output.paste.unconfirmed"))))
            << c.name;
        desk.field->hangs = false;
        EXPECT_EQ(desk.field->value.value_or(QString()).count(dictated), c.inField) << c.name;
        EXPECT_EQ(desk.field->selectedTextWriteCount, 1) << c.name;
        EXPECT_EQ(desk.field->valueWriteCount, 0) << c.name;
        EXPECT_TRUE(simKeyEvents().events().empty()) << c.name;
        // The user's clipboard when the text is in; else the text, for the user to paste.
        const PasteboardItem clipboardAfter = c.confirmed ? userItem() : transientItem(dictated);
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{clipboardAfter}) << c.name;
        EXPECT_TRUE(logContains(QString::fromUtf8(c.logged))) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste completed")), c.confirmed) << c.name;
    }

    // A newer dictation that cancels this one while the field is read back finds the text on
    // the clipboard all the same.
    test::ScopedPlatform platform;
    const Desk desk;
    desk.field->selectedTextWrites = SimWriteResponse::timeOut;
    const CancellationToken token;
    desk.waits->during = [&](long) { token.cancel(); };
    ClipboardPasteInserter inserter = desk.inserter();
    EXPECT_THROW(run(inserter.insert(dictated, InsertionTarget{.element = desk.field}, token)),
                 CancellationError);
    EXPECT_EQ(simPasteboard().string(), dictated);
}

TEST(TextInsertionTest, PasteDeliversTheTextAndGivesTheClipboardBack) {
    const KeyChord controlV{'v', true, false};
    const KeyChord controlShiftV{'v', true, true};
    struct Case {
        const char* name;
        std::function<void(const Desk&)> arrange;
        KeyChord chord;
        std::vector<PasteboardItem> clipboardAfter; // empty: the user's item
        bool restored;
        // After the key press: the first look at the request for the text finds the paste
        // taken, and no other request follows.
        std::vector<long> waits = withKeyPress(untilSettled());
    };
    const Case cases[] = {
        {"editable element that takes no accessibility write",
         [](const Desk&) {},
         controlV,
         {},
         true},
        {"accepted write that the application ignored",
         [](const Desk& d) {
             d.field->role = AccessibilityRole::textArea;
             d.field->selectedTextWrites = SimWriteResponse::ignore;
         },
         controlV,
         {},
         true,
         // The field is read once the application's request has stopped for a moment, and
         // shows the text.
         withKeyPress(std::vector<long>(
             std::size_t(PasteVerdict::kRequestsQuiet_ms / PasteVerdict::kPoll_ms) + 1,
             PasteVerdict::kPoll_ms.count()))},
        {"terminal emulator",
         [](const Desk& d) {
             d.editor->identity.bundleIdentifier = QStringLiteral("kitty");
             simClipboardKeyChords().addTerminal(QStringLiteral("kitty"));
             d.editor->paste.chord = KeyChord{'v', true, true};
         },
         controlShiftV,
         {},
         true},
        {"posting allowed once asked",
         [](const Desk&) {
             simKeyEvents().setPostingAllowed(false);
             simKeyEvents().setGrantsOnRequest(true);
         },
         controlV,
         {},
         true},
        {"empty clipboard keeps the pasted text for the user, marked for managers to skip",
         [](const Desk&) { simPasteboard().setItems({}); },
         controlV,
         {transientItem(QStringLiteral("dictated"))},
         false},
        {"clipboard without readable data keeps the pasted text for the user, marked",
         [](const Desk&) {
             simPasteboard().setUnreadableTypes({kPlain, QStringLiteral("image/png")});
         },
         controlV,
         {transientItem(QStringLiteral("dictated"))},
         false},
        {"unreadable types are dropped, the others come back in order",
         [](const Desk&) { simPasteboard().setUnreadableTypes({QStringLiteral("image/png")}); },
         controlV,
         {PasteboardItem{{{kPlain, QByteArrayLiteral("user text")}}}},
         true},
        {"something copied during the wait is kept",
         [](const Desk& d) {
             d.waits->during = [](long ms) {
                 if (ms == PasteVerdict::kPoll_ms.count()) {
                     simPasteboard().setText(QStringLiteral("copied meanwhile"));
                 }
             };
         },
         controlV,
         {PasteboardItem{{{kPlain, QByteArrayLiteral("copied meanwhile")}}}},
         false,
         // Whether the application asked cannot be told once the clipboard is another's: the
         // request is waited for until its limit.
         withKeyPress(std::vector<long>(25, 20))},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        c.arrange(desk);
        std::vector<PasteboardItem> atKeyDown;
        simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
            if (event.down) {
                atKeyDown = simPasteboard().items();
            }
        });
        ClipboardPasteInserter inserter = desk.inserter();
        ASSERT_NO_THROW(run(inserter.insert(QStringLiteral("dictated"), desk.target()))) << c.name;
        EXPECT_EQ(desk.field->value, QStringLiteral("a dictated")) << c.name;
        // The target is in front with its field focused: nothing to wait for but the keys, and
        // then the field that shows the text, or the application's request for it.
        EXPECT_EQ(desk.waits->waits, c.waits) << c.name;
        EXPECT_EQ(simKeyEvents().events(),
                  (std::vector<PostedKeyEvent>{{c.chord, true}, {c.chord, false}}))
            << c.name;
        EXPECT_EQ(atKeyDown, std::vector<PasteboardItem>{transientItem(QStringLiteral("dictated"))})
            << c.name;
        const std::vector<PasteboardItem> expected =
            c.clipboardAfter.empty() ? std::vector<PasteboardItem>{userItem()} : c.clipboardAfter;
        EXPECT_EQ(simPasteboard().items(), expected) << c.name;
        EXPECT_TRUE(logContains(QStringLiteral("Paste completed path=keyboard")) &&
                    logContains(c.restored ? QStringLiteral("restoredOriginal=true")
                                           : QStringLiteral("restoredOriginal=false")))
            << c.name;
    }
}

// Text counts as inserted only when the field shows it where its selection was, with the rest
// as it was. A field that takes neither the write nor the paste, or whose write changed it
// otherwise, fails the insertion with the text left on the clipboard; nothing is pasted on top
// of a write that changed the field.
TEST(TextInsertionTest, TextCountsAsInsertedOnlyWhenTheFieldShowsIt) {
    struct Case {
        const char* name;
        QString before;
        TextRange selection;
        QString text;
        std::function<void(SimElement&)> arrange;
        std::optional<const char*> error; // the message's key; none: inserted
        bool pasted;                      // the paste chord went out
        QString after;
    };
    const auto dropsEverything = [](SimElement& field) {
        field.selectedTextWrites = SimWriteResponse::ignore;
        field.valueWrites = SimWriteResponse::ignore;
        field.appliesPaste = false;
    };
    const QString dictated = QStringLiteral("dictated");
    const Case cases[] = {
        {"field that drops every edit, nothing selected",
         QStringLiteral("a "),
         {2, 0},
         dictated,
         dropsEverything,
         "output.paste.notApplied",
         true,
         QStringLiteral("a ")},
        {"field that drops every edit, a word selected",
         QStringLiteral("a keep"),
         {2, 4},
         dictated,
         dropsEverything,
         "output.paste.notApplied",
         true,
         QStringLiteral("a keep")},
        {"empty field that drops every edit",
         QString(),
         {0, 0},
         dictated,
         dropsEverything,
         "output.paste.notApplied",
         true,
         QString()},
        {"field that asks for no pasted text",
         QStringLiteral("a "),
         {2, 0},
         dictated,
         [](SimElement& field) {
             field.selectedTextWrites = SimWriteResponse::ignore;
             field.acceptsPaste = false;
         },
         "output.paste.notReceived",
         true,
         QStringLiteral("a ")},
        {"write that replaced the whole text",
         QStringLiteral("please keep this"),
         {16, 0},
         dictated,
         [](SimElement& field) {
             field.afterWrite = [](SimElement& f) { f.value = QStringLiteral("dictated"); };
         },
         "output.paste.notApplied",
         false,
         QStringLiteral("dictated")},
        {"field that completes what was typed",
         QStringLiteral("go to "),
         {6, 0},
         QStringLiteral("exam"),
         [](SimElement& field) {
             field.afterWrite = [](SimElement& f) {
                 f.value = QStringLiteral("go to example.org");
             };
         },
         std::nullopt,
         false,
         QStringLiteral("go to example.org")},
        {"single-line field that turns a line break into a space",
         QString(),
         {0, 0},
         QStringLiteral("one\ntwo"),
         [](SimElement& field) {
             field.afterWrite = [](SimElement& f) { f.value = f.value->replace(u'\n', u' '); };
         },
         std::nullopt,
         false,
         QStringLiteral("one two")},
        {"write dropped, paste taken",
         QStringLiteral("a keep"),
         {2, 4},
         dictated,
         [](SimElement& field) { field.selectedTextWrites = SimWriteResponse::ignore; },
         std::nullopt,
         true,
         QStringLiteral("a dictated")},
        // Read between the steps in which the application tells its field's change (firefox
        // takes the old text out before it puts the new in, and is slow to under load): the
        // field once it stands still decides.
        {"write taken, read empty in passing",
         QStringLiteral("a "),
         {2, 0},
         dictated,
         [](SimElement& field) {
             field.afterWrite = [](SimElement& f) { f.readingsInPassing = {QString()}; };
         },
         std::nullopt,
         false,
         QStringLiteral("a dictated")},
        {"write dropped, read empty in passing, paste taken",
         QStringLiteral("a "),
         {2, 0},
         dictated,
         [](SimElement& field) {
             field.selectedTextWrites = SimWriteResponse::ignore;
             field.afterWrite = [](SimElement& f) { f.readingsInPassing = {QString()}; };
         },
         std::nullopt,
         true,
         QStringLiteral("a dictated")},
        {"paste taken, unread past the limit, then read half-way",
         QStringLiteral("a "),
         {2, 0},
         dictated,
         [](SimElement& field) {
             field.selectedTextWrites = SimWriteResponse::ignore;
             field.afterPaste = [](SimElement& f) {
                 const auto polls = PasteVerdict::kLimit_ms / PasteVerdict::kPoll_ms;
                 f.readingsInPassing.assign(std::size_t(polls) + 20, std::nullopt);
                 f.readingsInPassing.push_back(QStringLiteral("a dict"));
             };
         },
         std::nullopt,
         true,
         QStringLiteral("a dictated")},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->value = c.before;
        desk.field->selection = c.selection;
        c.arrange(*desk.field);
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(c.text, desk.target()));
        if (failure) {
            // Asked for the text and showed none of it: refused. Never asked: not known.
            EXPECT_EQ(failure->pasteFailure(),
                      QByteArray(c.error.value_or("")) == "output.paste.notReceived"
                          ? VoiceInputError::PasteFailure::notConfirmed
                          : VoiceInputError::PasteFailure::refused)
                << c.name;
        }
        EXPECT_EQ(detailOf(failure),
                  c.error ? std::optional(test::text(QString::fromUtf8(*c.error))) : std::nullopt)
            << c.name;
        EXPECT_EQ(desk.field->value, c.after) << c.name;
        EXPECT_EQ(!simKeyEvents().events().empty(), c.pasted) << c.name;
        // Inserted: the user's clipboard as it was. Else the text, for an application that asks
        // late and for the user.
        const std::vector<PasteboardItem> clipboardAfter{c.error ? transientItem(c.text)
                                                                 : userItem()};
        EXPECT_EQ(simPasteboard().items(), clipboardAfter) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste completed")), !c.error) << c.name;
    }
}

// Where the field cannot be read back (no accessibility: Tk, programs with it off) the window
// that got the chord is pictured before it and looked at once the application asked for the
// text, against a picture of it with the focus it has then. Anything more than a caret's blink
// counts the paste, as soon as it shows, even one character; "not inserted" needs the window
// seen still against its picture from before the chord once the application was done with the
// text, and still until the limit. A window that animates elsewhere cannot prove a refusal: the
// paste counts. A window lost from sight (minimised, on another workspace), moved off the
// screen, resized, or whose focus changed before it was seen still proves nothing either way:
// the text waits on the clipboard and the user is told that it could not be seen. What a window
// draws while a grab has the keyboard (a hotkey pressed again) is not looked at: once the grab
// is over it is compared with its first picture again. Where no picture can be taken at all,
// the request alone decides.
TEST(TextInsertionTest, PasteIntoAFieldThatCannotBeReadCountsUnlessTheWindowStaysStill) {
    const long poll = PasteVerdict::kPoll_ms.count();
    const std::vector<long> untilTheLimit(PasteVerdict::kWindowLimit_ms.count() / poll, poll);
    const std::vector<long> untilTheAskLimit(PasteVerdict::kAskLimit_ms.count() / poll, poll);
    // Paints a rectangle of the front window at every poll, on and off, as a caret blinks or a
    // clock ticks.
    const auto toggling = [poll](int x, int width, int height) {
        return [=, on = std::make_shared<bool>(false)](const Desk& desk, long ms) {
            if (ms == poll && desk.editor->window) {
                *on = !*on;
                SimDesktop::paint(*desk.editor->window, x, 10, width, height, *on ? '\x7f' : 0);
            }
        };
    };
    struct Case {
        const char* name;
        QString text = QStringLiteral("dictated");
        bool window = true;  // a picture of it can be taken
        bool asks = true;    // the application asks for the text
        bool applies = true; // and puts it in
        std::function<void(const Desk&, long)> meanwhile = {};
        std::optional<const char*> error = {}; // the message's key; none: inserted
        std::vector<long> waits = {};          // after the key press
        int looks = 1;
        std::function<void(const Desk&)> before = {}; // drawn before the watch begins
        // Whether the application has handled what it was sent, as it answers; none: it cannot
        // be asked.
        std::optional<bool> handled = std::nullopt;
    };
    // A block cursor one cell of 6x13 at x=40, as a terminal-like window draws it.
    const auto blockCursor = [](const Desk& desk) {
        SimDesktop::paint(*desk.editor->window, 40, 10, 6, 13, '\x7f');
    };
    // At the first poll: an "I" where the block cursor was, and the cursor one cell on.
    const auto glyphAtTheBlockCursor = [poll](const Desk& desk, long ms) {
        if (ms == poll && desk.editor->window) {
            SimDesktop::paint(*desk.editor->window, 40, 10, 6, 13, 0);
            SimDesktop::paint(*desk.editor->window, 42, 10, 1, 13, '\x7f');
            SimDesktop::paint(*desk.editor->window, 46, 10, 6, 13, '\x7f');
        }
    };
    // At the third poll another window takes the focus, and the window redraws itself as one
    // that lost it (its field's focus outline); each case counts its own polls.
    const auto focusTakenAtTheThirdPoll = [poll] {
        return [poll, polls = std::make_shared<int>(0)](const Desk& desk, long ms) {
            if (ms == poll && ++*polls == 3 && desk.editor->window) {
                simDesktop().setFrontmost(kEditorPid + 1);
                SimDesktop::paint(*desk.editor->window, 0, 5, 300, 24, '\x7f');
            }
        };
    };
    // At the third poll, `act`; each case counts its own polls.
    const auto atTheThirdPoll = [poll](std::function<void(const Desk&)> act) {
        return [poll, act, polls = std::make_shared<int>(0)](const Desk& desk, long ms) {
            if (ms == poll && ++*polls == 3 && desk.editor->window) {
                act(desk);
            }
        };
    };
    // From the third poll to the ninth a grab has the keyboard, and the window draws itself
    // without the focus (its field's focus outline gone); `withTheText`: the text is drawn
    // meanwhile, late.
    const auto grabbedFromTheThirdToTheNinthPoll = [poll](bool withTheText) {
        return [poll, withTheText, polls = std::make_shared<int>(0)](const Desk& desk, long ms) {
            if (ms != poll || !desk.editor->window) {
                return;
            }
            ++*polls;
            if (*polls == 3) {
                simDesktop().setKeyboardGrabbed(true);
                SimDesktop::paint(*desk.editor->window, 0, 5, 300, 24, '\x7f');
            } else if (*polls == 6 && withTheText) {
                SimDesktop::drawText(*desk.editor->window, 60, 34, 4);
            } else if (*polls == 9) {
                simDesktop().setKeyboardGrabbed(false);
                SimDesktop::paint(*desk.editor->window, 0, 5, 300, 24, 0);
            }
        };
    };
    const Case cases[] = {
        {.name = "window that shows the text", .waits = {poll}},
        {.name = "one character, drawn where the caret was",
         .text = QStringLiteral("I"),
         .waits = {poll}},
        {.name = "application that asks for the text and draws nothing",
         .applies = false,
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size())},
        {.name = "only a thin caret blinks meanwhile",
         .applies = false,
         .meanwhile = toggling(40, 2, 17),
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size())},
        {.name = "only a terminal's block cursor blinks meanwhile",
         .applies = false,
         .meanwhile = toggling(40, 6, 13),
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size())},
        {.name = "a glyph typed at a block cursor, which moved on",
         .applies = false,
         .meanwhile = glyphAtTheBlockCursor,
         .waits = {poll},
         .before = blockCursor},
        {.name = "a window that loses the focus while it is watched (a second press, a switch "
                 "to another window): what it draws then proves nothing; pictured afresh, it "
                 "stays still",
         .applies = false,
         .meanwhile = focusTakenAtTheThirdPoll(),
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size())},
        {.name = "the same, the application done with the text when the window was seen still",
         .applies = false,
         .meanwhile = focusTakenAtTheThirdPoll(),
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size()),
         .handled = true},
        {.name = "a window that loses the focus while its application is still busy with the "
                 "text it asked for: nothing proves a refusal, nor the paste",
         .applies = false,
         .meanwhile = focusTakenAtTheThirdPoll(),
         .error = "output.paste.unseen",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size()),
         .handled = false},
        {.name = "a window that shows the text as it loses the focus (a switch just as the paste "
                 "went in): pictured afresh it stays still, which proves nothing",
         .meanwhile =
             [poll, polls = std::make_shared<int>(0)](const Desk& desk, long ms) {
                 if (ms == poll && ++*polls == 1 && desk.editor->window) {
                     simDesktop().setFrontmost(kEditorPid + 1);
                     SimDesktop::paint(*desk.editor->window, 0, 5, 300, 24, '\x7f');
                 }
             },
         .error = "output.paste.unseen",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size()),
         .handled = true},
        {.name = "an application still busy with the text at the limit, its window still: "
                 "nothing proves a refusal",
         .applies = false,
         .error = "output.paste.unseen",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size()),
         .handled = false},
        {.name = "a grab of the keyboard while it is watched (the hotkey pressed again): the "
                 "window drawn without its focus meanwhile proves nothing, and once the grab is "
                 "over it is as it was",
         .applies = false,
         .meanwhile = grabbedFromTheThirdToTheNinthPoll(false),
         .error = "output.paste.notApplied",
         .waits = untilTheLimit,
         .looks = int(untilTheLimit.size()),
         .handled = true},
        {.name = "the text drawn while a grab has the keyboard counts",
         .applies = false,
         .meanwhile = grabbedFromTheThirdToTheNinthPoll(true),
         .waits = std::vector<long>(6, poll),
         .looks = 6,
         .handled = true},
        {.name = "minimised once seen still: whether the text went in cannot be seen",
         .applies = false,
         .meanwhile = atTheThirdPoll([](const Desk& desk) { desk.editor->window.reset(); }),
         .error = "output.paste.unseen",
         .waits = std::vector<long>(3, poll),
         .looks = 3,
         .handled = true},
        {.name = "resized once seen still",
         .applies = false,
         .meanwhile = atTheThirdPoll(
             [](const Desk& desk) { simDesktop().showWindow(desk.editor, 400, 60); }),
         .error = "output.paste.unseen",
         .waits = std::vector<long>(3, poll),
         .looks = 3,
         .handled = true},
        {.name = "moved partly off the screen once seen still",
         .applies = false,
         .meanwhile = atTheThirdPoll([](const Desk& desk) {
             WindowPicture& window = *desk.editor->window;
             window.left = 20;
             window.width -= 20;
             window.bytesPerLine = window.width * window.bytesPerPixel;
             window.pixels.resize(qsizetype(window.bytesPerLine) * window.height);
         }),
         .error = "output.paste.unseen",
         .waits = std::vector<long>(3, poll),
         .looks = 3,
         .handled = true},
        {.name = "a window that shows the text after it lost the focus",
         .applies = false,
         .meanwhile =
             [poll, lost = focusTakenAtTheThirdPoll(),
              polls = std::make_shared<int>(0)](const Desk& desk, long ms) {
                 lost(desk, ms);
                 if (ms == poll && ++*polls == 10 && desk.editor->window) {
                     SimDesktop::paint(*desk.editor->window, 60, 10, 30, 13, '\x20');
                 }
             },
         .waits = std::vector<long>(10, poll),
         .looks = 10,
         .handled = true},
        {.name = "a clock ticks while the field refuses: a refusal cannot be told",
         .applies = false,
         .meanwhile = toggling(200, 30, 10),
         .waits = {poll}},
        {.name = "application that never asks for the text",
         .asks = false,
         .applies = false,
         .error = "output.paste.notReceived",
         .waits = untilTheAskLimit,
         .looks = 0},
        {.name = "no picture of the window, the request decides",
         .window = false,
         .applies = false,
         .waits = untilSettled(),
         .looks = 0},
        {.name = "window gone after the chord: whether the text went in cannot be seen",
         .applies = false,
         .meanwhile = [](const Desk& desk, long) { desk.editor->window.reset(); },
         .error = "output.paste.unseen",
         .waits = {poll},
         .looks = 1},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        desk.field->acceptsPaste = c.asks;
        desk.field->appliesPaste = c.applies;
        desk.editor->handledEvents = c.handled;
        if (c.window) {
            simDesktop().showWindow(desk.editor);
            if (c.before) {
                c.before(desk);
            }
        }
        desk.waits->during = [&desk, &c](long ms) {
            if (c.meanwhile) {
                c.meanwhile(desk, ms);
            }
        };
        // A window that could not be seen is looked at on after the failure: that watch stands
        // still here, so that the looks counted are the verdict's.
        desk.waits->holds = [](long ms) { return ms == PasteVerdict::kLatePoll_ms.count(); };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(c.text, desk.target()));
        if (failure) {
            const QByteArray key(c.error.value_or(""));
            EXPECT_EQ(failure->pasteFailure(),
                      key == "output.paste.notApplied" ? VoiceInputError::PasteFailure::refused
                      : key == "output.paste.unseen"   ? VoiceInputError::PasteFailure::unseen
                                                     : VoiceInputError::PasteFailure::notConfirmed)
                << c.name;
        }
        EXPECT_EQ(detailOf(failure),
                  c.error ? std::optional(test::text(QString::fromUtf8(*c.error))) : std::nullopt)
            << c.name;
        EXPECT_EQ(desk.field->value,
                  c.applies ? QStringLiteral("a ") + c.text : QStringLiteral("a "))
            << c.name;
        // A failure's watch goes on pausing after the insertion.
        EXPECT_TRUE(startsWith(desk.waits->waits, withKeyPress(c.waits))) << c.name;
        // Only as many pictures as it takes: none before the application asked.
        EXPECT_EQ(simWorkspace().lookCount(), c.looks) << c.name;
        // Refused: the text is on the clipboard for the user to paste. Never asked for: the
        // text as the paste left it, for a late request. Else the user's clipboard is back.
        const bool refused = c.error && QByteArray(*c.error) == "output.paste.notApplied";
        const std::vector<PasteboardItem> clipboardAfter{refused   ? transientItem(c.text)
                                                         : c.error ? transientItem(c.text)
                                                                   : userItem()};
        EXPECT_EQ(simPasteboard().items(), clipboardAfter) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste completed")), !c.error) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("the window did not change")), refused) << c.name;
    }
}

// A window that could not be seen when the paste was judged (minimised, on another workspace)
// is looked at on while the failure is reported: once it can be compared with its picture from
// before the chord again, the text in it gives the user's clipboard back and withdraws the
// alert; a window back without the text, or never back, leaves the text on the clipboard.
TEST(TextInsertionTest, AWindowThatCouldNotBeSeenIsJudgedOnceItCanBeAgain) {
    const long poll = PasteVerdict::kPoll_ms.count();
    enum class Back { withTheText, withoutIt, never };
    struct Case {
        const char* name;
        Back back;
    };
    const Case cases[] = {
        {"minimised, then restored showing the text", Back::withTheText},
        {"minimised, then restored without it", Back::withoutIt},
        {"never seen again", Back::never},
    };
    const QString dictated = QStringLiteral("dictated");
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        desk.field->appliesPaste = false;
        desk.editor->handledEvents = true;
        simDesktop().showWindow(desk.editor);
        // Minimised as the application asks for the text.
        std::optional<WindowPicture> minimised;
        bool release = false;
        desk.waits->during = [&](long ms) {
            if (ms == poll && !minimised && desk.editor->window) {
                minimised = desk.editor->window;
                desk.editor->window.reset();
            }
        };
        desk.waits->holds = [&](long ms) {
            return ms == PasteVerdict::kLatePoll_ms.count() && !release;
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(dictated, desk.target()));
        ASSERT_TRUE(failure) << c.name << ": told as done";
        EXPECT_EQ(failure->pasteFailure(), VoiceInputError::PasteFailure::unseen) << c.name;
        EXPECT_EQ(failure->detail(), test::text(QStringLiteral("output.paste.unseen"))) << c.name;
        const std::shared_ptr<InsertionFollowUp> followUp = failure->followUp();
        ASSERT_TRUE(followUp) << c.name;
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{transientItem(dictated)})
            << c.name;
        if (c.back != Back::never) {
            ASSERT_TRUE(minimised) << c.name;
            if (c.back == Back::withTheText) {
                SimDesktop::drawText(*minimised, 20, 10, 8);
            }
            desk.editor->window = minimised;
        }
        release = true;
        ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
        const bool seen = c.back == Back::withTheText;
        EXPECT_EQ(followUp->seen(), seen) << c.name;
        EXPECT_EQ(simPasteboard().items(),
                  std::vector<PasteboardItem>{seen ? userItem() : transientItem(dictated)})
            << c.name;
    }
}

// The key that ended the dictation (its hotkey tapped or still held, Escape, Return) may still be
// down when the text is ready: while it is, its grab has the keyboard, takes the paste chord and
// tells the window that it lost the focus. The chord goes out once the key is up, into a window
// or a field alike, and the paste is judged as any other; a key held past the limit does not
// hold the paste for good.
TEST(TextInsertionTest, PasteWaitsUntilTheKeyThatEndedTheDictationIsUp) {
    const long keyPoll = ClipboardPasteInserter::kHotkeyUpPoll_ms.count();
    const int limitPolls = int(ClipboardPasteInserter::kHotkeyUpLimit_ms.count() / keyPoll);
    struct Case {
        const char* name;
        bool window;      // judged by its window (a Tk program); else by its field
        int upAfterPolls; // never, within the limit, when past it
        std::optional<const char*> error;
    };
    const Case cases[] = {
        {"the hotkey tapped to end it, up 80 ms later, into a window", true, 8, std::nullopt},
        {"Escape held 0.2 s, into a field", false, 20, std::nullopt},
        {"Return held 0.12 s, into a window", true, 12, std::nullopt},
        {"held past the limit: the chord goes to the grab, and the text waits for a request", true,
         limitPolls + 10, "output.paste.notReceived"},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        if (c.window) {
            desk.declineAccessibility();
            simDesktop().showWindow(desk.editor);
        } else {
            desk.field->selectedTextWrites = SimWriteResponse::ignore;
        }
        simKeyEvents().setHotkeyHeld(true);
        int keyPolls = 0;
        desk.waits->during = [&](long ms) {
            if (ms == keyPoll && ++keyPolls == c.upAfterPolls) {
                simKeyEvents().setHotkeyHeld(false);
            }
        };
        std::optional<bool> heldAtTheChord;
        simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
            if (event.down) {
                heldAtTheChord = simKeyEvents().isHotkeyHeld();
            }
        });
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<QString> error =
            detailOf(failureOf(inserter.insert(QStringLiteral("dictated"), desk.target())));
        EXPECT_EQ(error,
                  c.error ? std::optional(test::text(QString::fromUtf8(*c.error))) : std::nullopt)
            << c.name;
        EXPECT_EQ(heldAtTheChord, c.error.has_value()) << c.name;
        EXPECT_EQ(keyPolls, std::min(c.upAfterPolls, limitPolls)) << c.name;
        EXPECT_EQ(desk.field->value, c.error ? QStringLiteral("a ") : QStringLiteral("a dictated"))
            << c.name;
        EXPECT_EQ(simPasteboard().items(),
                  std::vector<PasteboardItem>{c.error ? transientItem(QStringLiteral("dictated"))
                                                      : userItem()})
            << c.name;
        simKeyEvents().setHotkeyHeld(false);
    }
}

// A terminal that asked for the text has handed it to the program inside, whatever its screen
// shows (echo off, a view scrolled back): no picture is taken, and the paste counts once the
// text was asked for. A terminal that asks again (xfce4-terminal reads the text to check it,
// then its terminal pastes it) still gets the text, not the user's clipboard given back early.
TEST(TextInsertionTest, TerminalThatAskedForTheTextGotItWhateverItShows) {
    const long poll = PasteVerdict::kPoll_ms.count();
    struct Case {
        const char* name;
        bool byRole;
        int asksAgainAtPause; // 0: asks once
    };
    const Case cases[] = {
        {"terminal by its window's class", false, 0},
        {"terminal by its element's role", true, 0},
        {"terminal that asks twice", false, 4},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        if (c.byRole) {
            desk.field->role = AccessibilityRole::terminal;
        } else {
            desk.declineAccessibility();
            simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier);
            desk.editor->paste =
                simClipboardKeyChords().paste(desk.editor->identity.bundleIdentifier);
        }
        simDesktop().showWindow(desk.editor);
        desk.field->appliesPaste = false; // nothing shows on the screen
        int pauses = 0;
        std::optional<QString> askedAgain;
        desk.waits->during = [&](long ms) {
            if (ms == poll && ++pauses == c.asksAgainAtPause) {
                askedAgain = simPasteboard().pastedString(desk.editor->identity.processId);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        ASSERT_NO_THROW(run(inserter.insert(QStringLiteral("dictated"), desk.target()))) << c.name;
        const int untilAsked = c.asksAgainAtPause == 0 ? 1 : c.asksAgainAtPause;
        EXPECT_EQ(desk.waits->waits,
                  withKeyPress(untilSettled(std::vector<long>(untilAsked, poll))))
            << c.name;
        if (c.asksAgainAtPause != 0) {
            EXPECT_EQ(askedAgain, QStringLiteral("dictated")) << c.name;
        }
        EXPECT_EQ(simWorkspace().lookCount(), 0) << c.name;
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        EXPECT_TRUE(logContains(QStringLiteral("Paste completed path=keyboard"))) << c.name;
    }
}

// A password entry reads as bullets: the text counts as in when the field holds as many
// characters as it should, on both paths, and never when it does not.
TEST(TextInsertionTest, PasswordFieldIsConfirmedByItsLength) {
    struct Case {
        const char* name;
        TextRange selection;
        bool throughPaste;
        bool applies;
    };
    const Case cases[] = {
        {"written at the caret", {6, 0}, false, true},
        {"written over two selected characters", {2, 2}, false, true},
        {"pasted at the caret", {6, 0}, true, true},
        {"paste refused", {6, 0}, true, false},
    };
    const QString text = QStringLiteral("p\u00e4ss \U0001F511");
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->role = AccessibilityRole::textField;
        desk.field->password = true;
        desk.field->value = QStringLiteral("secret");
        desk.field->selection = c.selection;
        if (c.throughPaste) {
            desk.field->selectedTextWrites = SimWriteResponse::refuse;
        }
        desk.field->appliesPaste = c.applies;
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(text, desk.target()));
        EXPECT_EQ(failure ? std::optional(failure->pasteFailure()) : std::nullopt,
                  c.applies ? std::nullopt : std::optional(VoiceInputError::PasteFailure::refused))
            << c.name;
        QString expected = QStringLiteral("secret");
        if (c.applies) {
            expected.replace(c.selection.start, c.selection.length, text);
        }
        EXPECT_EQ(desk.field->value, expected) << c.name;
        // The whole value of a password entry is never written: its bullets would replace it.
        EXPECT_EQ(desk.field->valueWriteCount, 0) << c.name;
        EXPECT_EQ(!simKeyEvents().events().empty(), c.throughPaste) << c.name;
    }
}

// The watch after a failure whose application asked late gives the user's clipboard back once
// its requests settle; another insertion that takes the pasteboard meanwhile, with the same text
// asked for in its turn, makes those requests its own: nothing is given back over its text.
TEST(TextInsertionTest, ALateRequestStillSettlingWhenAnotherInsertionBeginsIsThatInsertions) {
    for (const bool another : {false, true}) {
        test::ScopedPlatform platform;
        const QString text = QStringLiteral("dictated");
        const PasteboardItem marker{
            {{ClipboardPasteInserter::transientType, QByteArrayLiteral("secret")}}};
        ASSERT_TRUE(simPasteboard().writeItemsForPaste({transientItem(text)}, marker, kEditorPid));
        bool superseded = false;
        int pauses = 0;
        const auto log = std::make_shared<WaitLog>();
        log->during = [&](long) {
            ++pauses;
            if (pauses == 3) {
                simPasteboard().pastedString(kEditorPid);
            }
            if (pauses == 5 && another) {
                superseded = true;
                simPasteboard().writeItemsForPaste({transientItem(text)}, marker, kEditorPid);
                simPasteboard().pastedString(kEditorPid);
            }
        };
        const PasteVerdict verdict(
            simAccessibility(), [log](std::chrono::milliseconds duration, CancellationToken token) {
                return recordWait(log, duration, std::move(token));
            });
        QCoro::Task<PasteVerdict::LateAnswer> task = verdict.asksLate(
            simPasteboard(), text, nullptr, [&superseded] { return superseded; }, {});
        ASSERT_TRUE(test::spinUntilReady(task)) << another;
        EXPECT_EQ(test::resultOf(task),
                  another ? PasteVerdict::LateAnswer::none : PasteVerdict::LateAnswer::asked)
            << another;
    }
}

// A paste that was not seen in a field by the deadline is watched on: when the field shows the
// text after all, the user's clipboard comes back and the failure's follow-up says so (the
// alert is withdrawn). The watch ends when the user answers the failure or another insertion
// takes the pasteboard, and a clipboard the user changed meanwhile is kept. A window is not
// watched after its verdict: what it draws then cannot be told from the text.
TEST(TextInsertionTest, TextThatAppearsLateInAFieldGivesTheClipboardBackAndWithdrawsTheFailure) {
    enum class After { nothing, userCopies, userAnswers, anotherInsertion };
    struct Case {
        const char* name;
        bool slowWrite; // else a paste the field did not show
        bool appears;   // the text appears after the deadline
        After after = After::nothing;
    };
    const Case cases[] = {
        {"field that shows the pasted text late", false, true},
        {"slow write that lands late", true, true},
        {"field that never shows it", false, false},
        {"text that appears after the user copied something", false, true, After::userCopies},
        {"text that appears after the user answered", false, true, After::userAnswers},
        {"text that appears after another insertion", false, true, After::anotherInsertion},
    };
    const QString dictated = QStringLiteral("dictated");
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        bool late = false;
        if (c.slowWrite) {
            desk.field->selectedTextWrites = SimWriteResponse::timeOut;
        } else {
            desk.field->selectedTextWrites = SimWriteResponse::ignore;
            desk.field->appliesPaste = false;
        }
        // The application applies the text once the test lets it, after the deadline. The watch
        // for it stands still until then: the event loop would run the whole simulated watch out
        // between two looks of a spin at whether the insertion has ended.
        bool release = false;
        desk.waits->during = [&](long ms) {
            if (ms == PasteVerdict::kLatePoll_ms.count() && c.appears && release && !late) {
                late = true;
                desk.field->insertAtSelection(dictated);
            }
        };
        desk.waits->holds = [&](long ms) {
            return ms == PasteVerdict::kLatePoll_ms.count() && !release;
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(dictated, desk.target()));
        ASSERT_TRUE(failure) << c.name << ": inserted before the deadline";
        const std::shared_ptr<InsertionFollowUp> followUp = failure->followUp();
        ASSERT_TRUE(followUp) << c.name;
        EXPECT_EQ(simPasteboard().string(), dictated) << c.name;
        std::optional<QString> clipboard;
        switch (c.after) {
        case After::nothing:
            break;
        case After::userCopies:
            simPasteboard().setText(QStringLiteral("copied meanwhile"));
            clipboard = QStringLiteral("copied meanwhile");
            break;
        case After::userAnswers:
            followUp->stop();
            break;
        case After::anotherInsertion: {
            // Into another application, which takes it.
            const SimApplicationRef other =
                simDesktop().addApplication(200, QStringLiteral("org.example.Other"));
            const SimElementRef otherField =
                simDesktop().addElement(other, AccessibilityRole::textArea);
            simDesktop().focus(other, otherField);
            ASSERT_NO_THROW(
                run(inserter.insert(QStringLiteral("next"), targetIn(other, otherField))));
            clipboard = dictated;
            break;
        }
        }
        release = true;
        ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
        const bool seen =
            c.appears && c.after != After::userAnswers && c.after != After::anotherInsertion;
        EXPECT_EQ(followUp->seen(), seen) << c.name;
        EXPECT_EQ(simPasteboard().string(),
                  clipboard.value_or(seen ? QStringLiteral("user text") : dictated))
            << c.name;
        if (seen && !clipboard) {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        }
        EXPECT_EQ(logContains(QStringLiteral("Paste seen late")), seen) << c.name;
    }

    // A window that draws the text after its verdict is not watched.
    test::ScopedPlatform platform;
    const Desk desk;
    desk.declineAccessibility();
    desk.field->appliesPaste = false;
    simDesktop().showWindow(desk.editor);
    ClipboardPasteInserter inserter = desk.inserter();
    const std::optional<VoiceInputError> failure =
        failureOf(inserter.insert(dictated, desk.target()));
    ASSERT_TRUE(failure) << "inserted into a still window";
    EXPECT_EQ(failure->pasteFailure(), VoiceInputError::PasteFailure::refused);
    EXPECT_EQ(failure->followUp(), nullptr);
}

// An element whose accessibility says its text cannot be changed (a read-only view, a
// selectable label) is sent neither a write nor a paste chord; the text is left on the
// clipboard and the failure says so, for whichever caller: the dictation with its target, or
// the translation, which inserts wherever the focus is. An element that draws text of its own
// (a terminal) is not judged by its states.
TEST(TextInsertionTest, ElementThatCannotBeEditedIsSentNothing) {
    struct Case {
        const char* name;
        AccessibilityRole role;
        bool withTarget;
        bool refused;
    };
    const Case cases[] = {
        {"read-only text view", AccessibilityRole::textArea, true, true},
        {"read-only single-line field", AccessibilityRole::textField, true, true},
        {"selectable label", AccessibilityRole::staticText, true, true},
        {"read-only view, wherever the focus is", AccessibilityRole::textArea, false, true},
        {"element that draws its own text", AccessibilityRole::other, true, false},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->role = c.role;
        desk.field->editable = false;
        desk.field->value = QStringLiteral("Good morning.");
        desk.field->selection = TextRange{0, 13};
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure = failureOf(inserter.insert(
            QStringLiteral("Buenos días."), c.withTarget ? desk.target() : InsertionTarget{}));
        if (failure && c.refused) {
            EXPECT_EQ(failure->detail(), test::text(QStringLiteral("output.paste.notEditable")))
                << c.name;
        }
        EXPECT_EQ(failure && failure->pasteFailure() == VoiceInputError::PasteFailure::notEditable,
                  c.refused)
            << c.name;
        EXPECT_EQ(simKeyEvents().events().empty(), c.refused) << c.name;
        EXPECT_EQ(desk.field->selectedTextWriteCount + desk.field->valueWriteCount, 0) << c.name;
        EXPECT_EQ(desk.field->value, QStringLiteral("Good morning.")) << c.name;
        if (c.refused) {
            const std::vector<PasteboardItem> clipboardAfter{
                transientItem(QStringLiteral("Buenos días."))};
            EXPECT_EQ(simPasteboard().items(), clipboardAfter) << c.name;
            EXPECT_FALSE(logContains(QStringLiteral("Paste completed"))) << c.name;
        }
    }
}

// The text replaces what the user had selected, all of it or nothing. A selection that goes on
// past the field (from one paragraph of a web editor into the next) or over the object character
// of another element (a link) is not written in part through accessibility: the paste replaces
// it whole. A selection whose text is not the one captured (the field changed since) is not
// replaced at all: the user is told, and the text waits on the clipboard.
TEST(TextInsertionTest, ASelectionIsReplacedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        QString value;
        TextRange selection;
        // What the press captured as selected.
        QString captured;
        // Where the selection goes on into the next element, the text after it there.
        std::optional<QString> goesOn;
        // Replaced by the paste, told done; else told, nothing written.
        bool replaced;
        QString expected;
        // The application answers a write of the selection by saying that its text there is
        // not the selected text as read (its offsets count otherwise than its text's).
        bool otherTextThere = false;
    };
    const QString objectCharacter(kObjectReplacementCharacter);
    const Case cases[] = {
        {"a selection into the next paragraph", QStringLiteral("Dear Ann,"), TextRange{5, 4},
         QStringLiteral("Ann,"), QStringLiteral("keep this"), true, QStringLiteral("Dear oh well")},
        {"a selection over a link",
         QStringLiteral("see ") + objectCharacter + QStringLiteral(" now"), TextRange{2, 3},
         QStringLiteral("e ") + objectCharacter, std::nullopt, true,
         QStringLiteral("seoh well now")},
        {"the selected text changed since the press", QStringLiteral("please xyz this"),
         TextRange{7, 4}, QStringLiteral("keep"), std::nullopt, false,
         QStringLiteral("please xyz this")},
        {"other text where the selection was read", QStringLiteral("please keep this"),
         TextRange{7, 4}, QStringLiteral("keep"), std::nullopt, false,
         QStringLiteral("please keep this"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        const Desk desk;
        desk.field->value = c.value;
        desk.field->selection = c.selection;
        desk.field->textAfterSelectionElsewhere = c.goesOn;
        if (c.otherTextThere) {
            desk.field->selectedTextWrites = SimWriteResponse::refuse;
            desk.field->refusal = AccessibilityStatus::noValue;
        }
        InsertionTarget target = targetIn(desk.editor, desk.field, c.selection);
        target.selectedText = c.captured;
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(QStringLiteral("oh well"), target));
        EXPECT_EQ(desk.field->selectedTextWriteCount, c.otherTextThere ? 1 : 0);
        EXPECT_EQ(desk.field->valueWriteCount, 0);
        if (c.replaced) {
            EXPECT_FALSE(failure) << failure->detail().toStdString();
            EXPECT_FALSE(simKeyEvents().events().empty());
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()});
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->detail(),
                      test::text(QStringLiteral("output.paste.selectionChanged")));
            EXPECT_TRUE(simKeyEvents().events().empty());
            EXPECT_EQ(simPasteboard().items(),
                      std::vector<PasteboardItem>{transientItem(QStringLiteral("oh well"))});
        }
        EXPECT_EQ(desk.field->value, c.expected);
    }
}

// A Tk entry on X11 pastes beside its selection, which stays: a translation of the selection
// would go in after it. Where the window still holds that selection (the primary selection with
// the text that was copied from it), Delete takes it away before the paste, so that the text
// replaces it; nothing is deleted where that is not known.
TEST(TextInsertionTest, ASelectionAWindowKeepsOnAPasteIsTakenAwayFirst) {
    struct Case {
        const char* name;
        // What the window holds as the primary selection, and whether it owns it.
        QString primary;
        bool ownsPrimary;
        int deletions;
        QString expected;
    };
    const QString morning = QStringLiteral("Good morning.");
    const QString translation = QStringLiteral("Buenos d\u00edas.");
    const Case cases[] = {
        {"the selection still held", morning, true, 1, translation},
        {"another text selected last", QStringLiteral("morning"), true, 0, morning + translation},
        {"another window's selection", morning, false, 0, morning + translation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        const Desk desk;
        // A Tk window: nothing on the accessibility bus; its entry has all its text selected.
        desk.editor->onAccessibilityBus = false;
        desk.field->value = morning;
        desk.field->selection = TextRange{0, int(morning.size())};
        desk.field->pasteKeepsSelection = true;
        simDesktop().showWindow(desk.editor);
        simPrimarySelection().setText(c.primary);
        simWorkspace().setActiveWindowOwnsPrimarySelection(c.ownsPrimary);
        InsertionTarget target = targetIn(desk.editor);
        target.selectedText = morning;
        ClipboardPasteInserter inserter = desk.inserter();
        EXPECT_NO_THROW(run(inserter.insert(translation, target)));
        EXPECT_EQ(desk.field->deletions, c.deletions);
        EXPECT_EQ(desk.field->value, c.expected);
    }
}

TEST(TextInsertionTest, FailuresReportTheirMessageAndLeaveTheClipboardAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* key;
        bool keysAsked;
        // The clipboard held the text meanwhile; a write it refused left it untouched.
        bool pasteboardWritten;
    };
    const Case cases[] = {
        {"key events not allowed",
         [] {
             simKeyEvents().setPostingAllowed(false);
             simKeyEvents().setGrantsOnRequest(false);
         },
         "output.paste.permissionRequired", true, false},
        {"clipboard refuses the write", [] { simPasteboard().setRefusedWrites(1); },
         "output.paste.clipboardWriteFailed", false, false},
        {"key events cannot be created", [] { simKeyEvents().setCreationFails(true); },
         "output.paste.cgEventCreationFailed", false, true},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        c.arrange();
        const qint64 changeCount = simPasteboard().changeCount();
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(QStringLiteral("dictated"), desk.target()));
        EXPECT_TRUE(failure) << c.name << ": no error";
        if (failure) {
            EXPECT_EQ(failure->errorCase(), VoiceInputError::Case::pasteFailed) << c.name;
            EXPECT_EQ(failure->detail(), test::text(QString::fromUtf8(c.key))) << c.name;
        }
        EXPECT_TRUE(simKeyEvents().events().empty()) << c.name;
        EXPECT_EQ(simKeyEvents().accessRequests(), c.keysAsked ? 1 : 0) << c.name;
        EXPECT_EQ(desk.field->value, QStringLiteral("a ")) << c.name;
        // The user's clipboard is there afterwards, whether or not it was written meanwhile.
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        EXPECT_EQ(simPasteboard().changeCount() != changeCount, c.pasteboardWritten) << c.name;
    }
}

// Each application gets the chord the table gives it, over the selection it pastes from; the
// other selection is left alone, and a chord that nobody answers with a request for the text is
// a failure, never a completed paste: the text waits for a late request, and the user's primary
// selection comes back once none came.
TEST(TextInsertionTest, PasteUsesTheApplicationsChordAndSelectionAndFailsWhenNotTaken) {
    const PasteChord xtermPaste{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
    const PasteChord shiftedPaste{KeyChord{'v', true, true}, PasteChord::Source::clipboard};
    struct Case {
        const char* name;
        std::optional<PasteChord> table;   // what the table says for the editor; none: default
        std::optional<PasteChord> accepts; // what the editor reacts to; none: the default
        bool delivered;
    };
    const Case cases[] = {
        {"primary-selection terminal", xtermPaste, xtermPaste, true},
        {"clipboard terminal", shiftedPaste, shiftedPaste, true},
        {"terminal that binds another chord (the chord reaches the shell)", shiftedPaste,
         xtermPaste, false},
        {"application that pastes another selection", xtermPaste,
         PasteChord{KeyChord::shiftInsert(), PasteChord::Source::clipboard}, false},
        {"ordinary application", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        simPrimarySelection().setText(QStringLiteral("user selection"));
        if (c.table) {
            simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier, *c.table);
        }
        if (c.accepts) {
            desk.editor->paste = *c.accepts;
        }
        const PasteChord used =
            c.table.value_or(PasteChord{KeyChord{'v', true}, PasteChord::Source::clipboard});
        const bool throughPrimary = used.source == PasteChord::Source::primarySelection;
        std::optional<QString> atKeyDown;
        simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
            if (event.down) {
                atKeyDown = (throughPrimary ? simPrimarySelection() : simPasteboard()).string();
            }
        });
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(QStringLiteral("dictated"), desk.target()));
        const std::shared_ptr<InsertionFollowUp> followUp = followUpOf(failure);
        EXPECT_EQ(detailOf(failure),
                  c.delivered
                      ? std::nullopt
                      : std::optional(test::text(QStringLiteral("output.paste.notReceived"))))
            << c.name;
        // Not taken: the text waits for a late request, then stays for the user where a
        // terminal pastes by hand: the clipboard and the primary selection.
        if (followUp) {
            ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
            EXPECT_FALSE(followUp->seen()) << c.name;
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("dictated")) << c.name;
        } else {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        }
        // An application that pastes the other selection gets whatever the user had there.
        EXPECT_EQ(desk.field->value.value_or(QString()).contains(QStringLiteral("dictated")),
                  c.delivered)
            << c.name;
        EXPECT_EQ(simKeyEvents().events(),
                  (std::vector<PostedKeyEvent>{{used.chord, true}, {used.chord, false}}))
            << c.name;
        EXPECT_EQ(atKeyDown, QStringLiteral("dictated")) << c.name;
        EXPECT_EQ(simPrimarySelection().string(),
                  c.delivered ? QStringLiteral("user selection") : QStringLiteral("dictated"))
            << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste completed")), c.delivered) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste failed path=keyboard")), !c.delivered)
            << c.name;
    }
}

// A terminal that asks the user before it pastes a line break (its table entry says so, or it
// shows a window of its own for the question) holds such a text: that paste is not done yet,
// and the text stays what the terminal gets until the user answers there. The answer "paste"
// gives the user's clipboard back; "cancel" leaves the text for the user. Either answer
// withdraws the alert that told the user to give it, also where the terminal took the clipboard
// over with a copy of the text to paste from, so that the answer cannot be told. A tab is
// pasted as anywhere else.
TEST(TextInsertionTest, PasteATerminalHoldsForConfirmationIsNotDoneYet) {
    const long poll = PasteVerdict::kPoll_ms.count();
    enum class Answer { none, paste, cancel };
    struct Case {
        const char* name;
        QString text;
        bool inTable;       // the terminal's table entry says it asks
        bool showsQuestion; // it shows a window of its own once it asked
        Answer answer;      // what the user answers, a few pauses into the wait
        bool held;
        bool copiedMeanwhile = false; // another program takes the clipboard after the request
        // The terminal takes the clipboard over with a copy of the text while it asks.
        bool terminalCopies = false;
        // When the user answers, in pauses into the wait.
        int answerAtPause = 1000;
    };
    const QString lines = QStringLiteral("first paragraph\n\nsecond one");
    const Case cases[] = {
        {"one line", QStringLiteral("make test"), true, false, Answer::none, false},
        {"a tab is pasted as it is", QStringLiteral("name\tvalue"), true, false, Answer::none,
         false},
        {"two paragraphs, by the table", lines, true, false, Answer::none, true},
        {"two paragraphs, a question window, the user pastes", lines, false, true, Answer::paste,
         true},
        {"two paragraphs, a question window, the user cancels", lines, false, true, Answer::cancel,
         true},
        {"two paragraphs, a question window, the terminal's own copy pasted", lines, false, true,
         Answer::paste, true, false, true},
        {"two paragraphs, a question window, the terminal's own copy cancelled", lines, false, true,
         Answer::cancel, true, false, true},
        {"two paragraphs, a question window left open past the late watch's limit, then the "
         "user pastes",
         lines, false, true, Answer::paste, true, false, false,
         int(40000 / PasteVerdict::kPoll_ms.count())},
        {"a line break, no question asked", lines, false, false, Answer::none, false},
        {"the clipboard copied by another program meanwhile: that copy is kept", lines, true, false,
         Answer::none, false, true},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        const PasteChord asking{KeyChord{'v', true, false, true}, PasteChord::Source::clipboard,
                                c.inTable};
        simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier, asking);
        desk.editor->paste = asking;
        desk.editor->handledEvents = true;
        desk.editor->showsNewWindow = c.showsQuestion;
        int pauses = 0;
        desk.waits->during = [&](long ms) {
            if (c.copiedMeanwhile && ms == poll && pauses == 0) {
                simPasteboard().setText(QStringLiteral("copied meanwhile"));
            }
            if (c.terminalCopies && ms == poll && pauses == 500) {
                simPasteboard().setText(c.text);
            }
            // Well into the watch after the verdict: the user reads the question first.
            if (ms != poll || ++pauses != c.answerAtPause || c.answer == Answer::none) {
                return;
            }
            desk.editor->showsNewWindow = false;
            if (c.answer == Answer::paste && !c.terminalCopies) {
                // The terminal reads the text again to paste it.
                simPasteboard().pastedString(desk.editor->identity.processId);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(c.text, desk.target()));
        const std::shared_ptr<InsertionFollowUp> followUp = followUpOf(failure);
        if (failure) {
            EXPECT_EQ(failure->detail(),
                      test::text(QStringLiteral("output.paste.awaitingConfirmation")))
                << c.name;
        }
        EXPECT_EQ(failure ? std::optional(failure->pasteFailure()) : std::nullopt,
                  c.held ? std::optional(VoiceInputError::PasteFailure::awaitingConfirmation)
                         : std::nullopt)
            << c.name;
        EXPECT_EQ(simKeyEvents().events().size(), 2U) << c.name;
        EXPECT_EQ(logContains(QStringLiteral("Paste completed")), !c.held) << c.name;
        if (c.copiedMeanwhile) {
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("copied meanwhile")) << c.name;
            continue;
        }
        if (!c.held) {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
            continue;
        }
        // Until the user answers, the text is what the terminal gets.
        EXPECT_EQ(simPasteboard().string(), c.text) << c.name;
        ASSERT_TRUE(followUp) << c.name;
        if (c.answer == Answer::none) {
            followUp->stop();
            continue;
        }
        ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
        // Pasted: the user's clipboard is back. Cancelled: the text stays for the user.
        const bool toldPasted = c.answer == Answer::paste && !c.terminalCopies;
        EXPECT_EQ(followUp->seen(), toldPasted) << c.name;
        EXPECT_EQ(followUp->answered(), !toldPasted) << c.name;
        if (toldPasted) {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        } else {
            EXPECT_EQ(simPasteboard().string(), c.text) << c.name;
        }
    }
}

// An application busy when the chord comes (a stalled main loop) asks for the text late: it is
// waited for while it has not handled the chord, and a request after the verdict is the paste
// still, however late while it has not handled the chord (a window stopped for a minute), which
// gets the dictation, not the user's clipboard, gives that back and withdraws the alert.
TEST(TextInsertionTest, ABusyApplicationThatAsksLateGetsTheTextAndTheClipboardComesBack) {
    const long poll = PasteVerdict::kPoll_ms.count();
    const long askLimitPolls = PasteVerdict::kAskLimit_ms.count() / poll;
    const int minutePolls = int(60000 / poll);
    struct Case {
        const char* name;
        int handledAtPause; // when the application has handled the chord; 0: at once
        int asksAtPause;
        bool failsFirst; // the verdict was "did not ask", then the request came
    };
    const Case cases[] = {
        {"busy for three times the ask limit, then asks", int(3 * askLimitPolls),
         int(3 * askLimitPolls), false},
        {"handled the chord at once and asks after the verdict", 0, int(askLimitPolls + 20), true},
        {"stopped for a minute, long past the late watch's limit, then asks", minutePolls,
         minutePolls, true},
        {"stopped for a minute, and asks a second after it woke (a toolkit asks for the "
         "clipboard a while after it handled the key)",
         minutePolls, minutePolls + int(1000 / poll), true},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier);
        desk.editor->paste = simClipboardKeyChords().paste(desk.editor->identity.bundleIdentifier);
        desk.field->acceptsPaste = false;
        desk.editor->handledEvents = c.handledAtPause == 0;
        int pauses = 0;
        std::optional<QString> got;
        desk.waits->during = [&](long ms) {
            if (ms != poll) {
                return;
            }
            ++pauses;
            if (pauses == c.handledAtPause) {
                desk.editor->handledEvents = true;
            }
            if (pauses == c.asksAtPause) {
                got = simPasteboard().pastedString(desk.editor->identity.processId);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<VoiceInputError> failure =
            failureOf(inserter.insert(QStringLiteral("dictated"), desk.target()));
        const std::shared_ptr<InsertionFollowUp> followUp = followUpOf(failure);
        if (failure) {
            EXPECT_EQ(failure->detail(), test::text(QStringLiteral("output.paste.notReceived")))
                << c.name;
        }
        EXPECT_EQ(failure.has_value(), c.failsFirst) << c.name;
        if (followUp) {
            ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
            EXPECT_TRUE(followUp->seen()) << c.name << ": the alert is withdrawn";
        }
        EXPECT_EQ(got, QStringLiteral("dictated")) << c.name;
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
    }
}

// A terminal that pastes the primary selection leaves it as the user had it: a selection that
// held nothing is let go, so that a middle click does not paste the text again, unless
// something was selected meanwhile. The clipboard, by contrast, keeps the text when it was
// empty.
TEST(TextInsertionTest, PrimarySelectionThatHeldNothingIsLetGoAfterThePaste) {
    const PasteChord xtermPaste{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
    struct Case {
        const char* name;
        bool selectedDuringTheWait;
        std::optional<QString> primaryAfter;
    };
    const Case cases[] = {
        {"nothing selected since", false, std::nullopt},
        {"something selected during the wait", true, QStringLiteral("selected meanwhile")},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier, xtermPaste);
        desk.editor->paste = xtermPaste;
        if (c.selectedDuringTheWait) {
            desk.waits->during = [](long ms) {
                if (ms == PasteVerdict::kPoll_ms.count()) {
                    simPrimarySelection().setText(QStringLiteral("selected meanwhile"));
                }
            };
        }
        ClipboardPasteInserter inserter = desk.inserter();
        ASSERT_NO_THROW(run(inserter.insert(QStringLiteral("dictated"), desk.target()))) << c.name;
        EXPECT_EQ(desk.field->value, QStringLiteral("a dictated")) << c.name;
        EXPECT_EQ(simPrimarySelection().string(), c.primaryAfter) << c.name;
        EXPECT_EQ(simPrimarySelection().items().empty(), !c.primaryAfter) << c.name;
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
    }
}

// A clipboard manager as the simulated pasteboards let one act: it hears of each new clipboard
// and primary selection a moment after it was written (at the next turn of the event loop),
// asks for the text as any other program does, and keeps what it got. One that takes each
// clipboard it could read over serves its own copy of it from then on; one that keeps the
// clipboard like the primary selection copies a newly selected text over the clipboard, text
// only.
class ClipboardManager {
public:
    enum class Kind { keepsHistory, takesOver, copiesSelectionOverClipboard };
    static constexpr qint64 kProcessId = 300;

    explicit ClipboardManager(Kind kind) {
        simPasteboard().setWatcher([this, kind] {
            later([this, kind] {
                if (keep(simPasteboard()) && kind == Kind::takesOver) {
                    simPasteboard().setItems(simPasteboard().items());
                }
            });
        });
        simPrimarySelection().setWatcher([this, kind] {
            later([this, kind] {
                const std::optional<QString> text = keep(simPrimarySelection());
                if (text && kind == Kind::copiesSelectionOverClipboard &&
                    simPasteboard().string() != text) {
                    simPasteboard().setText(*text);
                }
            });
        });
    }
    ~ClipboardManager() {
        simPasteboard().setWatcher(nullptr);
        simPrimarySelection().setWatcher(nullptr);
    }
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // What it kept; it has heard of every change by then.
    const QStringList& history() {
        QCoreApplication::sendPostedEvents(&context_);
        return history_;
    }

private:
    void later(std::function<void()> work) {
        QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
    }

    std::optional<QString> keep(SimPasteboard& board) {
        const std::optional<QString> text = board.pastedString(kProcessId);
        if (text) {
            history_ << *text;
        }
        return text;
    }

    QObject context_;
    QStringList history_;
};

// A clipboard manager reads every new clipboard and may take it over: neither is the
// application's paste nor a newer copy by the user. The text is served to the application it
// is pasted into alone, so a terminal that never took the chord is no paste, no manager keeps
// or copies the text, and the user's clipboard comes back whole. Where the pasteboard cannot
// refuse a manager, a manager's copy of the text over either selection is still no copy of the
// user's. The text left on the clipboard for the user, after a refusal or where the user's
// clipboard was empty, is served as the paste's: no manager keeps it either.
TEST(TextInsertionTest, ClipboardManagerIsNeitherTheApplicationNorTheUser) {
    using Kind = ClipboardManager::Kind;
    const PasteChord xtermPaste{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
    const PasteChord shiftedPaste{KeyChord{'v', true, true}, PasteChord::Source::clipboard};
    struct Case {
        const char* name;
        Kind manager;
        PasteChord table;   // what the table says for the editor
        PasteChord accepts; // what the editor reacts to
        bool servesEveryone;
        bool delivered;
        QStringList history; // what the manager kept
        const char* error = nullptr;
        bool applies = true;    // the field shows the text it took
        bool userCopied = true; // the user's clipboard held something
    };
    const QString dictated = QStringLiteral("dictated");
    const Case cases[] = {
        {"terminal that does not take the chord",
         Kind::keepsHistory,
         shiftedPaste,
         xtermPaste,
         false,
         false,
         {},
         "output.paste.notReceived"},
        {"field that refuses the text",
         Kind::takesOver,
         shiftedPaste,
         shiftedPaste,
         false,
         false,
         {},
         "output.paste.notApplied",
         false},
        {"empty clipboard, which keeps the text",
         Kind::takesOver,
         shiftedPaste,
         shiftedPaste,
         false,
         true,
         {},
         nullptr,
         true,
         false},
        {"terminal that pastes", Kind::keepsHistory, shiftedPaste, shiftedPaste, false, true, {}},
        {"manager that takes each clipboard over",
         Kind::takesOver,
         shiftedPaste,
         shiftedPaste,
         false,
         true,
         {}},
        {"manager that keeps the clipboard like the primary selection",
         Kind::copiesSelectionOverClipboard,
         xtermPaste,
         xtermPaste,
         false,
         true,
         {}},
        {"manager that takes each clipboard over, on a pasteboard that serves everyone",
         Kind::takesOver,
         shiftedPaste,
         shiftedPaste,
         true,
         true,
         {dictated}},
        {"manager that keeps the clipboard like the primary selection, on a pasteboard that "
         "serves everyone",
         Kind::copiesSelectionOverClipboard,
         xtermPaste,
         xtermPaste,
         true,
         true,
         {dictated}},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        // Selected before the image was copied, which the manager gave the same text.
        simPrimarySelection().setText(QStringLiteral("user text"));
        desk.field->appliesPaste = c.applies;
        if (c.applies) {
            simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier, c.table);
            desk.editor->paste = c.accepts;
        } else {
            // An editor, judged by its window.
            simDesktop().showWindow(desk.editor);
        }
        if (!c.userCopied) {
            simPasteboard().setItems({});
        }
        simPasteboard().setServesEveryone(c.servesEveryone);
        simPrimarySelection().setServesEveryone(c.servesEveryone);
        ClipboardManager manager(c.manager);
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<QString> error =
            detailOf(failureWithoutWatch(inserter.insert(dictated, desk.target())));
        EXPECT_EQ(error,
                  c.error ? std::optional(test::text(QString::fromUtf8(c.error))) : std::nullopt)
            << c.name;
        EXPECT_EQ(desk.field->value.value_or(QString()).contains(dictated), c.delivered) << c.name;
        const QStringList history = manager.history();
        // The user's clipboard, whole; or the text, which waits there for the application and
        // for the user.
        if (c.delivered && c.userCopied) {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        } else {
            EXPECT_EQ(simPasteboard().pastedString(desk.editor->identity.processId), dictated)
                << c.name;
        }
        // A terminal (the editor, where it applies what it takes) that did not take the paste
        // finds the text in the primary selection too.
        const bool leftInPrimary = c.error && c.applies;
        EXPECT_EQ(simPrimarySelection().string(),
                  leftInPrimary ? dictated : QStringLiteral("user text"))
            << c.name;
        EXPECT_EQ(history.count(dictated), c.history.count(dictated)) << c.name;
    }
}

// The processes of a desktop beside the editor (100), which the text is pasted into: a program
// the editor started (101); a terminal (400) whose shell (401) runs xclip (402), as a user
// reading the clipboard in a terminal does; another application (200); a clipboard manager
// (ClipboardManager::kProcessId) reading from behind.
constexpr qint64 kEditorHelperPid = 101;
constexpr qint64 kOtherPid = 200;
constexpr qint64 kTerminalPid = 400;
constexpr qint64 kXclipPid = 402;

void addReaders(SimDesktop& desktop) {
    desktop.addApplication(kOtherPid, QStringLiteral("org.example.Other"));
    desktop.addApplication(kTerminalPid, QStringLiteral("org.example.Terminal"));
    desktop.setParentProcess(kEditorHelperPid, kEditorPid);
    desktop.setParentProcess(401, kTerminalPid);
    desktop.setParentProcess(kXclipPid, 401);
}

// Who reads the text, and who is in front as it asks.
struct Reader {
    const char* name;
    qint64 processId;
    qint64 front;
};

// Text left on the clipboard for the user, after a refusal or a paste where the clipboard held
// nothing, is for the user to paste anywhere: into the window in front, or through a program run
// there (xclip in a terminal, which terminal editors read the clipboard with); the application
// it was for reads it too, and so do the programs it started while it is in front. A clipboard
// manager reading from behind, or a program under a window behind, is shown the marker alone.
TEST(TextInsertionTest, TextLeftForTheUserIsReadByWhatTheUserRunsInFront) {
    const QString dictated = QStringLiteral("dictated");
    struct Case {
        Reader reader;
        bool served;
    };
    const Case cases[] = {
        {{"xclip in the terminal in front", kXclipPid, kTerminalPid}, true},
        {{"the terminal in front", kTerminalPid, kTerminalPid}, true},
        {{"the application the text was for", kEditorPid, kOtherPid}, true},
        {{"a program the application started, in front", kEditorHelperPid, kEditorPid}, true},
        {{"a program the application started, behind", kEditorHelperPid, kOtherPid}, false},
        {{"xclip in a terminal behind", kXclipPid, kOtherPid}, false},
        {{"a clipboard manager behind", ClipboardManager::kProcessId, kTerminalPid}, false},
    };
    for (const bool refused : {true, false}) {
        for (const Case& c : cases) {
            const std::string name =
                std::string(c.reader.name) + (refused ? ", after a refusal" : ", after a paste");
            test::ScopedPlatform platform;
            const Desk desk;
            addReaders(simDesktop());
            desk.declineAccessibility();
            if (refused) {
                simDesktop().showWindow(desk.editor);
                desk.field->appliesPaste = false;
            } else {
                simPasteboard().setItems({});
            }
            ClipboardPasteInserter inserter = desk.inserter();
            const bool failed =
                failureWithoutWatch(inserter.insert(dictated, desk.target())).has_value();
            ASSERT_EQ(failed, refused) << name;
            simDesktop().setFrontmost(c.reader.front);
            EXPECT_EQ(simPasteboard().pastedString(c.reader.processId),
                      c.served ? std::optional(dictated) : std::nullopt)
                << name;
        }
    }
}

// After a paste the application did not ask for, its late request still makes the paste: the
// failure is withdrawn and the user's clipboard comes back. A request from anyone else is not
// the application's, whoever is served the text: the user's own paste into another window, a
// program the user runs there or in the application's own window, a manager from behind. The
// failure stands and the text stays on the clipboard for the user.
TEST(TextInsertionTest, LateRequestCountsOnlyWhenItIsTheApplications) {
    const QString dictated = QStringLiteral("dictated");
    struct Case {
        Reader reader;
        bool counts;
        bool served;
    };
    const Case cases[] = {
        {{"the application asks late", kEditorPid, kEditorPid}, true, true},
        {{"a program the application started asks", kEditorHelperPid, kEditorPid}, false, true},
        {{"the user pastes into another window", kOtherPid, kOtherPid}, false, true},
        {{"xclip in the terminal in front", kXclipPid, kTerminalPid}, false, true},
        {{"a clipboard manager behind", ClipboardManager::kProcessId, kOtherPid}, false, false},
    };
    const long poll = PasteVerdict::kPoll_ms.count();
    const long askLimitPolls = PasteVerdict::kAskLimit_ms.count() / poll;
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        addReaders(simDesktop());
        desk.declineAccessibility();
        simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier);
        desk.editor->paste = simClipboardKeyChords().paste(desk.editor->identity.bundleIdentifier);
        desk.field->acceptsPaste = false;
        desk.editor->handledEvents = true;
        int pauses = 0;
        std::optional<QString> got;
        desk.waits->during = [&](long ms) {
            if (ms == poll && ++pauses == askLimitPolls + 20) {
                simDesktop().setFrontmost(c.reader.front);
                got = simPasteboard().pastedString(c.reader.processId);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::shared_ptr<InsertionFollowUp> followUp =
            followUpOf(failureOf(inserter.insert(dictated, desk.target())));
        ASSERT_TRUE(followUp) << c.reader.name;
        ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.reader.name;
        EXPECT_EQ(got, c.served ? std::optional(dictated) : std::nullopt) << c.reader.name;
        EXPECT_EQ(followUp->seen(), c.counts) << c.reader.name;
        EXPECT_EQ(simPasteboard().items(),
                  std::vector<PasteboardItem>{c.counts ? userItem() : transientItem(dictated)})
            << c.reader.name;
    }
}

// A clipboard manager the user started from the terminal the text is pasted into (`copyq &`
// typed there) reads each new clipboard as it comes, the dictation among them. It is a program
// the user runs in front, not the terminal: its read is no paste. A terminal whose paste key does
// nothing has not pasted, and the text waits on the clipboard; a terminal busy at the key asks
// later and gets the dictation, not the user's clipboard given back early.
TEST(TextInsertionTest, AManagerStartedFromTheTerminalIsNotTheTerminal) {
    const long poll = PasteVerdict::kPoll_ms.count();
    const int busyPolls = int(3 * PasteVerdict::kAskLimit_ms.count() / poll);
    struct Case {
        const char* name;
        bool pasteKeyBound;
        bool inserted;
    };
    const Case cases[] = {
        {"the terminal's paste key does nothing", false, false},
        {"the terminal is busy at the key, then asks", true, true},
    };
    const QString dictated = QStringLiteral("dictated");
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        addReaders(simDesktop());
        // The editor is the terminal; its shell (401) started the manager.
        simDesktop().setParentProcess(401, kEditorPid);
        simDesktop().setParentProcess(ClipboardManager::kProcessId, 401);
        desk.declineAccessibility();
        simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier);
        desk.editor->paste =
            c.pasteKeyBound
                ? simClipboardKeyChords().paste(desk.editor->identity.bundleIdentifier)
                : PasteChord{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
        desk.field->acceptsPaste = false;
        desk.editor->handledEvents = !c.pasteKeyBound;
        int pauses = 0;
        std::optional<QString> got;
        desk.waits->during = [&](long ms) {
            if (c.pasteKeyBound && ms == poll && ++pauses == busyPolls) {
                desk.editor->handledEvents = true;
                got = simPasteboard().pastedString(kEditorPid);
            }
        };
        ClipboardManager manager(ClipboardManager::Kind::keepsHistory);
        ClipboardPasteInserter inserter = desk.inserter();
        const std::optional<QString> error =
            detailOf(failureWithoutWatch(inserter.insert(dictated, desk.target())));
        EXPECT_EQ(error, c.inserted ? std::nullopt
                                    : std::optional(
                                          test::text(QStringLiteral("output.paste.notReceived"))))
            << c.name;
        if (c.inserted) {
            EXPECT_EQ(got, dictated) << c.name;
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        } else {
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{transientItem(dictated)})
                << c.name;
        }
    }
}

// A dictation the program left on the clipboard for the user (a password a field refused) stays
// theirs alone when a later dictation sets it aside and puts it back, after its paste or after
// the late request that made it: the application it was left for and what the user runs in
// front read it, with its marks; a clipboard manager and a program behind are shown the marker
// alone, and no manager keeps it.
TEST(TextInsertionTest, TextLeftForTheUserKeepsItsReadersWhenALaterPasteGivesItBack) {
    const long poll = PasteVerdict::kPoll_ms.count();
    const long askLimitPolls = PasteVerdict::kAskLimit_ms.count() / poll;
    const QString password = QStringLiteral("hunter2 refused");
    const QString later = QStringLiteral("dictated later");
    for (const bool asksLate : {false, true}) {
        const char* name = asksLate ? "the later paste asked for late" : "a later paste";
        test::ScopedPlatform platform;
        const Desk desk;
        addReaders(simDesktop());
        ClipboardManager manager(ClipboardManager::Kind::keepsHistory);
        desk.declineAccessibility();
        simDesktop().showWindow(desk.editor);
        desk.field->appliesPaste = false;
        ClipboardPasteInserter inserter = desk.inserter();
        EXPECT_TRUE(failureWithoutWatch(inserter.insert(password, desk.target())))
            << name << ": the refusal went through";
        ASSERT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{transientItem(password)})
            << name;

        // The user dictates into another application.
        const SimApplicationRef other = simDesktop().application(kOtherPid);
        const SimElementRef field =
            simDesktop().addElement(other, AccessibilityRole::webArea, QStringLiteral("b "));
        simDesktop().focus(other, field);
        std::optional<QString> got;
        int pauses = 0;
        if (asksLate) {
            simClipboardKeyChords().addTerminal(other->identity.bundleIdentifier);
            other->paste = simClipboardKeyChords().paste(other->identity.bundleIdentifier);
            field->acceptsPaste = false;
            other->handledEvents = true;
            desk.waits->during = [&](long ms) {
                if (ms == poll && ++pauses == askLimitPolls + 20) {
                    got = simPasteboard().pastedString(kOtherPid);
                }
            };
        }
        const std::shared_ptr<InsertionFollowUp> followUp =
            followUpOf(failureOf(inserter.insert(later, test::targetIn(other, field))));
        if (asksLate) {
            ASSERT_TRUE(followUp) << name;
            ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << name;
            EXPECT_TRUE(followUp->seen()) << name;
            EXPECT_EQ(got, later) << name;
        } else {
            EXPECT_FALSE(followUp) << name;
            EXPECT_EQ(field->value, QStringLiteral("b ") + later) << name;
        }

        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{transientItem(password)})
            << name;
        EXPECT_FALSE(manager.history().contains(password))
            << name << ": " << manager.history().join(QStringLiteral(" | ")).toStdString();
        struct Read {
            Reader reader;
            bool served;
        };
        const Read reads[] = {
            {{"the application it was left for", kEditorPid, kOtherPid}, true},
            {{"xclip in the terminal in front", kXclipPid, kTerminalPid}, true},
            {{"xclip in a terminal behind", kXclipPid, kOtherPid}, false},
            {{"a clipboard manager behind", ClipboardManager::kProcessId, kTerminalPid}, false},
        };
        for (const Read& read : reads) {
            simDesktop().setFrontmost(read.reader.front);
            EXPECT_EQ(simPasteboard().pastedString(read.reader.processId),
                      read.served ? std::optional(password) : std::nullopt)
                << name << ", " << read.reader.name;
        }
    }
}

// A terminal's user pastes by hand with Shift+Insert or the middle button as well as with its
// paste key, and those read the primary selection: a terminal that did not take the paste finds
// the text in both, for good. When it asks for the text late after all, the user's clipboard and
// selection both come back. Another application leaves the user's selection alone.
TEST(TextInsertionTest, TerminalsTextWaitsWhereItsUserPastesByHand) {
    const PasteChord xtermPaste{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
    const PasteChord shiftedPaste{KeyChord{'v', true, true}, PasteChord::Source::clipboard};
    const PasteChord unbound{KeyChord{'q', true, true}, PasteChord::Source::clipboard};
    const QString dictated = QStringLiteral("dictated");
    const QString selected = QStringLiteral("user selection");
    struct Case {
        const char* name;
        std::optional<PasteChord> terminal; // its paste in the table; none: no terminal
        bool asksLate;
    };
    const Case cases[] = {
        {"terminal that pastes the clipboard", shiftedPaste, false},
        {"terminal that pastes the primary selection", xtermPaste, false},
        {"terminal that pastes the clipboard, asking late", shiftedPaste, true},
        {"terminal that pastes the primary selection, asking late", xtermPaste, true},
        {"an application that is no terminal", std::nullopt, false},
    };
    const long poll = PasteVerdict::kPoll_ms.count();
    const long askLimitPolls = PasteVerdict::kAskLimit_ms.count() / poll;
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        simPrimarySelection().setText(selected);
        if (c.terminal) {
            simClipboardKeyChords().addTerminal(desk.editor->identity.bundleIdentifier,
                                                *c.terminal);
        }
        // Its paste key does nothing.
        desk.editor->paste = unbound;
        desk.editor->handledEvents = true;
        const bool fromPrimary =
            c.terminal && c.terminal->source == PasteChord::Source::primarySelection;
        int pauses = 0;
        desk.waits->during = [&](long ms) {
            if (c.asksLate && ms == poll && ++pauses == askLimitPolls + 20) {
                (fromPrimary ? simPrimarySelection() : simPasteboard()).pastedString(kEditorPid);
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        const std::shared_ptr<InsertionFollowUp> followUp =
            followUpOf(failureOf(inserter.insert(dictated, desk.target())));
        ASSERT_TRUE(followUp) << c.name;
        ASSERT_TRUE(test::spinUntil([&] { return followUp->ended(); })) << c.name;
        EXPECT_EQ(followUp->seen(), c.asksLate) << c.name;
        const bool left = !c.asksLate;
        EXPECT_EQ(simPasteboard().items(),
                  std::vector<PasteboardItem>{left ? transientItem(dictated) : userItem()})
            << c.name;
        EXPECT_EQ(simPrimarySelection().string(), left && c.terminal ? dictated : selected)
            << c.name;
    }
}

TEST(TextInsertionTest, MessagesExistInEveryDisplayLanguage) {
    test::ScopedPlatform platform;
    for (const char* key :
         {"output.paste.permissionRequired", "output.paste.clipboardWriteFailed",
          "output.paste.cgEventCreationFailed", "output.paste.notReceived",
          "output.paste.unconfirmed", "output.paste.notApplied", "output.paste.notEditable"}) {
        const QString japanese = test::text(QString::fromUtf8(key), DisplayLanguage::japanese);
        EXPECT_FALSE(japanese.isEmpty()) << key;
        for (const DisplayLanguage language :
             {DisplayLanguage::english, DisplayLanguage::simplifiedChinese,
              DisplayLanguage::traditionalChinese, DisplayLanguage::korean,
              DisplayLanguage::spanish}) {
            const QString text = test::text(QString::fromUtf8(key), language);
            EXPECT_FALSE(text.isEmpty()) << key << " " << toRaw(language).toStdString();
            EXPECT_NE(text, japanese) << key << " " << toRaw(language).toStdString();
        }
    }
}

TEST(TextInsertionTest, CancellationDuringAWaitEndsTheCallAndRestoresTheClipboard) {
    struct Case {
        const char* name;
        long cancelDuring;
        bool pasted; // the key-down went out before the cancellation
    };
    const Case cases[] = {
        {"activation wait", 10, false},
        {"focus wait", 50, false},
        {"between key-down and key-up", 30, true},
        {"while the paste is judged", 20, true},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        const Desk desk;
        desk.declineAccessibility();
        if (!c.pasted) {
            // Behind another application, its field without the focus, which comes slowly.
            simDesktop().addApplication(200, QStringLiteral("org.example.Other"));
            simDesktop().setFrontmost(200);
            desk.editor->focusedElement = nullptr;
            desk.field->focusWrites = SimWriteResponse::ignore;
        }
        const CancellationToken token;
        desk.waits->during = [&](long ms) {
            if (ms == c.cancelDuring) {
                token.cancel();
            }
        };
        ClipboardPasteInserter inserter = desk.inserter();
        EXPECT_THROW(run(inserter.insert(QStringLiteral("dictated"), desk.target(), token)),
                     CancellationError)
            << c.name;
        EXPECT_EQ(desk.field->value, c.pasted ? QStringLiteral("a dictated") : QStringLiteral("a "))
            << c.name;
        // Every key that went down came up again, and the user's clipboard is back.
        EXPECT_EQ(simKeyEvents().events().size(), c.pasted ? 2U : 0U) << c.name;
        EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        EXPECT_EQ(desk.field->selectedTextWriteCount, 0) << c.name;
    }
}

TEST(TextInsertionTest, OverlappingInsertionsTakeTurnsAndKeepTheUserClipboard) {
    test::ScopedPlatform platform;
    const Desk desk;
    desk.declineAccessibility();
    // Two inserters over the one pasteboard, as the dictation and the translation have.
    ClipboardPasteInserter dictation = desk.inserter();
    ClipboardPasteInserter translation = desk.inserter();
    std::vector<std::vector<PasteboardItem>> atKeyDown;
    simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
        if (event.down) {
            atKeyDown.push_back(simPasteboard().items());
        }
    });
    QCoro::Task<void> first = dictation.insert(QStringLiteral("one "), targetIn(desk.editor));
    QCoro::Task<void> second = translation.insert(QStringLiteral("two"), InsertionTarget{});
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_NO_THROW(test::resultOf(first));
    EXPECT_NO_THROW(test::resultOf(second));

    EXPECT_EQ(desk.field->value, QStringLiteral("a one two"));
    ASSERT_EQ(atKeyDown.size(), 2U);
    EXPECT_EQ(atKeyDown[0], std::vector<PasteboardItem>{transientItem(QStringLiteral("one "))});
    EXPECT_EQ(atKeyDown[1], std::vector<PasteboardItem>{transientItem(QStringLiteral("two"))});
    EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()});
    // The second waited for the whole of the first: its waits come after the first's.
    const std::vector<long> each = withKeyPress(untilSettled());
    std::vector<long> both = each;
    both.insert(both.end(), each.begin(), each.end());
    EXPECT_EQ(desk.waits->waits, both);
}

// Text arrives whole on both paths, except for control characters: a terminal would take them
// as commands (an ESC can end a bracketed paste and run the rest), so only tab and line feed
// go out, and every line break is a line feed.
TEST(TextInsertionTest, UnusualTextArrivesWholeOnBothPathsAndControlCharactersNever) {
    const QString longText(100000, QChar(u'\u3042'));
    struct Case {
        const char* name;
        QString text;
        QString arrives;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"100 000 characters", longText, longText},
        {"NUL and control characters",
         QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\x07\t\r\nc"),
         QStringLiteral("ab\t\nc")},
        {"the end of a bracketed paste and a C1 control",
         QStringLiteral("La casa \x1b[201~ es\u009b grande."),
         QStringLiteral("La casa [201~ es grande.")},
        {"emoji with modifiers and combining marks",
         QStringLiteral("\U0001F44D\U0001F3FD e\u0301 \U0001F468\u200D\U0001F469"),
         QStringLiteral("\U0001F44D\U0001F3FD e\u0301 \U0001F468\u200D\U0001F469")},
    };
    for (const Case& c : cases) {
        for (const bool throughPaste : {false, true}) {
            test::ScopedPlatform platform;
            const Desk desk;
            if (throughPaste) {
                desk.declineAccessibility();
            }
            std::optional<QString> pasted;
            simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
                if (event.down) {
                    pasted = simPasteboard().string();
                }
            });
            ClipboardPasteInserter inserter = desk.inserter();
            ASSERT_NO_THROW(run(inserter.insert(c.text, desk.target()))) << c.name;
            EXPECT_EQ(desk.field->value, QStringLiteral("a ") + c.arrives)
                << c.name << (throughPaste ? " (paste)" : " (accessibility)");
            EXPECT_EQ(pasted, throughPaste ? std::optional(c.arrives) : std::nullopt) << c.name;
            EXPECT_EQ(simPasteboard().items(), std::vector<PasteboardItem>{userItem()}) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
