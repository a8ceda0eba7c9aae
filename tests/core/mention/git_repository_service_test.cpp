/*
 * Asks a GitRepositoryService about folders and judges each answer, which is either a snapshot of
 * paths and changes or one error. The first tests run the real git on repositories built on disk,
 * so they cover git's own behaviour together with the service's. The FakeGitTest cases put shell
 * scripts in git's place to bring about hangs, cancels, odd exits and floods of error output that
 * real git would not give on demand. The last tests call the binary locator and the worker's
 * environment builder directly, without a service.
 */
#include "core/mention/git_binary_locator.h"
#include "core/mention/git_fixture.h"
#include "core/mention/git_repository_service.h"
#include "core/mention/git_snapshot_worker.h"
#include "support/scaled_time.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFileInfo>

#include <signal.h>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::GitFixture;
using test::snapshotOf;

// On an error this fails the test but still returns a shared empty snapshot, so the caller can go
// on to its other checks. The reference points into the result, so a caller that reads it over
// several statements must keep the result in a variable; a temporary will do only within one
// statement.
const RepositorySnapshot& snapshotIn(const SnapshotResult& result) {
    static const RepositorySnapshot none;
    const auto* snapshot = std::get_if<RepositorySnapshot>(&result);
    // googletest builds the message only when the check fails, which is when the result holds an
    // error. On a result that holds a snapshot, this std::get would throw.
    EXPECT_NE(snapshot, nullptr)
        << std::get<MentionSourceError>(result).description().toStdString();
    return snapshot ? *snapshot : none;
}

// The empty answer for a snapshot is unequal to every expected error, so comparing against one
// also fails the test when the service unexpectedly succeeds.
std::optional<MentionSourceError> errorIn(const SnapshotResult& result) {
    if (const auto* error = std::get_if<MentionSourceError>(&result)) {
        return *error;
    }
    return std::nullopt;
}

// Matches the exact path and copies the first hit. An empty answer means only that the path has no
// change entry; a tracked, unmodified file has none and is still in allFiles().
std::optional<ChangedFile> changeFor(const RepositorySnapshot& snapshot, const QString& path) {
    for (const ChangedFile& file : snapshot.changedFiles) {
        if (file.path == path) {
            return file;
        }
    }
    return std::nullopt;
}

