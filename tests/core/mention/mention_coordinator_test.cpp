/*
 * Drives a MentionCoordinator with repositories made by a git fixture, a settings store and a fake
 * panel. The tests cover which repository is loaded ahead of time, what the panel shows from the
 * cache, and what happens on commit, cancel, failure and a switch of repository. Snapshots arrive
 * asynchronously, so each test spins the event loop until the cache or the model reaches the
 * awaited state before it checks further.
 */
#include "core/mention/fake_mention_palette_panel.h"
#include "core/mention/git_fixture.h"
#include "core/mention/mention_coordinator.h"

#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

class MentionCoordinatorTest : public ::testing::Test {
protected:
    RegisteredRepository makeRepository(const QString& name, const QString& file) {
        const QString root = fixture_.makeRepository(name);
        test::GitFixture::write(root, file);
        return test::GitFixture::repository(root);
    }
    // The result tells whether the snapshot turned up, so callers assert on it before relying on
    // the cache.
    bool waitForCache(const QUuid& id) {
        return test::spinUntil([this, id] { return coordinator_.cachedSnapshot(id).has_value(); });
    }

    // Declaration order matters: the later members are built from references to the earlier ones,
    // and the coordinator, which uses git, panel and settings, is destroyed first.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    SettingsStore settings_{*platform_->defaults, events_};
    test::GitFixture fixture_;
    GitRepositoryService git_{{test::kGit}};
    test::FakeMentionPalettePanel panel_{localizer_};
    MentionCoordinator coordinator_{git_, panel_, settings_};
};

TEST_F(MentionCoordinatorTest, PrewarmLoadsTheLastUsedRepositoryElseTheFirst) {
    const RegisteredRepository a = makeRepository(QStringLiteral("a"), QStringLiteral("a.txt"));
    const RegisteredRepository b = makeRepository(QStringLiteral("b"), QStringLiteral("b.txt"));
    // b is second in the list, so loading it shows that the stored id beats list order.
    settings_.setMentionLastRepositoryId(b.id);
    coordinator_.prewarm({a, b});
    ASSERT_TRUE(waitForCache(b.id));
    // Only the chosen repository was loaded, so a snapshot of a seen later must come from the
    // second prewarm.
    EXPECT_FALSE(coordinator_.cachedSnapshot(a.id));

    // A fresh id matches no listed repository, which forces the fallback to the first.
    settings_.setMentionLastRepositoryId(QUuid::createUuid());
    coordinator_.prewarm({a, b});
    ASSERT_TRUE(waitForCache(a.id));
}

TEST_F(MentionCoordinatorTest, APaletteShowsTheCacheAtOnceAndCommitsRememberTheRepository) {
    const RegisteredRepository a = makeRepository(QStringLiteral("a"), QStringLiteral("a.txt"));
    coordinator_.prewarm({a});
    ASSERT_TRUE(waitForCache(a.id));

    std::optional<FileMention> committed;
    // Filled inside the slot, to prove that the setting is already stored when the signal fires.
    // Reading it after commit would not show the order.
    std::optional<QUuid> storedWhenCommitted;
    int cancels = 0;
    // Declared after the captured locals, so it is destroyed before them and its connections end
    // first.
    const QObject receiver;
    QObject::connect(&coordinator_, &MentionCoordinator::committed, &receiver,
                     [&](const FileMention& mention) {
                         committed = mention;
                         storedWhenCommitted = settings_.mentionLastRepositoryId();
                     });
    QObject::connect(&coordinator_, &MentionCoordinator::cancelled, &receiver, [&] { ++cancels; });
    coordinator_.present({a});
    EXPECT_TRUE(panel_.isVisible());
    // Shown from the cache before git has answered again.
    EXPECT_FALSE(panel_.model().isLoading());
    EXPECT_FALSE(panel_.model().candidates().isEmpty());

    panel_.cancel();
    EXPECT_EQ(cancels, 1);
    // Neither prewarming, presenting nor cancelling may store a last repository; only a commit
    // does.
    EXPECT_FALSE(settings_.mentionLastRepositoryId());

    coordinator_.present({a});
    const FileMention mention{QStringLiteral("a.txt"), a.path, a.name};
    panel_.commit(mention);
    EXPECT_EQ(committed, mention);
    EXPECT_EQ(storedWhenCommitted, a.id);
}

TEST_F(MentionCoordinatorTest, GitFailuresShowOnlyWithoutACachedSnapshot) {
    const RegisteredRepository a = makeRepository(QStringLiteral("a"), QStringLiteral("a.txt"));
    coordinator_.prewarm({a});
    ASSERT_TRUE(waitForCache(a.id));
    // The repository disappears: git now fails for it.
    QDir(a.path).removeRecursively();
    coordinator_.present({a});
    // With a cached snapshot isLoading is false from the start, so the wait below could pass
    // before git's failure came back.
    test::settle();
    ASSERT_TRUE(test::spinUntil([this] { return !panel_.model().isLoading(); }));
    EXPECT_FALSE(panel_.model().errorMessage());
    EXPECT_FALSE(panel_.model().candidates().isEmpty());

    // A new id with no cached snapshot, so the error has to be shown.
    const RegisteredRepository gone{QUuid::createUuid(), fixture_.path(QStringLiteral("gone")),
                                    QStringLiteral("gone")};
    coordinator_.present({gone});
    ASSERT_TRUE(test::spinUntil([this] { return panel_.model().errorMessage().has_value(); }));
    EXPECT_EQ(panel_.model().errorMessage(),
              MentionSourceError::notARepository().message(localizer_));
}

TEST_F(MentionCoordinatorTest, SwitchingRepositoryDropsTheEarlierLoad) {
    const RegisteredRepository a = makeRepository(QStringLiteral("a"), QStringLiteral("a.txt"));
    const RegisteredRepository b = makeRepository(QStringLiteral("b"), QStringLiteral("b.txt"));
    coordinator_.present({a, b});
    // Picked without any wait after present, while the load for a has had no event loop turn to
    // finish in.
    panel_.model().pickRepository(b.id);
    ASSERT_TRUE(waitForCache(b.id));
    // Gives a late result for a the chance to land; otherwise the next check might pass only
    // because it was too early.
    test::settle();
    EXPECT_FALSE(coordinator_.cachedSnapshot(a.id));
    EXPECT_EQ(panel_.model().selectedRepository(), b);
    ASSERT_TRUE(test::spinUntil([this] { return !panel_.model().candidates().isEmpty(); }));
    EXPECT_EQ(panel_.model().candidates().first().path, QStringLiteral("b.txt"));
}

} // namespace
} // namespace pemroy
