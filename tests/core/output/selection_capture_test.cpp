#include "core/output/frontmost_app_detector.h"
#include "core/output/selection_capture.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Kind = SelectionCaptureError::Kind;

const QString kPlain = Pasteboard::plainTextType;

// What the user had copied: an image with a custom type beside it, no text.
std::vector<PasteboardItem> userImage() {
    return {PasteboardItem{
        {{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\1", 10)},
         {QStringLiteral("application/x-example-custom"), QByteArray("\0\xff custom", 9)}}}};
}

// The application in front reacts to its copy chord by copying `copied` (none: copies nothing).
struct CopyingApplication {
    explicit CopyingApplication(
        const QString& bundleIdentifier = QStringLiteral("org.example.Editor")) {
        SimDesktop& desktop = simDesktop();
        const SimApplicationRef app = desktop.addApplication(200, bundleIdentifier);
        desktop.focus(app, desktop.addElement(app, AccessibilityRole::webArea));
        simKeyEvents().setAfterPost([this](const PostedKeyEvent& event) {
            if (!event.down || event.chord.key != 'c') {
                return;
            }
            chords.push_back(event.chord);
            if (copied) {
                simPasteboard().setItems(*copied);
            }
        });
    }
    std::optional<std::vector<PasteboardItem>> copied;
    std::vector<KeyChord> chords;
};

SelectionCapture makeCapture() {
    return SelectionCapture(SelectionCapture::Services{simPasteboard(), simPrimarySelection(),
                                                       simKeyEvents(), simHotkeys(), simWorkspace(),
                                                       simAccessibility(), simClipboardKeyChords()},
                            SelectionCapture::kTimeout_ms,
                            [](std::chrono::milliseconds duration, CancellationToken token) {
                                return sleepFor(duration, std::move(token));
                            });
}

// The target the translation hotkey's press makes.
InsertionTarget pressTarget() {
    return FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget();
}

// Runs one capture; the error kind when it failed.
std::variant<SelectionCapture::Result, Kind> runCapture(SelectionCapture& capture) {
    QCoro::Task<SelectionCapture::Result> task = capture.capture(pressTarget());
    EXPECT_TRUE(test::spinUntilReady(task));
    try {
        return test::resultOf(task);
    } catch (const SelectionCaptureError& error) {
        return error.kind();
    }
}

TEST(SelectionCaptureTest, CapturesTheSelectionAndGivesEveryTypeOfTheClipboardBack) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("  selected words ")}}}}};
    simPasteboard().setItems(userImage());
    SelectionCapture capture = makeCapture();

    const auto outcome = runCapture(capture);
    ASSERT_TRUE(std::holds_alternative<SelectionCapture::Result>(outcome));
    const auto& result = std::get<SelectionCapture::Result>(outcome);
    EXPECT_EQ(result.text, QStringLiteral("  selected words "));
    EXPECT_EQ(result.previousClipboard.items, userImage());
    EXPECT_EQ(simPasteboard().items(), userImage());
    ASSERT_EQ(app.chords.size(), 1u);
    EXPECT_EQ(app.chords[0], (KeyChord{'c', true, false}));
}

