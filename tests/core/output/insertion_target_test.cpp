#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/frontmost_app_detector.h"
#include "platform/sim/sim_desktop.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kQtPid = 100;
constexpr qint64 kTargetPid = 200;
constexpr qint64 kOtherPid = 300;

QCoro::Task<void> skipPause(std::chrono::milliseconds, CancellationToken token) {
    co_await sleepFor(0ms, std::move(token));
}

// A desktop where the user dictates into the target window: a Qt program behind it keeps its
// field focused on the accessibility bus, and a third program's window takes pastes too. What
// each case arranges happens between the press, which makes the target, and the insertion.
struct TargetDesk {
    TargetDesk() {
        SimDesktop& desktop = simDesktop();
        qt = desktop.addApplication(kQtPid, QStringLiteral("org.example.QtNotes"));
        qtField = desktop.addElement(qt, AccessibilityRole::textArea, QStringLiteral("keep this"));
        qt->keepsFocusBehind = true;
        desktop.focus(qt, qtField);
        other = desktop.addApplication(kOtherPid, QStringLiteral("org.example.Other"));
        otherField = desktop.addElement(other, AccessibilityRole::textField, QStringLiteral("url"));
        desktop.focus(other, otherField);
        target = desktop.addApplication(kTargetPid, QStringLiteral("Tk"), QStringLiteral("Notes"));
        targetField =
            desktop.addElement(target, AccessibilityRole::textField, QStringLiteral("tk "));
        target->onAccessibilityBus = false;
        desktop.focus(target, targetField);
        desktop.showWindow(target);
        desktop.showWindow(other);
        simPasteboard().setText(QStringLiteral("user clip"));
    }

    ClipboardPasteInserter inserter() const {
        return ClipboardPasteInserter(simPasteboard(), simPrimarySelection(), simWorkspace(),
                                      simAccessibility(), simKeyEvents(), simClipboardKeyChords(),
                                      localizer, &skipPause);
    }

    const Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    SimApplicationRef qt;
    SimElementRef qtField;
    SimApplicationRef other;
    SimElementRef otherField;
    SimApplicationRef target;
    SimElementRef targetField;
};

