/*
 * Runs the permission manager against simulated microphone and accessibility backends, so system
 * answers can change under a live manager. The fixture counts accessibilityDidChange announcements
 * in posts_, apart from the manager's own status signals, because the tests distinguish a status
 * being assigned from a change being announced. A test sets the simulated system, triggers a
 * direct check, a hand-driven tick of the watch, a desktop switch or a request, then reads status
 * and count. Managers are locals of the test bodies, so they are gone before the fixture's
 * platform and events.
 */
#include "core/permissions/permission_manager.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace pemroy {
namespace {

// The request's answer, once the desktop has given it.
bool requested(PermissionManager& manager) {
    // False means either that the request never became ready or that it resolved to false. The &&
    // keeps the result from being read out of an unfinished task.
    QCoro::Task<bool> request = manager.requestAccessibilityPermission();
    return test::spinUntilReady(request) && test::resultOf(request);
}

// Counts accessibilityDidChange announcements for the life of the fixture.
class PermissionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&events_, &ApplicationEvents::accessibilityDidChange, &observerContext_,
                         [this] { ++posts_; });
    }

    // One tick of the watch, then the main-thread call it queued.
    static void tick(PermissionManager& manager) {
        // A fatal failure here returns from this helper only, and the calling test runs on.
        ASSERT_NE(manager.monitoringTimer(), nullptr);
        // Firing the signal by name runs the connected slots at once, without waiting for the
        // timer's interval. The check itself is only queued by this, so the next line has to
        // deliver it.
        QMetaObject::invokeMethod(manager.monitoringTimer(), "timeout");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // Members are destroyed in reverse order: the context object goes before the events object it
    // listens to, and the platform goes last.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    QObject observerContext_;
    int posts_ = 0;
};

TEST(PermissionStatusTest, RawValuesAreExactlyTheFourNames) {
    for (const auto status : {PermissionStatus::unknown, PermissionStatus::granted,
                              PermissionStatus::denied, PermissionStatus::restricted}) {
        EXPECT_EQ(permissionStatusFromRaw(toRaw(status)), status) << toRaw(status).toStdString();
    }
    EXPECT_EQ(toRaw(PermissionStatus::granted), QStringLiteral("granted"));
    // Matching is exact: a capital letter, an empty string, a leading space and the system's own
    // word "authorized" all give no status instead of a near match.
    for (const char* raw : {"Granted", "", " denied", "authorized"}) {
        EXPECT_EQ(permissionStatusFromRaw(QString::fromUtf8(raw)), std::nullopt) << raw;
    }
}

TEST_F(PermissionManagerTest, MicrophoneStatusFollowsTheSystemOnEveryCheck) {
    struct Case {
        const char* name;
        MicrophoneAuthorization system;
        PermissionStatus expected;
    };
    const Case cases[] = {
        {"not determined", MicrophoneAuthorization::notDetermined, PermissionStatus::unknown},
        {"restricted", MicrophoneAuthorization::restricted, PermissionStatus::restricted},
        {"denied", MicrophoneAuthorization::denied, PermissionStatus::denied},
        {"authorized", MicrophoneAuthorization::authorized, PermissionStatus::granted},
        {"value outside the known ones", static_cast<MicrophoneAuthorization>(7),
         PermissionStatus::unknown},
        {"negative value", static_cast<MicrophoneAuthorization>(-1), PermissionStatus::unknown},
    };
    for (const Case& c : cases) {
        // A new manager for each case starts with no earlier status. The system value is set after
        // construction, so the expected status can only come from the checks.
        PermissionManager manager(*platform_->audioInput, *platform_->accessibility, events_);
        int changes = 0;
        QObject::connect(&manager, &PermissionManager::microphoneStatusChanged,
                         [&changes] { ++changes; });
        simAudioInput().setMicrophoneAuthorization(c.system);
        manager.checkMicrophonePermission();
        manager.checkMicrophonePermission();
        EXPECT_EQ(manager.microphoneStatus(), c.expected) << c.name;
        // Observers hear every assignment, also an unchanged one.
        EXPECT_EQ(changes, 2) << c.name;
        EXPECT_EQ(manager.accessibilityStatus(), PermissionStatus::unknown) << c.name;
    }
    // Six cases with two checks each make twelve microphone assignments, among them changes to
    // granted, and none is announced as an accessibility change.
    EXPECT_EQ(posts_, 0);
}

TEST_F(PermissionManagerTest, FirstCheckOfATrustedProcessPostsOnce) {
    PermissionManager manager(*platform_->audioInput, *platform_->accessibility, events_);
    int changes = 0;
    QObject::connect(&manager, &PermissionManager::accessibilityStatusChanged,
                     [&changes] { ++changes; });
    manager.checkAccessibilityPermission();
    EXPECT_EQ(manager.accessibilityStatus(), PermissionStatus::granted);
    EXPECT_EQ(posts_, 1);
    // The second check assigns granted over granted: observers of the status hear it again, which
    // makes two changes, but nothing is announced because the status was granted already.
    manager.checkAccessibilityPermission();
    EXPECT_EQ(posts_, 1);
    EXPECT_EQ(changes, 2);
}

TEST_F(PermissionManagerTest, UntrustedProcessReadsDeniedWithoutPost) {
    simAccessibility().setTrusted(false);
    PermissionManager manager(*platform_->audioInput, *platform_->accessibility, events_);
    // Going from unknown to denied is a change of status, yet only reaching granted is announced.
    manager.checkAccessibilityPermission();
    EXPECT_EQ(manager.accessibilityStatus(), PermissionStatus::denied);
    EXPECT_EQ(posts_, 0);
}