// One repository holding every kind of name and state git can list.
class GitRepositoryServiceTest : public ::testing::Test {
protected:
    // The order matters. The commits and the merge come first, because "commit -a" would take
    // later edits of tracked files along and git refuses to merge over staged changes. The renames
    // and the untracked files follow and stay uncommitted.
    void SetUp() override {
        root = fixture.makeRepository(QStringLiteral("work"));
        GitFixture::write(root, QStringLiteral("old.txt"), "old\n");
        // Git pairs renames by content, so this text differs from that of old.txt to keep the two
        // renames below apart.
        GitFixture::write(root, QStringLiteral("wt-old.txt"), "worktree rename\n");
        GitFixture::write(root, QStringLiteral("conflict.txt"), "base\n");
        GitFixture::write(root, QStringLiteral(".gitignore"), "*.log\n");
        GitFixture::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
        GitFixture::git(root,
                        {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("base")});
        // An unmerged path.
        GitFixture::git(
            root, {QStringLiteral("checkout"), QStringLiteral("-qb"), QStringLiteral("side")});
        GitFixture::write(root, QStringLiteral("conflict.txt"), "side\n");
        GitFixture::git(root,
                        {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("side")});
        GitFixture::git(root,
                        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        // Both branches have now changed the single line of conflict.txt, "base", in different
        // ways, so git cannot combine them and leaves the path unmerged.
        GitFixture::write(root, QStringLiteral("conflict.txt"), "main\n");
        GitFixture::git(root,
                        {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("main")});
        // The merge is meant to exit with 1, which git() would report as a test failure.
        const GitFixture::Run merge = GitFixture::tryGit(
            root, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("side")});
        // A fatal failure in SetUp() makes googletest skip the test body, so no test runs against
        // a repository that lacks its conflict.
        ASSERT_EQ(merge.exitCode, 1)
            << "the merge should stop at its conflict: " << merge.error.toStdString();
        // A rename in the index, and one in the working tree only.
        GitFixture::git(
            root, {QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("renamed.txt")});
        // Renaming without git leaves wt-old.txt in the index. The "add -N" that follows records
        // the new name without its content; otherwise wt-new.txt would count as untracked and git
        // would have nothing to pair as a working tree rename.
        QFile::rename(root + QStringLiteral("/wt-old.txt"), root + QStringLiteral("/wt-new.txt"));
        GitFixture::git(
            root, {QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("wt-new.txt")});
        // Names as users make them, and hostile ones.
        GitFixture::write(root, QStringLiteral("with space.txt"));
        GitFixture::write(root, QStringLiteral("-leading.txt"));
        GitFixture::write(root, QStringLiteral("..x"));
        GitFixture::write(root, QStringLiteral("cafe\u0301.txt"));
        GitFixture::writeRaw(root, "line\nbreak.txt");
        GitFixture::writeRaw(root, "esc\x1b[31mape.txt");
        GitFixture::write(root, QStringLiteral("\u202Egnp.exe"));
        GitFixture::write(root, QStringLiteral("para\u2029graph.txt"));
        // A lone byte 0xE9 is a letter in Latin-1 but not valid UTF-8. The name has to go through
        // writeRaw(), as write() can only produce the UTF-8 form of a string.
        GitFixture::writeRaw(root, "caf\xe9-latin1.txt");
        // Caught by the "*.log" rule committed in .gitignore above.
        GitFixture::write(root, QStringLiteral("ignored.log"));
        // A repository of its own inside.
        fixture.makeRepository(QStringLiteral("work/nested"));
        GitFixture::write(root + QStringLiteral("/nested"), QStringLiteral("inner.txt"));
    }

    // googletest makes a new object of this class for each test, so a test may change the
    // repository without affecting the others.
    GitFixture fixture;
    QString root;
    GitRepositoryService service{{test::kGit}, test::scaled(GitSnapshotWorker::kCommandTimeout)};
};

