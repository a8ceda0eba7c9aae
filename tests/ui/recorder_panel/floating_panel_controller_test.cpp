/*
 * Drives a FloatingPanelController against a simulated platform and checks the window it owns and
 * the view model behind it. Tests call the controller as a dictation or translation would, then
 * read the result from the panel's geometry, flags and visibility and from the model's values. The
 * last tests follow a timed translation notice: showing it creates a dismissal timer, and that
 * timer's end clears the notice and hides the panel unless a dictation is using it. Timers are
 * fired by hand, so no test waits for real seconds to pass.
 */
#include "core/recorder_panel/recorder_panel_test_support.h"
#include "platform/sim/sim_desktop_compositing.h"
#include "support/scoped_platform.h"
#include "ui/recorder_panel/floating_panel_controller.h"
#include "ui/recorder_panel/floating_recorder_view.h"
#include "ui/recorder_panel/recorder_panel_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The constructor body runs after the members below are built, so a test starts with a panel that
// is set up but not yet shown.
class FloatingPanelControllerTest : public ::testing::Test {
protected:
    FloatingPanelControllerTest() { controller_.setupPanel(); }

    QWidget& panel() { return *controller_.panel(); }
    FloatingRecorderViewModel& model() { return controller_.viewModel(); }
    bool panelOnScreen() { return controller_.panel()->isVisible(); }

    // Where the panel belongs: 20 from the right edge and 96 above the bottom of the usable
    // area of the screen.
    static QPoint expectedPosition(const QWidget& panel) {
        // QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1 to
        // reach the true edge. With a usable area of 1920 x 1080 at the origin and a 420 x 300
        // panel, x is 1919 + 1 - 20 - 420 = 1480 and y is 1079 + 1 - 96 - 300 = 684.
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        return {visible.right() + 1 - 20 - panel.width(),
                visible.bottom() + 1 - 96 - panel.height()};
    }

    // Lets the removal of a translation notice run out, as its timer would.
    void fireDismissal() {
        // The timer must exist when this is called. Its timeout signal is invoked by name, which
        // runs whatever is connected to it at once, without an event loop.
        QTimer* timer = controller_.translationDismissalTimer();
        ASSERT_NE(timer, nullptr);
        QMetaObject::invokeMethod(timer, "timeout");
    }

    // The order of these members matters: the controller is built from the settings, the localizer
    // and the platform, so it comes last and is destroyed first.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    const SettingsStore settings_{*platform_->defaults, events_};
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    FloatingPanelController controller_{settings_, localizer_, test::panelTestFormatters(),
                                        *platform_->compositing};
};

TEST_F(FloatingPanelControllerTest, PanelIsAHiddenFloatingToolThatNeverTakesTheFocus) {
    ASSERT_NE(controller_.panel(), nullptr);
    ASSERT_NE(controller_.hostingView(), nullptr);
    EXPECT_FALSE(panelOnScreen());
    EXPECT_FALSE(model().isVisible());
    const Qt::WindowFlags flags = panel().windowFlags();
    // Window types share bits with one another, so the type is masked out and compared as a whole
    // instead of being tested like the single-bit hints below.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel().size(), QSize(420, 300));
    EXPECT_EQ(panel().pos(), expectedPosition(panel()));
}

// Without a compositing manager an X window's see-through pixels show black: the panel is
// opaque then, and follows a manager that starts or stops, staying where it is on screen.
TEST_F(FloatingPanelControllerTest, ThePanelIsSeeThroughOnlyWhereTheDesktopComposites) {
    // A cast to a reference throws if the object is of another type, so the test cannot go on with
    // the wrong one. The simulated desktop lets the test play a compositing manager that stops and
    // starts.
    auto& compositing = dynamic_cast<SimDesktopCompositing&>(*platform_->compositing);
    auto& window = dynamic_cast<RecorderPanelWindow&>(panel());
    controller_.show(DictationState::recording);
    const QPoint position = panel().pos();
    EXPECT_TRUE(window.isTranslucent());
    // The transcript's content draws no background of its own over the card: an opaque one was
    // never drawn on a desktop without a compositing manager, a black box.
    const auto* transcript =
        controller_.hostingView()->findChild<QLabel*>(QStringLiteral("transcriptText"));
    ASSERT_NE(transcript, nullptr);
    EXPECT_FALSE(transcript->parentWidget()->autoFillBackground());

    compositing.setActive(false);
    EXPECT_FALSE(window.isTranslucent());
    EXPECT_TRUE(panelOnScreen());
    EXPECT_EQ(panel().pos(), position);

    compositing.setActive(true);
    EXPECT_TRUE(window.isTranslucent());
    EXPECT_TRUE(panelOnScreen());
}