// Each application is copied from as its chords say: a key only where one copies safely, the
// primary selection read as it is where the application keeps its selection there, and nothing
// pressed in a password field, in a field whose application does not answer (it could be one),
// or where the application in front is not known. A terminal the table does not know is told
// by the focused element's role, and read through the primary selection. The primary
// selection counts only while the active window owns it. A terminal's text is marked as such.
TEST(SelectionCaptureTest, PressesACopyKeyOnlyWhereItIsSafe) {
    const CopyChord shifted{KeyChord{'c', true, true}, CopyChord::Source::clipboard};
    const CopyChord fromPrimary{KeyChord{}, CopyChord::Source::primarySelection};
    const CopyChord noKey{KeyChord{}, CopyChord::Source::none};
    struct Case {
        const char* name;
        std::optional<CopyChord> terminal;
        // The selection held by the primary selection.
        QString primary;
        bool passwordField;
        bool frontmostKnown;
        std::optional<KeyChord> pressed;
        std::variant<QString, Kind> expected;
        // The focused element's role (a web area by default), and whether it answers.
        AccessibilityRole role = AccessibilityRole::webArea;
        bool answers = true;
        // Whether the active window owns the primary selection.
        bool ownsPrimary = true;
        bool inTerminal = false;
        // Whether the focused element says its text can be changed, and whether the text is
        // marked as taken from an element that cannot be.
        bool editable = true;
        bool readOnly = false;
    };
    const std::vector<Case> cases = {
        {"an editor", std::nullopt, {}, false, true, KeyChord{'c', true}, QStringLiteral("sel")},
        {"a terminal with a copy key",
         shifted,
         {},
         false,
         true,
         KeyChord{'c', true, true},
         QStringLiteral("sel"),
         AccessibilityRole::webArea,
         true,
         true,
         true},
        {"a terminal that copies by selecting", fromPrimary, QStringLiteral("ls -la"), false, true,
         std::nullopt, QStringLiteral("ls -la"), AccessibilityRole::webArea, true, true, true},
        {"nothing selected there", fromPrimary, {}, false, true, std::nullopt, Kind::noSelection},
        {"a selection made last in another window", fromPrimary,
         QStringLiteral("The dog is small."), false, true, std::nullopt, Kind::noSelection,
         AccessibilityRole::webArea, true, false},
        {"a terminal known by its role", std::nullopt, QStringLiteral("La casa es grande.\n"),
         false, true, std::nullopt, QStringLiteral("La casa es grande.\n"),
         AccessibilityRole::terminal, true, true, true},
        {"a terminal known by its role, selection elsewhere", std::nullopt,
         QStringLiteral("The dog is small."), false, true, std::nullopt, Kind::noSelection,
         AccessibilityRole::terminal, true, false},
        {"a terminal without a safe key",
         noKey,
         {},
         false,
         true,
         std::nullopt,
         Kind::noSafeCopyKey},
        {"a password field", std::nullopt, {}, true, true, std::nullopt, Kind::secureField},
        {"a label",
         std::nullopt,
         {},
         false,
         true,
         KeyChord{'c', true},
         QStringLiteral("sel"),
         AccessibilityRole::staticText,
         true,
         true,
         false,
         false,
         true},
        {"a read-only view",
         std::nullopt,
         {},
         false,
         true,
         KeyChord{'c', true},
         QStringLiteral("sel"),
         AccessibilityRole::textArea,
         true,
         true,
         false,
         false,
         true},
        {"a page, whatever it says",
         std::nullopt,
         {},
         false,
         true,
         KeyChord{'c', true},
         QStringLiteral("sel"),
         AccessibilityRole::webArea,
         true,
         true,
         false,
         false,
         false},
        {"a field that does not answer",
         std::nullopt,
         {},
         false,
         true,
         std::nullopt,
         Kind::unverifiedField,
         AccessibilityRole::textField,
         false},
        {"no application in front",
         std::nullopt,
         {},
         false,
         false,
         std::nullopt,
         Kind::noSafeCopyKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        const QString id = QStringLiteral("org.example.App");
        if (c.terminal) {
            simClipboardKeyChords().addTerminal(id, PasteChord{}, *c.terminal);
        }
        CopyingApplication app(id);
        app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("sel")}}}}};
        SimElement& focused = *simDesktop().frontmost()->focusedElement;
        focused.password = c.passwordField;
        focused.role = c.role;
        focused.hangs = !c.answers;
        focused.editable = c.editable;
        simWorkspace().setActiveWindowOwnsPrimarySelection(c.ownsPrimary);
        if (!c.frontmostKnown) {
            simDesktop().clearFrontmost();
        }
        if (!c.primary.isEmpty()) {
            simPrimarySelection().setItems({PasteboardItem{{{kPlain, c.primary.toUtf8()}}}});
        }
        simPasteboard().setItems(userImage());
        SelectionCapture capture = makeCapture();

        const auto outcome = runCapture(capture);
        if (const auto* text = std::get_if<QString>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<SelectionCapture::Result>(outcome));
            const auto& result = std::get<SelectionCapture::Result>(outcome);
            EXPECT_EQ(result.text, *text);
            EXPECT_EQ(result.previousClipboard.items, userImage());
            EXPECT_EQ(result.inTerminal, c.inTerminal);
            EXPECT_EQ(result.readOnly, c.readOnly);
        } else {
            ASSERT_TRUE(std::holds_alternative<Kind>(outcome));
            EXPECT_EQ(std::get<Kind>(outcome), std::get<Kind>(c.expected));
        }
        const std::vector<KeyChord> expectedChords =
            c.pressed ? std::vector<KeyChord>{*c.pressed} : std::vector<KeyChord>{};
        EXPECT_EQ(app.chords, expectedChords);
        if (!c.pressed) {
            EXPECT_TRUE(simKeyEvents().events().empty()) << "no key at all";
        }
        EXPECT_EQ(simPasteboard().items(), userImage());
    }
}