// The text goes into the window that had the keyboard focus at the press, and only there: never
// into a field that another program keeps reporting focused from behind, never into the window
// the user switched to since, never into another field of the window the user clicked while
// speaking. Where the target cannot get it, nothing is written anywhere: the text stays on the
// clipboard and the failure names the window.
TEST(InsertionTargetTest, TheTextGoesOnlyIntoTheTargetMadeAtThePress) {
    struct Case {
        const char* name;
        // What the desktop looks like at the press.
        std::function<void(TargetDesk&)> atPress;
        // What the user does after the press, before the insertion.
        std::function<void(TargetDesk&)> afterPress;
        QString targetText;
        QString otherText;
        // The key of the failure's message, which names the window where it is a format; none
        // when the text went in.
        const char* failure;
    };
    const char* windowGone = "output.paste.targetWindowLostFocus";
    const char* fieldGone = "output.paste.targetLostFocus";
    const auto nothing = [](TargetDesk&) {};
    const Case cases[] = {
        {"a window off the bus in front of a Qt field that reports the focus", nothing, nothing,
         QStringLiteral("tk dictated"), QStringLiteral("url"), nullptr},
        {"a window of another host, whose process is unknown",
         [](TargetDesk& d) { d.target->processKnown = false; }, nothing,
         QStringLiteral("tk dictated"), QStringLiteral("url"), nullptr},
        {"the user switches to another window as the target is pictured before the key", nothing,
         [](TargetDesk&) {
             simWorkspace().setWhilePictured([] { simDesktop().setFrontmost(kOtherPid); });
         },
         QStringLiteral("tk "), QStringLiteral("url"), windowGone},
        {"the user switched windows and the window manager does not bring the target back", nothing,
         [](TargetDesk& d) {
             d.target->acceptsActivation = false;
             simDesktop().setFrontmost(kOtherPid);
         },
         QStringLiteral("tk "), QStringLiteral("url"), windowGone},
        {"a window of another host the user switched away from, which cannot be brought back",
         [](TargetDesk& d) { d.target->processKnown = false; },
         [](TargetDesk&) { simDesktop().setFrontmost(kOtherPid); }, QStringLiteral("tk "),
         QStringLiteral("url"), windowGone},
        {"a page whose focused element is no field, the address bar clicked while speaking",
         [](TargetDesk& d) {
             d.target->onAccessibilityBus = true;
             d.targetField->role = AccessibilityRole::other;
         },
         [](TargetDesk& d) {
             const SimElementRef addressBar = simDesktop().addElement(
                 d.target, AccessibilityRole::textField, QStringLiteral("https://example.org"));
             simDesktop().focus(d.target, addressBar);
             d.otherField = addressBar;
         },
         QStringLiteral("tk "), QStringLiteral("https://example.org"), fieldGone},
        {"a captured field that still reports the focus the address bar took while speaking",
         [](TargetDesk& d) {
             d.target->onAccessibilityBus = true;
             d.targetField->selectedTextWrites = SimWriteResponse::ignore;
         },
         [](TargetDesk& d) {
             const SimElementRef addressBar = simDesktop().addElement(
                 d.target, AccessibilityRole::textField, QStringLiteral("https://example.org"));
             simDesktop().focus(d.target, addressBar);
             d.targetField->reportsFocusLeft = true;
             d.otherField = addressBar;
         },
         QStringLiteral("tk dictated"), QStringLiteral("https://example.org"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        TargetDesk desk;
        c.atPress(desk);
        const InsertionTarget target =
            FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget();
        ASSERT_TRUE(target.window);
        ClipboardPasteInserter inserter = desk.inserter();
        inserter.prepare(target);
        c.afterPress(desk);
        QCoro::Task<void> insertion = inserter.insert(QStringLiteral("dictated"), target);
        ASSERT_TRUE(test::spinUntilReady(insertion));
        QString failure;
        try {
            test::resultOf(insertion);
        } catch (const VoiceInputError& error) {
            failure = error.detail();
            EXPECT_EQ(error.pasteFailure(), VoiceInputError::PasteFailure::targetLostFocus);
        }
        const QString expected =
            c.failure == nullptr ? QString()
            : c.failure == windowGone
                ? desk.localizer.format(QString::fromUtf8(c.failure), {QStringLiteral("Notes")})
                : desk.localizer.text(QString::fromUtf8(c.failure));
        EXPECT_EQ(failure, expected);
        EXPECT_EQ(desk.qtField->value, QStringLiteral("keep this"));
        EXPECT_EQ(desk.targetField->value, c.targetText);
        EXPECT_EQ(desk.otherField->value, c.otherText);
        if (c.failure != nullptr) {
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("dictated"))
                << "the text waits on the clipboard";
            EXPECT_EQ(
                desk.qtField->selectedTextWriteCount + desk.otherField->selectedTextWriteCount, 0);
        }
    }
}

// Where no field was captured, the window's picture that the paste is judged by is taken while
// the text is made, so that the paste waits for one picture more before its key, not for the
// window to settle.
TEST(InsertionTargetTest, TheWindowIsPicturedAheadAndOnceMoreBeforeTheKey) {
    test::ScopedPlatform platform;
    TargetDesk desk;
    const InsertionTarget target =
        FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget();
    ClipboardPasteInserter inserter = desk.inserter();
    inserter.prepare(target);
    EXPECT_EQ(simWorkspace().watchCount(), 1);
    int looksBeforeTheKey = -1;
    simKeyEvents().setAfterPost([&](const PostedKeyEvent& event) {
        if (event.down && looksBeforeTheKey < 0) {
            looksBeforeTheKey = simWorkspace().lookCount();
        }
    });
    QCoro::Task<void> insertion = inserter.insert(QStringLiteral("dictated"), target);
    ASSERT_TRUE(test::spinUntilReady(insertion));
    test::resultOf(insertion);
    EXPECT_EQ(simWorkspace().watchCount(), 1) << "the watch begun ahead was the paste's";
    EXPECT_EQ(looksBeforeTheKey, 1) << "one picture before the key";
    EXPECT_EQ(desk.targetField->value, QStringLiteral("tk dictated"));

    // A field captured at the press judges the paste itself, a terminal its asking for the
    // text: no window is pictured for them.
    test::ScopedPlatform again;
    TargetDesk onTheBus;
    onTheBus.target->onAccessibilityBus = true;
    const InsertionTarget withField =
        FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget();
    ASSERT_TRUE(withField.element);
    onTheBus.inserter().prepare(withField);
    onTheBus.target->onAccessibilityBus = false;
    simClipboardKeyChords().addTerminal(QStringLiteral("Tk"));
    onTheBus.inserter().prepare(
        FrontmostAppDetector(simWorkspace(), simAccessibility()).captureTarget());
    EXPECT_EQ(simWorkspace().watchCount(), 0);
}

} // namespace
} // namespace pemroy
