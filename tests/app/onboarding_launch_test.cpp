/*
 * Starts the program in a test rig with simulated permissions and checks when the onboarding
 * window comes up and how it behaves. The simulators are set before rig.launch(), because the
 * launch is what decides whether a window opens, and DictationRig::settle() runs before the
 * results are read. The first test goes through a table of permission states; the second leaves
 * accessibility missing so that it has a window to work with.
 */
#include "app/app_delegate.h"

#include "app/dictation_test_rig.h"
#include "support/log_lines.h"
#include "ui/onboarding/onboarding_view.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::DictationRig;

TEST(OnboardingLaunchTest, OpensAtLaunchOnlyWhileAPermissionIsMissing) {
    struct Case {
        const char* name;
        MicrophoneAuthorization microphone;
        bool trusted;
        // The step the window should open at; nullopt means that no window is expected.
        std::optional<int> step;
    };
    // In the "microphone not asked yet" row both permissions are missing, and the microphone step
    // is the one expected: it comes before accessibility.
    const Case cases[] = {
        {"both granted", MicrophoneAuthorization::authorized, true, std::nullopt},
        {"no microphone", MicrophoneAuthorization::denied, true,
         OnboardingViewModel::kMicrophoneStep},
        {"microphone not asked yet", MicrophoneAuthorization::notDetermined, false,
         OnboardingViewModel::kMicrophoneStep},
        {"not trusted", MicrophoneAuthorization::authorized, false,
         OnboardingViewModel::kAccessibilityStep},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that a window or timer of the row before cannot satisfy the
        // checks.
        DictationRig rig;
        simAudioInput().setMicrophoneAuthorization(c.microphone);
        simAccessibility().setTrusted(c.trusted);
        AppDelegate& delegate = rig.launch();
        DictationRig::settle();
        OnboardingView* window = delegate.onboarding().window();
        // Accessibility is watched only while a window shows it.
        const PermissionManager& permissions = rig.program->permissions;
        if (!c.step) {
            EXPECT_EQ(window, nullptr) << c.name;
            EXPECT_EQ(permissions.monitoringTimer(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name;
        EXPECT_EQ(window->viewModel().currentStep(), *c.step) << c.name;
        EXPECT_GE(test::loggedLineCount(
                      QStringLiteral("Onboarding window shown at step %1").arg(*c.step), 400),
                  1)
            << c.name;
        // The dictation is ready all the same.
        EXPECT_EQ(rig.state(), DictationState::ready) << c.name;
        ASSERT_NE(permissions.monitoringTimer(), nullptr) << c.name;
        EXPECT_TRUE(permissions.monitoringTimer()->isActive()) << c.name;
        window->hide();
        // The timer must be gone after the hide, not merely stopped, hence the null check that
        // follows.
        DictationRig::settle();
        EXPECT_EQ(permissions.monitoringTimer(), nullptr) << c.name;
    }
}

TEST(OnboardingLaunchTest, ActivationMovesTheWindowLevelAndSettingsOpenThroughTheDesktop) {
    DictationRig rig;
    simAccessibility().setTrusted(false);
    AppDelegate& delegate = rig.launch();
    DictationRig::settle();
    OnboardingWindowController& onboarding = delegate.onboarding();
    ASSERT_NE(onboarding.window(), nullptr);
    EXPECT_TRUE(onboarding.isFloating());
    delegate.applicationWillResignActive();
    EXPECT_FALSE(onboarding.isFloating());
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(onboarding.isFloating());

    // Searched within the accessibility step, so that a button of the same name in another step is
    // not the one clicked.
    auto* openSettings = onboarding.window()
                             ->findChild<QWidget*>(QStringLiteral("accessibilityStep"))
                             ->findChild<QPushButton*>(QStringLiteral("openSettingsButton"));
    ASSERT_NE(openSettings, nullptr);
    openSettings->click();
    ASSERT_EQ(rig.openedPanes.size(), 1u);
    EXPECT_EQ(rig.openedPanes[0], DesktopSettings::Pane::accessibility);
}

} // namespace
} // namespace pemroy