TEST_F(GitRepositoryServiceTest, ListsARealRepositoryNameByName) {
    const RegisteredRepository repository = GitFixture::repository(root);
    const SnapshotResult result = snapshotOf(service, repository);
    const RepositorySnapshot& snapshot = snapshotIn(result);
    EXPECT_EQ(snapshot.repository, repository);

    // The pair in `change` holds the status letters, index first and working tree second; nullopt
    // means that the path must have no change entry. Listing and change are judged apart because
    // they can differ: wt-old.txt is listed but has no entry.
    struct Case {
        const char* name;
        QString path;
        bool inAllFiles;
        std::optional<std::pair<char, char>> change;
    };
    const std::vector<Case> cases{
        {"space", QStringLiteral("with space.txt"), true, {{'?', '?'}}},
        {"leading dash", QStringLiteral("-leading.txt"), true, {{'?', '?'}}},
        {"dot dot", QStringLiteral("..x"), true, {{'?', '?'}}},
        {"NFD name", QStringLiteral("cafe\u0301.txt"), true, {{'?', '?'}}},
        {"newline name", QStringLiteral("line\nbreak.txt"), false, std::nullopt},
        {"escape name", QStringLiteral("esc\x1b[31mape.txt"), false, std::nullopt},
        {"right-to-left override", QStringLiteral("\u202Egnp.exe"), false, std::nullopt},
        {"paragraph separator", QStringLiteral("para\u2029graph.txt"), false, std::nullopt},
        {"rename in index", QStringLiteral("renamed.txt"), true, {{'R', ' '}}},
        {"rename source", QStringLiteral("old.txt"), false, std::nullopt},
        {"worktree rename", QStringLiteral("wt-new.txt"), true, {{' ', 'R'}}},
        // Renamed in the working tree only: the index still has it.
        {"worktree rename source", QStringLiteral("wt-old.txt"), true, std::nullopt},
        {"unmerged", QStringLiteral("conflict.txt"), true, {{'U', 'U'}}},
        {"ignored", QStringLiteral("ignored.log"), false, std::nullopt},
        {"nested repository's file", QStringLiteral("nested/inner.txt"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshot.allFiles().contains(c.path), c.inAllFiles);
        const std::optional<ChangedFile> change = changeFor(snapshot, c.path);
        // This must be fatal, since the lines below read c.change, which is empty when only the
        // snapshot has an entry. It ends the whole test, so later rows are not tried.
        ASSERT_EQ(change.has_value(), c.change.has_value());
        if (change) {
            EXPECT_EQ(change->indexStatus, QLatin1Char(c.change->first));
            EXPECT_EQ(change->worktreeStatus, QLatin1Char(c.change->second));
        }
    }
    // The Latin-1 name is the only one missing; the rest of the listing stands.
    for (const QString& path : snapshot.allFiles()) {
        // Qt's decoder puts U+FFFD in place of bytes it cannot decode, so its absence shows that
        // the name was dropped and not listed in a garbled form that matches no file on disk.
        EXPECT_FALSE(path.contains(QChar(0xFFFD))) << path.toStdString();
    }
    // This file is tracked and unchanged, so git status does not report it and only the file
    // listing can supply it.
    EXPECT_TRUE(snapshot.allFiles().contains(QStringLiteral(".gitignore")));
    // The source of the worktree rename is not read as an entry of its own.
    EXPECT_FALSE(changeFor(snapshot, QStringLiteral("wt-old.txt")));
}

TEST_F(GitRepositoryServiceTest, TheUsersGitVariablesAndLanguageDoNotLeakIn) {
    const QString other = fixture.makeRepository(QStringLiteral("other"));
    GitFixture::write(other, QStringLiteral("from-other.txt"));
    // GIT_DIR and GIT_WORK_TREE point git at a repository whatever folder it runs in, and
    // GIT_INDEX_FILE swaps the index it reads. If they reached the command, the listing would
    // describe `other` and not root.
    const test::ScopedEnvironment gitDir("GIT_DIR", QFile::encodeName(other + "/.git"));
    const test::ScopedEnvironment workTree("GIT_WORK_TREE", QFile::encodeName(other));
    const test::ScopedEnvironment index("GIT_INDEX_FILE", QFile::encodeName(other + "/.git/index"));
    // The not-a-repository answer depends on git's English error text. A translated message would
    // not be recognised, and the check of the plain folder at the end would get a general failure.
    const test::ScopedEnvironment language("LANGUAGE", "es");
    const test::ScopedEnvironment locale("LC_ALL", "es_ES.UTF-8");

    const SnapshotResult result = snapshotOf(service, GitFixture::repository(root));
    const RepositorySnapshot& snapshot = snapshotIn(result);
    EXPECT_TRUE(snapshot.allFiles().contains(QStringLiteral("with space.txt")));
    EXPECT_FALSE(snapshot.allFiles().contains(QStringLiteral("from-other.txt")));

    QDir().mkpath(fixture.path(QStringLiteral("plain")));
    EXPECT_EQ(
        errorIn(snapshotOf(service, GitFixture::repository(fixture.path(QStringLiteral("plain"))))),
        MentionSourceError::notARepository());
}

// The setting core.fsmonitor can name a program that git starts to learn which files changed. The
// script here leaves a marker file when it runs, so a missing marker shows that the repository's
// setting had no effect.
TEST_F(GitRepositoryServiceTest, RunsNoFsmonitorProgramOfTheRepository) {
    const QString marker = fixture.path(QStringLiteral("fsmonitor-ran"));
    const QString hook = fixture.fakeGit(QStringLiteral("fsmonitor.sh"),
                                         "touch '" + QFile::encodeName(marker) + "'\nexit 1");
    GitFixture::git(root, {QStringLiteral("config"), QStringLiteral("core.fsmonitor"), hook});
    // The result is not used, but snapshotIn() fails on an error, so the missing marker cannot
    // come from a listing that failed early.
    snapshotIn(snapshotOf(service, GitFixture::repository(root)));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// By default git status writes refreshed file timestamps back to the index and takes index.lock to
// do so. That would change the user's repository and could collide with a git command of their
// own.
TEST_F(GitRepositoryServiceTest, LeavesTheIndexAloneAndWorksBesideTheUsersLock) {
    const QString indexPath = root + QStringLiteral("/.git/index");
    // A file whose timestamp changed makes git want to refresh the index.
    GitFixture::write(root, QStringLiteral("conflict.txt"), "touched\n");
    QFile indexFile(indexPath);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QByteArray before = indexFile.readAll();
    indexFile.close();
    // Comparing bytes alone would miss a rewrite with the same content, so the modification time
    // is kept as well.
    const QDateTime modified = QFileInfo(indexPath).lastModified();

    snapshotIn(snapshotOf(service, GitFixture::repository(root)));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(indexFile.readAll(), before);
    EXPECT_EQ(QFileInfo(indexPath).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(indexPath + QStringLiteral(".lock")));

    // An existing index.lock is how another git command claims the index. The snapshot has to
    // succeed beside it and leave the file in place, because removing it would end a claim that
    // belongs to someone else.
    GitFixture::write(root, QStringLiteral(".git/index.lock"), "");
    snapshotIn(snapshotOf(service, GitFixture::repository(root)));
    EXPECT_TRUE(QFileInfo::exists(indexPath + QStringLiteral(".lock")));
}

TEST(GitRepositoryServiceLayoutTest, RepositoriesOfEveryShapeAndNonRepositories) {
    GitFixture fixture;
    GitRepositoryService service{{test::kGit}, test::scaled(GitSnapshotWorker::kCommandTimeout)};
    const QString main = fixture.makeRepository(QStringLiteral("main"));
    GitFixture::write(main, QStringLiteral("tracked.txt"));
    GitFixture::git(main, {QStringLiteral("add"), QStringLiteral("-A")});
    GitFixture::git(main, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("t")});
    const QString library = fixture.makeRepository(QStringLiteral("library"));
    GitFixture::write(library, QStringLiteral("lib.c"));
    GitFixture::git(library, {QStringLiteral("add"), QStringLiteral("-A")});
    GitFixture::git(library,
                    {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("l")});
    // Git refuses by default to clone a submodule from a local path. The -c option lifts that for
    // this one command and writes nothing to the configuration.
    GitFixture::git(main, {QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"),
                           QStringLiteral("submodule"), QStringLiteral("add"), QStringLiteral("-q"),
                           library, QStringLiteral("lib")});
    // In a linked worktree, .git is a file that points to the real git folder, not a directory.
    // The checkout starts from main's last commit, so it has tracked.txt but not the submodule,
    // which is only staged.
    const QString linked = fixture.path(QStringLiteral("linked"));
    GitFixture::git(
        main, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), linked});
    // An empty .git folder inside the repository must not adopt the repository around it.
    const QString emptyGit = main + QStringLiteral("/sub/inner");
    // Git does not accept an empty .git folder as a repository and goes on searching upwards,
    // where it would find main. Setting GIT_CEILING_DIRECTORIES to the parent of the requested
    // folder ends that search.
    QDir().mkpath(emptyGit + QStringLiteral("/.git"));
    QDir().mkpath(fixture.path(QStringLiteral("plain")));

    const SnapshotResult withSubmoduleResult = snapshotOf(service, GitFixture::repository(main));
    const RepositorySnapshot& withSubmodule = snapshotIn(withSubmoduleResult);
    // The index holds a submodule as a single entry, so its folder is listed like a file and the
    // files inside it stay out.
    EXPECT_TRUE(withSubmodule.allFiles().contains(QStringLiteral("lib")));
    EXPECT_TRUE(withSubmodule.allFiles().contains(QStringLiteral(".gitmodules")));
    EXPECT_FALSE(withSubmodule.allFiles().contains(QStringLiteral("lib/lib.c")));

    const SnapshotResult worktreeResult = snapshotOf(service, GitFixture::repository(linked));
    const RepositorySnapshot& worktree = snapshotIn(worktreeResult);
    EXPECT_TRUE(worktree.allFiles().contains(QStringLiteral("tracked.txt")));

    struct Case {
        const char* name;
        QString path;
    };
    // The folder "gone" is never created, so git cannot even enter it. The answer must still be
    // the same as for an existing folder without a repository.
    for (const Case& c : {Case{"empty .git inside a repository", emptyGit},
                          Case{"deleted folder", fixture.path(QStringLiteral("gone"))},
                          Case{"plain folder", fixture.path(QStringLiteral("plain"))}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorIn(snapshotOf(service, GitFixture::repository(c.path))),
                  MentionSourceError::notARepository());
    }
}