// The window manager is asked not to focus the panel (flags above); inside it, nothing would
// take the keyboard focus either, even if the panel were activated.
TEST_F(FloatingPanelControllerTest, NoPartOfThePanelTakesTheKeyboardFocus) {
    controller_.show(DictationState::recording);
    // findChildren searches the whole tree, nested widgets included. The check for an empty list
    // keeps the loop below from passing with nothing to look at.
    const QList<QWidget*> parts = panel().findChildren<QWidget*>();
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_EQ(panel().focusPolicy(), Qt::NoFocus);
    for (const QWidget* part : parts) {
        EXPECT_EQ(part->focusPolicy(), Qt::NoFocus)
            << part->metaObject()->className() << " " << part->objectName().toStdString();
    }
}

TEST_F(FloatingPanelControllerTest, APanelOnScreenStaysPutAndIsPlacedAfreshWhenItReturns) {
    controller_.show(DictationState::recording);
    ASSERT_TRUE(panelOnScreen());
    EXPECT_EQ(panel().pos(), expectedPosition(panel()));

    panel().move(10, 10); // the user dragged it
    // Both ways of bringing the panel up are tried while it is already visible; neither may move
    // it. Only the hide and show further down lead to a fresh placement.
    controller_.show(DictationState::encoding);
    controller_.showPanelIfNeeded();
    EXPECT_EQ(panel().pos(), QPoint(10, 10));

    controller_.hide();
    EXPECT_FALSE(panelOnScreen());
    EXPECT_FALSE(model().isVisible());
    controller_.show(DictationState::recording);
    EXPECT_EQ(panel().pos(), expectedPosition(panel()));
}

TEST_F(FloatingPanelControllerTest, UpdatesReachTheViewModel) {
    controller_.updateFormattingStatus(LanguageModelStatus::modelNotReady);
    controller_.updateFormattingSkipReason(FormattingSkipReason::transcriptTooLong);
    controller_.updateRecordingStopReason(RecordingStopReason::maximumDurationReached);
    EXPECT_EQ(model().formattingStatus(), LanguageModelStatus::modelNotReady);
    EXPECT_EQ(model().formattingSkipReason(), FormattingSkipReason::transcriptTooLong);
    EXPECT_EQ(model().recordingStopReason(), RecordingStopReason::maximumDurationReached);
    // An empty optional clears the earlier value, so a reason from one dictation need not linger
    // into the next.
    controller_.updateFormattingStatus(std::nullopt);
    controller_.updateFormattingSkipReason(std::nullopt);
    controller_.updateRecordingStopReason(std::nullopt);
    EXPECT_FALSE(model().formattingStatus());
    EXPECT_FALSE(model().formattingSkipReason());
    EXPECT_FALSE(model().recordingStopReason());
}

TEST_F(FloatingPanelControllerTest, ANoticeHoldsThePanelAgainstHide) {
    controller_.showTranslationInProgress();
    EXPECT_EQ(controller_.translationDismissalTimer(), nullptr) << "in progress stays";
    EXPECT_EQ(model().translationState(), TranslationDisplayState::inProgress());
    ASSERT_TRUE(panelOnScreen());

    // A translation in progress has no timer to end it, so the request to hide must leave both the
    // notice and the panel as they are.
    controller_.hide();
    EXPECT_TRUE(panelOnScreen());
    EXPECT_TRUE(model().isVisible());
    EXPECT_EQ(model().translationState(), TranslationDisplayState::inProgress());
}