TEST_F(PermissionManagerTest, WatchSeesRevokeAndGrant) {
    PermissionManager manager(*platform_->audioInput, *platform_->accessibility, events_);
    manager.checkMicrophonePermission();
    manager.checkAccessibilityPermission();
    manager.startMonitoring();
    // The one announcement belongs to the direct check, from unknown to granted. The counts below
    // build on it.
    ASSERT_EQ(posts_, 1);

    simAccessibility().setTrusted(false);
    tick(manager);
    EXPECT_EQ(manager.accessibilityStatus(), PermissionStatus::denied);
    EXPECT_EQ(posts_, 1) << "revoking posts nothing";

    // The microphone is changed while the watch runs, so the last expectation would fail if a tick
    // read it. Its status is still the granted one from the direct check at the start.
    simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    simAccessibility().setTrusted(true);
    tick(manager);
    EXPECT_EQ(manager.accessibilityStatus(), PermissionStatus::granted);
    EXPECT_EQ(posts_, 2) << "granting again posts once";
    tick(manager);
    EXPECT_EQ(posts_, 2) << "staying granted posts nothing";
    EXPECT_EQ(manager.microphoneStatus(), PermissionStatus::granted)
        << "the watch does not read the microphone";
}

// The user switches the desktop's accessibility off and on outside the program: the status
// follows at once, with no watch running, and comes back on with one announcement. Asking for
// the permission switches it on; a manager that is gone hears nothing.
TEST_F(PermissionManagerTest, StatusFollowsTheDesktopSwitchAndTheRequestTurnsItOn) {
    auto manager = std::make_unique<PermissionManager>(*platform_->audioInput,
                                                       *platform_->accessibility, events_);
    manager->checkAccessibilityPermission();
    ASSERT_EQ(manager->accessibilityStatus(), PermissionStatus::granted);
    ASSERT_EQ(posts_, 1);
    // With no timer there is nothing to poll, so the status changes below must come from the
    // backend's own notification.
    ASSERT_EQ(manager->monitoringTimer(), nullptr);

    simAccessibility().setAccessibilitySwitch(false);
    EXPECT_EQ(manager->accessibilityStatus(), PermissionStatus::denied);
    simAccessibility().setAccessibilitySwitch(true);
    EXPECT_EQ(manager->accessibilityStatus(), PermissionStatus::granted);
    EXPECT_EQ(posts_, 2) << "allowed again: the hotkeys are registered again";

    // The request has to do the switching itself: it starts from denied, turns the switch on,
    // answers true and brings the third announcement.
    simAccessibility().setAccessibilitySwitch(false);
    EXPECT_TRUE(requested(*manager));
    EXPECT_TRUE(simAccessibility().accessibilitySwitch());
    EXPECT_EQ(manager->accessibilityStatus(), PermissionStatus::granted);
    EXPECT_EQ(posts_, 3);

    // Trust is separate from the switch, so a request can fail although accessibility is on. The
    // status then reads denied.
    simAccessibility().setTrusted(false);
    EXPECT_FALSE(requested(*manager)) << "on, but keys cannot be sent";
    EXPECT_EQ(manager->accessibilityStatus(), PermissionStatus::denied);

    manager.reset();
    simAccessibility().setAccessibilitySwitch(false);
    simAccessibility().setAccessibilitySwitch(true);
    EXPECT_EQ(posts_, 3);
}

TEST_F(PermissionManagerTest, TickChecksInALaterCallAndOnlyWhileTheManagerLives) {
    auto manager = std::make_unique<PermissionManager>(*platform_->audioInput,
                                                       *platform_->accessibility, events_);
    manager->startMonitoring();
    // The baseline is taken after the watch starts, so a check made while starting would not be
    // counted as the tick's.
    const int checksBefore = simAccessibility().trustChecks();

    QMetaObject::invokeMethod(manager->monitoringTimer(), "timeout");
    EXPECT_EQ(simAccessibility().trustChecks(), checksBefore) << "no check inside the tick";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(simAccessibility().trustChecks(), checksBefore + 1);

    // This tick leaves a check in the queue and the manager is destroyed before delivery. Sending
    // the posted events must then run nothing: the check count stays at one above the baseline.
    QMetaObject::invokeMethod(manager->monitoringTimer(), "timeout");
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(simAccessibility().trustChecks(), checksBefore + 1);
    // The single announcement is from the first tick, which took the status from unknown to
    // granted.
    EXPECT_EQ(posts_, 1);
}

TEST_F(PermissionManagerTest, StartingTheWatchAgainLeavesOneTwoSecondTimer) {
    PermissionManager manager(*platform_->audioInput, *platform_->accessibility, events_);
    manager.startMonitoring();
    // QPointer turns null when its object is deleted. No events are processed between the two
    // starts, so a null pointer proves the old timer was deleted on the spot and not left for the
    // event loop.
    const QPointer<QTimer> first = manager.monitoringTimer();
    manager.startMonitoring();

    EXPECT_TRUE(first.isNull());
    const QList<QTimer*> timers = manager.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front(), manager.monitoringTimer());
    EXPECT_TRUE(timers.front()->isActive());
    EXPECT_FALSE(timers.front()->isSingleShot());
    EXPECT_EQ(timers.front()->intervalAsDuration(), std::chrono::milliseconds(2000));
}

} // namespace
} // namespace pemroy