// Stand-ins for git: each answers the one-time question for git's own variables at once. The
// service's limit for a command is stretched by the machine's load, as starting the stand-in is;
// one that does not end sleeps far beyond it.
class FakeGitTest : public ::testing::Test {
protected:
    // Writes a new script and builds a new service for each call, so nothing found out in one case
    // carries over to the next. The counter keeps the script names apart. The line put before the
    // body answers rev-parse with success and no output; the other commands reach the body, where
    // "$3" is the subcommand, as in "-C <folder> status".
    SnapshotResult runWith(const QByteArray& body) {
        const QString git = fixture.fakeGit(QStringLiteral("git-%1").arg(++scripts),
                                            "[ \"$1\" = rev-parse ] && exit 0\n" + body);
        GitRepositoryService service{{git}, test::scaled(GitSnapshotWorker::kCommandTimeout)};
        return snapshotOf(service, GitFixture::repository(folder));
    }

    GitFixture fixture;
    // Initialised from `fixture`, which must therefore stay declared above it. The folder is no
    // repository, which does not matter because the scripts never look at it.
    QString folder = fixture.dir.path();
    int scripts = 0;
};

TEST_F(FakeGitTest, CommandsThatDoNotEndAreStoppedAtTheLimit) {
    struct Case {
        const char* name;
        QByteArray body;
    };
    // Each row defeats a simpler way of stopping. The ignored signals stay ignored in the sleep
    // that the shell starts, so only SIGKILL ends it. In the last row the background sleep
    // inherits the output pipe, so killing just the shell would leave the pipe open.
    const std::vector<Case> cases{
        {"sleeps", "sleep 600"},
        {"ignores TERM", "trap '' TERM INT HUP\nsleep 600"},
        {"its child holds the output", "sleep 600 &\nwait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorIn(runWith(c.body)), MentionSourceError::timedOut());
    }
}

// Only the cancel may end the command: with the program's own limit, a stand-in slow to start
// (a cold, loaded machine) ran into the limit before the caller gave up, and the answer was
// "timed out" or no command to cancel at all.
TEST_F(FakeGitTest, ACancelledCallerKillsItsGit) {
    // The script writes its own process id here, which tells the test both that the command is
    // running and which process to look for later.
    const QString pidFile = fixture.path(QStringLiteral("git.pid"));
    const QString git = fixture.fakeGit(QStringLiteral("git-slow"),
                                        "[ \"$1\" = rev-parse ] && exit 0\necho $$ > '" +
                                            QFile::encodeName(pidFile) + "'\nsleep 600 &\nwait");
    GitRepositoryService service{{git}, std::chrono::minutes(30)};
    const CancellationToken cancellation;
    QCoro::Task<SnapshotResult> task =
        service.snapshot(GitFixture::repository(folder), cancellation);
    // Cancelling before this point could come before git was started, and then there would be no
    // process to kill.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The id also names the process group checked at the end: kill() with a negative id addresses
    // a group, and signal 0 only tests whether it can be signalled. The background sleep gives
    // that group a second member.
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    cancellation.cancel();
    ASSERT_TRUE(test::spinUntilReady(task));
    EXPECT_EQ(errorIn(test::resultOf(task)),
              MentionSourceError::failed(QStringLiteral("cancelled")));
    // Its whole process group is gone (reaped, or at least dead).
    EXPECT_TRUE(test::spinUntil([pid] { return ::kill(-pid, 0) != 0; }));
}

TEST_F(FakeGitTest, ExitsAndErrorOutputGiveTheirMessages) {
    struct Case {
        const char* name;
        QByteArray body;
        SnapshotResult expected;
    };
    const RegisteredRepository any;
    // The message is the first error line that is not empty, or "exit" and the code when there is
    // none. The text for a missing repository is matched without regard to case. In the last row
    // status succeeds and only the file listing fails, which must fail the whole snapshot.
    const std::vector<Case> cases{
        {"first error line", "echo 'fatal: boom' >&2\necho 'second' >&2\nexit 3",
         MentionSourceError::failed(QStringLiteral("fatal: boom"))},
        {"no error output", "exit 128", MentionSourceError::failed(QStringLiteral("exit 128"))},
        {"empty lines first", "printf '\\n\\nlater line\\n' >&2\nexit 1",
         MentionSourceError::failed(QStringLiteral("later line"))},
        {"not a repository in any case", "echo 'fatal: Not A Git Repository' >&2\nexit 128",
         MentionSourceError::notARepository()},
        {"file list fails after status",
         "case \"$3\" in status) exit 0;; *) echo 'ls boom' >&2; exit 1;; esac",
         MentionSourceError::failed(QStringLiteral("ls boom"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected value is stored as a SnapshotResult, so both sides go through errorIn() to
        // compare errors only.
        EXPECT_EQ(errorIn(runWith(c.body)), errorIn(c.expected));
    }
}

TEST_F(FakeGitTest, MuchErrorOutputBeforeTheListingDoesNotBlock) {
    // The script writes 262144 bytes to its error output before anything else, more than a pipe
    // usually holds. If the service did not read that stream while waiting, the script would block
    // and the command would run into its limit. Only ls-files prints names, so status counts as an
    // empty listing.
    const SnapshotResult result =
        runWith("head -c 262144 /dev/zero | tr '\\0' e >&2\n"
                "case \"$3\" in ls-files) printf 'a.txt\\0b.txt\\0';; esac\nexit 0");
    EXPECT_EQ(snapshotIn(result).allFiles(),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(FakeGitTest, NoGitAtAllIsUnavailable) {
    // A directory usually has its execute bits set, so a candidate must also be checked for being
    // a file.
    const QString directory = fixture.path(QStringLiteral("a-folder"));
    QDir().mkpath(directory);
    const QString notExecutable = fixture.path(QStringLiteral("not-executable"));
    GitFixture::write(fixture.dir.path(), QStringLiteral("not-executable"));
    const QString brokenInterpreter = fixture.fakeGit(QStringLiteral("broken"), "exit 0");
    // Opening for writing empties the script but keeps the execute permission that fakeGit() set.
    // The file therefore looks like a usable git, and the failure comes only when the system
    // cannot start its interpreter.
    QFile script(brokenInterpreter);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/nonexistent/interpreter\n");
    script.close();

    GitRepositoryService none{{fixture.path(QStringLiteral("missing")), directory, notExecutable}};
    const RegisteredRepository repository = GitFixture::repository(folder);
    EXPECT_EQ(errorIn(snapshotOf(none, repository)), MentionSourceError::gitUnavailable());
    // Asked a second time, because a search that found nothing must not change the later answer.
    EXPECT_EQ(errorIn(snapshotOf(none, repository)), MentionSourceError::gitUnavailable());

    GitRepositoryService broken{{brokenInterpreter}};
    EXPECT_EQ(errorIn(snapshotOf(broken, repository)), MentionSourceError::gitUnavailable());
}

TEST(GitBinaryLocatorTest, AbsoluteDirectoriesOfThePathComeAfterTheInstallLocations) {
    const QStringList installed{QStringLiteral("/usr/bin/git"),
                                QStringLiteral("/usr/local/bin/git")};
    struct Case {
        const char* name;
        QString searchPath;
        QStringList added;
    };
    // An empty entry in a search path means the current directory, so it is dropped like "." and
    // "bin". In ":.:bin:./tools::../up:/opt/y:" only /opt/y is absolute, which adds one candidate.
    // In the row on duplicates, /opt/x and /opt/x/ count as one directory, and the two install
    // locations are not added again.
    const std::vector<Case> cases{
        {"no path", QString(), {}},
        {"in order",
         QStringLiteral("/opt/git/bin:/home/u/bin/"),
         {QStringLiteral("/opt/git/bin/git"), QStringLiteral("/home/u/bin/git")}},
        {"each directory once",
         QStringLiteral("/usr/bin:/opt/x:/opt/x/:/usr/local/bin"),
         {QStringLiteral("/opt/x/git")}},
        {"never the current or a relative directory",
         QStringLiteral(":.:bin:./tools::../up:/opt/y:"),
         {QStringLiteral("/opt/y/git")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitBinaryLocator::defaultCandidates(c.searchPath), installed + c.added);
    }
}

TEST(GitBinaryLocatorTest, FindsAGitThatIsOnlyOnThePath) {
    GitFixture fixture;
    QDir().mkpath(fixture.path(QStringLiteral("tools")));
    const QString git = fixture.fakeGit(QStringLiteral("tools/git"), "exit 0");
    // Replaces the whole search path, so the folder with the script is the only directory that can
    // add a candidate.
    const test::ScopedEnvironment path("PATH", QFile::encodeName(QFileInfo(git).path()));
    const QStringList candidates = GitBinaryLocator::defaultCandidates();
    // Two install locations and one directory from the path make three. The check is fatal because
    // last() needs a list that is not empty.
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates.last(), git);
    // Nothing at the install locations: the path's git is the one run.
    GitBinaryLocator locator({fixture.path(QStringLiteral("missing")), candidates.last()});
    // The first candidate does not exist, so the locator has to move on to the second.
    EXPECT_EQ(locator.locate(), git);
}

TEST(GitSnapshotWorkerTest, EnvironmentOfACommand) {
    QProcessEnvironment inherited;
    inherited.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    inherited.insert(QStringLiteral("GIT_DIR"), QStringLiteral("/elsewhere/.git"));
    // An inherited count of 3 would make git read three numbered key and value pairs. The worker
    // must replace it with its own count of 1, not add to it.
    inherited.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("3"));
    inherited.insert(QStringLiteral("LANGUAGE"), QStringLiteral("es"));
    inherited.insert(QStringLiteral("LC_ALL"), QStringLiteral("es_ES.UTF-8"));
    // The path ends in a slash on purpose: the ceiling checked at the end must be the parent,
    // /home/u/code, and not the repository folder itself.
    const QProcessEnvironment environment = GitSnapshotWorker::commandEnvironment(
        inherited, GitSnapshotWorker::knownGitLocalVariables(),
        QStringLiteral("/home/u/code/app/"));
    EXPECT_EQ(environment.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
    EXPECT_FALSE(environment.contains(QStringLiteral("GIT_DIR")));
    EXPECT_FALSE(environment.contains(QStringLiteral("LANGUAGE")));
    EXPECT_EQ(environment.value(QStringLiteral("LC_ALL")), QStringLiteral("C"));
    EXPECT_EQ(environment.value(QStringLiteral("GIT_CONFIG_COUNT")), QStringLiteral("1"));
    EXPECT_EQ(environment.value(QStringLiteral("GIT_CONFIG_KEY_0")),
              QStringLiteral("core.fsmonitor"));
    EXPECT_EQ(environment.value(QStringLiteral("GIT_CONFIG_VALUE_0")), QStringLiteral("false"));
    // Zero tells git to skip work that needs a lock but is not required, such as writing a
    // refreshed index.
    EXPECT_EQ(environment.value(QStringLiteral("GIT_OPTIONAL_LOCKS")), QStringLiteral("0"));
    EXPECT_EQ(environment.value(QStringLiteral("GIT_CEILING_DIRECTORIES")),
              QStringLiteral("/home/u/code"));
}

} // namespace
} // namespace pemroy
