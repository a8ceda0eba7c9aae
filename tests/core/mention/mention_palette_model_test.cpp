/*
 * Exercises the palette model without a panel or git: the tests hand it snapshots and errors
 * directly. A session begins with a repository list and a preferred id, apply then delivers the
 * result of a load, and tabs, query, selection and preview follow from that. Most effects are
 * visible as soon as the call returns; only the file preview needs the event loop to run.
 */
#include "core/mention/mention_palette_model.h"

#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The path does not exist on disk, so any preview read under it fails. Each call makes a new id,
// which is why tests share the fixture's a_ and b_.
RegisteredRepository repo(const char* name) {
    return RegisteredRepository{QUuid::createUuid(), QStringLiteral("/nonexistent/") + name,
                                QString::fromLatin1(name)};
}

// The letters are the two columns of git's short status: index first, then working tree, with a
// blank for no change.
ChangedFile change(const char* path, char index, char worktree) {
    return ChangedFile{QString::fromLatin1(path), QLatin1Char(index), QLatin1Char(worktree)};
}

class MentionPaletteModelTest : public ::testing::Test {
protected:
    RepositorySnapshot snapshotOf(const RegisteredRepository& repository,
                                  QList<ChangedFile> changes, QStringList files) {
        return RepositorySnapshot::make(repository, std::move(changes), std::move(files));
    }

    // The localizer is built from the platform, and the model from the localizer and the loader,
    // so this order must stay.
    test::ScopedPlatform platform_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    MentionFilePreviewLoader loader_;
    MentionPaletteModel model_{localizer_, loader_};
    RegisteredRepository a_ = repo("a");
    RegisteredRepository b_ = repo("b");
};

TEST_F(MentionPaletteModelTest, SessionsSelectTheRepositoryAndStartLoading) {
    model_.beginSession({a_, b_}, b_.id);
    EXPECT_EQ(model_.selectedRepository(), b_);
    EXPECT_TRUE(model_.isLoading());
    // An id that is not in the list falls back to the first repository.
    model_.beginSession({a_, b_}, QUuid::createUuid());
    EXPECT_EQ(model_.selectedRepository(), a_);
    // With an empty list nothing is selected, even though an id is given.
    model_.beginSession({}, a_.id);
    EXPECT_FALSE(model_.selectedRepository());
}

TEST_F(MentionPaletteModelTest, CandidatesFromASnapshot) {
    model_.beginSession({a_}, std::nullopt);
    model_.apply(snapshotOf(a_,
                            {change("added.c", 'A', ' '), change("new.txt", '?', '?'),
                             change("wt.c", ' ', 'M'), change("gone.c", ' ', 'D'),
                             change("both.c", 'M', 'M')},
                            {QStringLiteral("x.c")}));
    EXPECT_FALSE(model_.isLoading());
    EXPECT_EQ(model_.tab(), MentionPaletteModel::Tab::changes);
    using C = MentionPaletteModel::Candidate;
    EXPECT_EQ(model_.candidates(),
              (QList<C>{C{QStringLiteral("added.c"), QStringLiteral("A"), true, false},
                        C{QStringLiteral("new.txt"), QStringLiteral("??"), false, false},
                        C{QStringLiteral("wt.c"), QStringLiteral("M"), false, false},
                        C{QStringLiteral("gone.c"), QStringLiteral("D"), false, true},
                        C{QStringLiteral("both.c"), QStringLiteral("MM"), true, false}}));
    model_.setTab(MentionPaletteModel::Tab::allFiles);
    // This tab lists the snapshot's files alone, with no status; the changed paths are not mixed
    // in.
    EXPECT_EQ(model_.candidates(),
              (QList<C>{C{QStringLiteral("x.c"), std::nullopt, false, false}}));
}

TEST_F(MentionPaletteModelTest, NoChangesSwitchesToAllFilesOnlyWhenNothingWasTyped) {
    model_.beginSession({a_}, std::nullopt);
    model_.apply(snapshotOf(a_, {}, {QStringLiteral("x.c")}));
    EXPECT_EQ(model_.tab(), MentionPaletteModel::Tab::allFiles);

    // The session before ended on allFiles, so the result below also shows that a new session does
    // not keep that tab.
    model_.beginSession({a_}, std::nullopt);
    model_.setQuery(QStringLiteral("x"));
    model_.apply(snapshotOf(a_, {}, {QStringLiteral("x.c")}));
    EXPECT_EQ(model_.tab(), MentionPaletteModel::Tab::changes);
}

