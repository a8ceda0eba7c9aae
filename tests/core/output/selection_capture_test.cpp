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
        desktop.focus(app, desktop.addElement(app, QStringLiteral("AXWebArea")));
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
    return SelectionCapture(simPasteboard(), simKeyEvents(), simWorkspace(),
                            simClipboardKeyChords(), SelectionCapture::kTimeout_ms,
                            [](std::chrono::milliseconds duration, CancellationToken token) {
                                return sleepFor(duration, std::move(token));
                            });
}

// Runs one capture; the error kind when it failed.
std::variant<SelectionCapture::Result, Kind> runCapture(SelectionCapture& capture) {
    QCoro::Task<SelectionCapture::Result> task = capture.capture();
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

TEST(SelectionCaptureTest, TerminalsGetTheShiftedCopyChord) {
    test::ScopedPlatform platform;
    simClipboardKeyChords().addTerminal(QStringLiteral("org.gnome.Terminal"));
    CopyingApplication app(QStringLiteral("org.gnome.Terminal"));
    app.copied = {{PasteboardItem{{{kPlain, QByteArrayLiteral("ls -la")}}}}};
    SelectionCapture capture = makeCapture();
    runCapture(capture);
    ASSERT_EQ(app.chords.size(), 1u);
    EXPECT_EQ(app.chords[0], (KeyChord{'c', true, true}));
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
    QCoro::Task<SelectionCapture::Result> task = capture.capture();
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
    QCoro::Task<SelectionCapture::Result> task = capture.capture();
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
