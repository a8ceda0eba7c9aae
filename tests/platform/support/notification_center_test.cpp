/*
 * Pins down which observers a post reaches: those registered under the posted name whose context
 * object still lives and whose id has not been removed. The tests look at the results right after
 * post returns, with no event loop running, so they rely on delivery happening inside the call.
 */
#include "platform/support/notification_center.h"

#include <gtest/gtest.h>

#include <memory>

namespace pemroy {
namespace {

TEST(NotificationCenterTest, DeliversByNameWithUserInfo) {
    NotificationCenter center;
    QObject context;
    QStringList seen;
    center.addObserver(QStringLiteral("a"), &context, [&](const Notification& n) {
        seen.append(n.name + QLatin1Char('=') + n.userInfo.value(QStringLiteral("k")).toString());
    });
    // Nothing observes "b", so this post must leave the list empty; a stray delivery would put
    // "b=" in front of "a=v".
    center.post(QStringLiteral("b"));
    center.post(QStringLiteral("a"), {{QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(seen, QStringList{QStringLiteral("a=v")});
}

TEST(NotificationCenterTest, DestroyedContextGetsNoCall) {
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("a"), context.get(), [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("a"));
    context.reset();
    center.post(QStringLiteral("a"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, ObserverDestroyedByAnEarlierObserverIsSkipped) {
    NotificationCenter center;
    QObject first;
    auto second = std::make_unique<QObject>();
    int secondCalls = 0;
    // This callback destroys the second context while post is still going through the observers,
    // so whether a context lives has to be checked just before its call, not once at the start.
    // The test also needs delivery in order of registration.
    center.addObserver(QStringLiteral("a"), &first, [&](const Notification&) { second.reset(); });
    center.addObserver(QStringLiteral("a"), second.get(),
                       [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("a"));
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenterTest, RemovedObserverGetsNoCall) {
    NotificationCenter center;
    QObject context;
    int calls = 0;
    const auto id =
        center.addObserver(QStringLiteral("a"), &context, [&](const Notification&) { ++calls; });
    center.removeObserver(id);
    center.post(QStringLiteral("a"));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace pemroy