// While the hotkey that asked for the capture is held, its grab would take the copy key: the
// key goes out once every key is up.
TEST(SelectionCaptureTest, TheCopyKeyWaitsUntilTheHotkeyIsReleased) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("label text")}}}}};
    simKeyEvents().setKeysDown(true);
    SelectionCapture capture = makeCapture();
    QCoro::Task<SelectionCapture::Result> task = capture.capture(pressTarget());
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(simKeyEvents().events().empty()) << "nothing posted while a key is down";

    simKeyEvents().setKeysDown(false);
    ASSERT_TRUE(test::spinUntilReady(task));
    EXPECT_EQ(test::resultOf(task).text, QStringLiteral("label text"));
    EXPECT_EQ(app.chords, std::vector<KeyChord>{(KeyChord{'c', true})});
    EXPECT_EQ(simHotkeys().keyboardYields(), 0) << "the grab ended with the keys";
}

// A key held for good (stuck, or the hotkey held on and on) does not stop the capture: after a
// while the copy is posted anyway, past the hotkey's grab, the poster releasing the held
// modifiers around it. The keyboard is not yielded, which would give the application the held
// chord's repeats.
TEST(SelectionCaptureTest, AKeyHeldOnAndOnDelaysTheCopyOnlySoLong) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("word")}}}}};
    simKeyEvents().setKeysDown(true);
    SelectionCapture capture = makeCapture();
    const auto outcome = runCapture(capture);
    ASSERT_TRUE(std::holds_alternative<SelectionCapture::Result>(outcome));
    EXPECT_EQ(std::get<SelectionCapture::Result>(outcome).text, QStringLiteral("word"));
    EXPECT_EQ(simHotkeys().keyboardYields(), 0);
}

TEST(SelectionCaptureTest, FailuresLeaveTheClipboardAsTheUserHadIt) {
    struct Case {
        const char* name;
        std::optional<std::vector<PasteboardItem>> copied;
        bool postingAllowed;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"nothing selected", std::nullopt, true, Kind::timedOut},
        {"an image copied",
         std::vector<PasteboardItem>{PasteboardItem{{{QStringLiteral("image/png"), "png"}}}}, true,
         Kind::noSelection},
        {"an empty text copied",
         std::vector<PasteboardItem>{PasteboardItem{{{kPlain, QByteArray()}}}}, true,
         Kind::noSelection},
        {"no permission to post keys", std::nullopt, false, Kind::eventPostingUnavailable},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        CopyingApplication app;
        app.copied = c.copied;
        simKeyEvents().setPostingAllowed(c.postingAllowed);
        simPasteboard().setItems(userImage());
        SelectionCapture capture = makeCapture();
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = runCapture(capture);
        ASSERT_TRUE(std::holds_alternative<Kind>(outcome)) << c.name;
        EXPECT_EQ(std::get<Kind>(outcome), c.expected) << c.name;
        EXPECT_EQ(simPasteboard().items(), userImage()) << c.name;
        if (c.expected == Kind::timedOut) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, SelectionCapture::kTimeout_ms)
                << c.name;
        }
    }
}