TEST_F(MentionPaletteModelTest, SelectionMovesWithinTheListAndSurvivesAFresherSnapshot) {
    model_.beginSession({a_}, std::nullopt);
    const QStringList files{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
    // With no changes and no query the model moves to allFiles, which makes these three files the
    // candidates.
    model_.apply(snapshotOf(a_, {}, files));
    model_.moveSelection(-1);
    EXPECT_EQ(model_.selectedIndex(), 0);
    // 0 + 5 is past the end and stops at 2, the last index; the selection does not wrap.
    model_.moveSelection(5);
    EXPECT_EQ(model_.selectedIndex(), 2);
    // Index 2 no longer exists in a list of two, so the selection is pulled back to 1.
    model_.apply(snapshotOf(a_, {}, files.mid(0, 2)));
    EXPECT_EQ(model_.selectedIndex(), 1);
    // Both files still match, yet typing returns the selection to the top.
    model_.setQuery(QStringLiteral("a"));
    EXPECT_EQ(model_.selectedIndex(), 0);
    // A snapshot of another repository changes nothing.
    model_.apply(snapshotOf(b_, {}, {QStringLiteral("other")}));
    EXPECT_EQ(model_.candidates().size(), 2);
}

TEST_F(MentionPaletteModelTest, ErrorsEmptyTheListAndShowTheMessage) {
    model_.beginSession({a_, b_}, std::nullopt);
    // Loaded first, so that the error has a list to empty.
    model_.apply(snapshotOf(a_, {}, {QStringLiteral("x")}));
    model_.apply(MentionSourceError::failed(QStringLiteral("fatal: boom")));
    EXPECT_TRUE(model_.candidates().isEmpty());
    EXPECT_FALSE(model_.isLoading());
    EXPECT_EQ(model_.errorMessage(), localizer_.format(QStringLiteral("mention.error.failed"),
                                                       {QStringLiteral("fatal: boom")}));

    int loadingChanges = 0;
    QObject::connect(&model_, &MentionPaletteModel::loadingChanged, [&] { ++loadingChanges; });
    // Picking the repository that is already selected must not start a new load, even after an
    // error.
    model_.selectRepository(a_.id);
    EXPECT_EQ(loadingChanges, 0);
    // A real switch clears the old error as it starts loading.
    model_.selectRepository(b_.id);
    EXPECT_TRUE(model_.isLoading());
    EXPECT_FALSE(model_.errorMessage());
}

TEST_F(MentionPaletteModelTest, PreviewFollowsTheSelection) {
    model_.beginSession({a_}, std::nullopt);
    model_.apply(snapshotOf(a_, {change("gone.c", 'D', ' '), change("missing.c", ' ', 'M')}, {}));
    int changes = 0;
    QObject::connect(&model_, &MentionPaletteModel::previewVisibleChanged, [&] { ++changes; });
    model_.setPreviewVisible(true);
    // Repeated on purpose: setting the same value must not signal again.
    model_.setPreviewVisible(true);
    EXPECT_EQ(changes, 1);
    // The deletion is known from the change itself, so no read is needed and the state is there at
    // once.
    EXPECT_EQ(model_.previewState(), MentionPreviewState::of(MentionPreviewState::Kind::deleted));
    model_.moveSelection(1);
    // Seen before the event loop runs; the read then fails because the repository path does not
    // exist.
    EXPECT_EQ(model_.previewState(), MentionPreviewState::of(MentionPreviewState::Kind::loading));
    ASSERT_TRUE(test::spinUntil(
        [this] { return model_.previewState().kind != MentionPreviewState::Kind::loading; }));
    EXPECT_EQ(model_.previewState(),
              MentionPreviewState::of(MentionPreviewState::Kind::unreadable));
    // Hiding the preview resets its state to the default, not to the last one shown.
    model_.setPreviewVisible(false);
    EXPECT_EQ(model_.previewState(), MentionPreviewState{});
}

} // namespace
} // namespace pemroy