TEST_F(FloatingPanelControllerTest, ANoticeRemovesItselfAndHidesThePanelUnlessADictationUsesIt) {
    struct Case {
        DictationState state;
        bool panelStays;
    };
    // What counts is the state at the moment the notice runs out. In the first four no dictation
    // is under way and the panel goes; in the other six it still has something to show and stays,
    // without the notice.
    const Case cases[] = {
        {DictationState::idle, false},      {DictationState::ready, false},
        {DictationState::completed, false}, {DictationState::failed, false},
        {DictationState::recording, true},  {DictationState::mentionSelecting, true},
        {DictationState::encoding, true},   {DictationState::transcribing, true},
        {DictationState::processing, true}, {DictationState::pasting, true},
    };
    for (const Case& c : cases) {
        const std::string name = toRaw(c.state).toStdString();
        // A case that keeps the panel leaves it on screen. By then its notice is gone, so this
        // hide takes effect and the next case starts from a hidden panel.
        controller_.hide();
        // The fan-out writes the state without showing the panel for a notice to ride on.
        model().setState(c.state);
        controller_.showTranslation(TranslationDisplayState::failed(QStringLiteral("no")), 3);
        ASSERT_NE(controller_.translationDismissalTimer(), nullptr) << name;
        EXPECT_EQ(controller_.translationDismissalTimer()->intervalAsDuration(),
                  std::chrono::seconds(3))
            << name;
        EXPECT_TRUE(panelOnScreen()) << name;

        fireDismissal();

        EXPECT_FALSE(model().translationState()) << name;
        EXPECT_EQ(controller_.translationDismissalTimer(), nullptr) << name;
        EXPECT_EQ(panelOnScreen(), c.panelStays) << name;
        EXPECT_EQ(model().isVisible(), c.panelStays) << name;
    }
}

TEST_F(FloatingPanelControllerTest, ShowingADictationDropsAPendingNotice) {
    model().setState(DictationState::ready);
    controller_.showTranslation(TranslationDisplayState::completed(), 2);
    // A QPointer turns null when its object is deleted, so the test can look at the timer later
    // whether it was destroyed at once or is still waiting to be.
    const QPointer<QTimer> pending = controller_.translationDismissalTimer();
    ASSERT_FALSE(pending.isNull());

    controller_.show(DictationState::recording);

    EXPECT_FALSE(model().translationState());
    EXPECT_EQ(controller_.translationDismissalTimer(), nullptr);
    // Even if its time had already come, the dropped removal does nothing.
    if (!pending.isNull()) {
        EXPECT_FALSE(pending->isActive());
        // Firing the dropped timer by hand shows that it can no longer hide the panel now used by
        // the recording.
        QMetaObject::invokeMethod(pending, "timeout");
    }
    EXPECT_TRUE(panelOnScreen());
    EXPECT_TRUE(model().isVisible());
}

TEST_F(FloatingPanelControllerTest, ANewNoticeReplacesTheOldAndRestartsTheTiming) {
    model().setState(DictationState::ready);
    controller_.showTranslation(TranslationDisplayState::completed(), 2);
    const QPointer<QTimer> first = controller_.translationDismissalTimer();
    controller_.showTranslation(TranslationDisplayState::completed(), 2);
    QTimer* second = controller_.translationDismissalTimer();
    ASSERT_NE(second, nullptr);
    // If the first timer is already deleted, data() is null and this still holds, since the second
    // is known not to be null.
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(second->intervalAsDuration(), std::chrono::seconds(2));

    // The first removal's time comes: nothing happens.
    if (!first.isNull()) {
        EXPECT_FALSE(first->isActive());
        QMetaObject::invokeMethod(first, "timeout");
    }
    EXPECT_TRUE(panelOnScreen());
    EXPECT_EQ(model().translationState(), TranslationDisplayState::completed());

    // The second timer alone still works: with the state at ready, its end takes the panel away.
    fireDismissal();
    EXPECT_FALSE(panelOnScreen());
}

} // namespace
} // namespace pemroy