// An application that owns the clipboard (the user copied there before) copies the selection
// without claiming the clipboard anew, as Tk does: nothing tells of the change, but the text
// is taken all the same once the wait is over, and the user's copy comes back. The same text as
// before cannot be told from no copy.
TEST(SelectionCaptureTest, ACopyIntoTheApplicationsOwnClipboardIsTakenThoughUntold) {
    struct Case {
        const char* name;
        QByteArray userCopy;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"another text", QByteArrayLiteral("user clip"), QStringLiteral("selected words")},
        {"the same text", QByteArrayLiteral("selected words"), std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        CopyingApplication app;
        const std::vector<PasteboardItem> user{PasteboardItem{{{kPlain, c.userCopy}}}};
        simPasteboard().setItems(user);
        simKeyEvents().setAfterPost([](const PostedKeyEvent& event) {
            if (event.down && event.chord.key == 'c') {
                simPasteboard().replaceItemsUntold(
                    {PasteboardItem{{{kPlain, QByteArrayLiteral("selected words")}}}});
            }
        });
        SelectionCapture capture = makeCapture();
        const auto outcome = runCapture(capture);
        if (c.expected) {
            ASSERT_TRUE(std::holds_alternative<SelectionCapture::Result>(outcome)) << c.name;
            EXPECT_EQ(std::get<SelectionCapture::Result>(outcome).text, *c.expected) << c.name;
            EXPECT_EQ(simPasteboard().items(), user) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<Kind>(outcome)) << c.name;
            EXPECT_EQ(std::get<Kind>(outcome), Kind::timedOut) << c.name;
        }
    }
}

TEST(SelectionCaptureTest, AnEmptyClipboardIsEmptyAgainAfterTheCapture) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("word")}}}}};
    SelectionCapture capture = makeCapture();
    runCapture(capture);
    EXPECT_TRUE(simPasteboard().items().empty());
}

TEST(SelectionCaptureTest, ANewerCopyDuringTheCaptureIsNeverOverwritten) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    // The application copies an image (no text), and the user copies another one before the
    // deadline.
    app.copied = {{PasteboardItem{{{QStringLiteral("image/png"), "copied by the application"}}}}};
    simPasteboard().setItems(userImage());
    SelectionCapture capture = makeCapture();
    QCoro::Task<SelectionCapture::Result> task = capture.capture(pressTarget());
    const std::vector<PasteboardItem> newer{PasteboardItem{
        {{QStringLiteral("image/png"), QByteArrayLiteral("the user's newer copy")}}}};
    QTimer::singleShot(100ms, [&newer] { simPasteboard().setItems(newer); });
    ASSERT_TRUE(test::spinUntilReady(task));
    EXPECT_THROW(test::resultOf(task), SelectionCaptureError);
    EXPECT_EQ(simPasteboard().items(), newer);
}

TEST(SelectionCaptureTest, HoldsThePasteboardForTheWholeCapture) {
    test::ScopedPlatform platform;
    CopyingApplication app;
    SelectionCapture capture = makeCapture();
    QCoro::Task<SelectionCapture::Result> task = capture.capture(pressTarget());
    bool otherHadTurn = false;
    bool captureDoneFirst = false;
    auto other = [&]() -> QCoro::Task<void> {
        const AsyncMutex::Guard turn = co_await simPasteboard().exclusiveUse().lock();
        captureDoneFirst = task.isReady();
        otherHadTurn = true;
    };
    QCoro::Task<void> waiting = other();
    ASSERT_TRUE(test::spinUntilReady(task));
    ASSERT_TRUE(test::spinUntil([&] { return otherHadTurn; }));
    EXPECT_TRUE(captureDoneFirst);
}

} // namespace
} // namespace pemroy
