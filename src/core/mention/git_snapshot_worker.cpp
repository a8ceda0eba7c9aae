/*
 * Runs each snapshot job as a chain of callbacks on one thread: find git, learn which variables
 * tie git to a repository, run status, run the file listing, then parse both outputs into a
 * snapshot. A job stays in jobs_ from start() until finish() removes it and answers its promise,
 * and callbacks look there before going on, because cancel() may have ended the job meanwhile. The
 * variable names are kept in gitLocalVariables_ and shared by later jobs.
 */
#include "core/mention/git_snapshot_worker.h"

#include "core/mention/git_status_parser.h"

#include <QDir>
#include <QFileInfo>

namespace pemroy {
namespace {

// Part of git's error text that failureOf() looks for; it can match because commandEnvironment()
// sets LC_ALL to C, which keeps messages untranslated.
const QString kNotARepository = QStringLiteral("not a git repository");

// With -z, paths come unquoted and end in NUL, so names with spaces or newlines survive; untracked
// folders are listed file by file instead of as one entry.
QStringList statusArguments(const QString& path) {
    return {QStringLiteral("-C"),
            path,
            QStringLiteral("status"),
            QStringLiteral("--porcelain=v1"),
            QStringLiteral("--untracked-files=all"),
            QStringLiteral("-z")};
}

// Tracked files plus untracked ones that the ignore rules do not exclude.
QStringList fileListArguments(const QString& path) {
    return {QStringLiteral("-C"),
            path,
            QStringLiteral("ls-files"),
            QStringLiteral("-z"),
            QStringLiteral("--cached"),
            QStringLiteral("--others"),
            QStringLiteral("--exclude-standard")};
}

// "/home/u/repo/" is cleaned to "/home/u/repo" and gives "/home/u"; for "/repo" the last slash is
// at 0, for a path without one it is -1, and both give "/".
QString parentFolder(const QString& path) {
    QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

} // namespace

// Shared by the callbacks of one snapshot, so it outlives its removal from jobs_ while a command
// is still ending. running is set only for the status and file list commands.
struct GitSnapshotWorker::Job {
    QUuid id;
    RegisteredRepository repository;
    QString git;
    QProcessEnvironment environment;
    std::shared_ptr<QPromise<SnapshotResult>> promise;
    std::shared_ptr<GitCommandRunner::Handle> running;
};

GitSnapshotWorker::GitSnapshotWorker(GitBinaryLocator& locator,
                                     std::chrono::milliseconds commandTimeout)
    : locator_(locator), commandTimeout_(commandTimeout), runner_(*this) {}

QStringList GitSnapshotWorker::knownGitLocalVariables() {
    return {QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"),
            QStringLiteral("GIT_CONFIG"),
            QStringLiteral("GIT_CONFIG_PARAMETERS"),
            QStringLiteral("GIT_CONFIG_COUNT"),
            QStringLiteral("GIT_OBJECT_DIRECTORY"),
            QStringLiteral("GIT_DIR"),
            QStringLiteral("GIT_WORK_TREE"),
            QStringLiteral("GIT_IMPLICIT_WORK_TREE"),
            QStringLiteral("GIT_GRAFT_FILE"),
            QStringLiteral("GIT_INDEX_FILE"),
            QStringLiteral("GIT_NO_REPLACE_OBJECTS"),
            QStringLiteral("GIT_REPLACE_REF_BASE"),
            QStringLiteral("GIT_PREFIX"),
            QStringLiteral("GIT_INTERNAL_SUPER_PREFIX"),
            QStringLiteral("GIT_SHALLOW_FILE"),
            QStringLiteral("GIT_COMMON_DIR")};
}

QProcessEnvironment GitSnapshotWorker::commandEnvironment(const QProcessEnvironment& inherited,
                                                          const QStringList& gitLocalVariables,
                                                          const QString& repositoryPath) {
    QProcessEnvironment environment = inherited;
    for (const QString& name : gitLocalVariables) {
        environment.remove(name);
    }
    environment.remove(QStringLiteral("GIT_CONFIG_COUNT"));
    // Configuration given this way wins over every file, the repository's own included.
    environment.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1"));
    // Index 0 is the only pair git reads while the count is 1, so inherited pairs numbered 1 and
    // up have no effect.
    environment.insert(QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("core.fsmonitor"));
    environment.insert(QStringLiteral("GIT_CONFIG_VALUE_0"), QStringLiteral("false"));
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANGUAGE"));
    // For "/home/u/repo" the ceiling is "/home/u", so git does not climb there when the registered
    // folder holds no repository.
    environment.insert(QStringLiteral("GIT_CEILING_DIRECTORIES"), parentFolder(repositoryPath));
    return environment;
}

void GitSnapshotWorker::start(const QUuid& jobId, const RegisteredRepository& repository,
                              std::shared_ptr<QPromise<SnapshotResult>> promise) {
    const auto job = std::make_shared<Job>();
    job->id = jobId;
    job->repository = repository;
    job->promise = std::move(promise);
    // Registered before the checks below, because finish() answers only jobs it finds in jobs_.
    jobs_.insert(jobId, job);

    const std::optional<QString> git = locator_.locate();
    if (!git) {
        finish(job, MentionSourceError::gitUnavailable());
        return;
    }
    // Tested here because git -C fails on a missing folder with a message that failureOf() would
    // not turn into notARepository.
    if (!QFileInfo::exists(repository.path)) {
        finish(job, MentionSourceError::notARepository());
        return;
    }
    job->git = *git;
    withLocalVariables(*git, [this, job] {
        // A cancel() during the variable query has already answered the job; without this check
        // git status would still be launched for it.
        if (!jobs_.contains(job->id)) {
            return;
        }
        job->environment = commandEnvironment(QProcessEnvironment::systemEnvironment(),
                                              *gitLocalVariables_, job->repository.path);
        runStatus(job);
    });
}

void GitSnapshotWorker::cancel(const QUuid& jobId) {
    const std::shared_ptr<Job> job = jobs_.value(jobId);
    if (!job) {
        return;
    }
    if (job->running) {
        job->running->cancel();
    }
    // The command's callback may report the cancellation before or after this call; the first
    // finish() removes the job and the other path then does nothing.
    finish(job, MentionSourceError::failed(QStringLiteral("cancelled")));
}

// Calls then at once when the names are known, otherwise after asking git. Jobs that arrive before
// the first answer each run their own query, and the first list stored is kept. A failed query
// leaves names empty, so the known list alone is stored and used from then on.
void GitSnapshotWorker::withLocalVariables(const QString& git, std::function<void()> then) {
    if (gitLocalVariables_) {
        then();
        return;
    }
    runner_.start(git, {QStringLiteral("rev-parse"), QStringLiteral("--local-env-vars")},
                  QProcessEnvironment::systemEnvironment(), commandTimeout_,
                  [this, then = std::move(then)](const GitCommandRunner::Outcome& outcome) {
                      QStringList names;
                      if (outcome.kind == GitCommandRunner::Outcome::Kind::completed &&
                          outcome.status == 0) {
                          names = QString::fromUtf8(outcome.standardOutput)
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                      }
                      // git's answer and the names known today: either may lack one.
                      for (const QString& known : knownGitLocalVariables()) {
                          if (!names.contains(known)) {
                              names.append(known);
                          }
                      }
                      if (!gitLocalVariables_) {
                          gitLocalVariables_ = names;
                      }
                      then();
                  });
}

void GitSnapshotWorker::runStatus(const std::shared_ptr<Job>& job) {
    job->running = runner_.start(
        job->git, statusArguments(job->repository.path), job->environment, commandTimeout_,
        [this, job](const GitCommandRunner::Outcome& outcome) {
            job->running.reset();
            if (!jobs_.contains(job->id)) {
                return;
            }
            if (const std::optional<MentionSourceError> failure = failureOf(outcome)) {
                finish(job, *failure);
                return;
            }
            // The raw status bytes travel along until the second listing is in, as the snapshot
            // needs both.
            runFileList(job, outcome.standardOutput);
        });
}

void GitSnapshotWorker::runFileList(const std::shared_ptr<Job>& job, QByteArray statusOutput) {
    job->running = runner_.start(
        job->git, fileListArguments(job->repository.path), job->environment, commandTimeout_,
        [this, job,
         statusOutput = std::move(statusOutput)](const GitCommandRunner::Outcome& outcome) {
            job->running.reset();
            if (!jobs_.contains(job->id)) {
                return;
            }
            if (const std::optional<MentionSourceError> failure = failureOf(outcome)) {
                finish(job, *failure);
                return;
            }
            finish(job, makeSnapshot(job->repository, statusOutput, outcome.standardOutput));
        });
}

// Turns a command's outcome into an error, or into nothing for exit status 0, even if git wrote
// warnings. Other statuses are judged by standard error: the not-a-repository text first, then the
// first non-empty line, or a text such as "exit 128" when there is none.
std::optional<MentionSourceError>
GitSnapshotWorker::failureOf(const GitCommandRunner::Outcome& outcome) const {
    using Kind = GitCommandRunner::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::timedOut:
        return MentionSourceError::timedOut();
    case Kind::launchFailed:
        return MentionSourceError::gitUnavailable();
    case Kind::outputTooLarge:
        // Shifting by 20 divides by 1048576, so 33554432 bytes would read as 32 MiB.
        return MentionSourceError::failed(QStringLiteral("listing larger than %1 MiB")
                                              .arg(GitCommandRunner::kMaximumOutputBytes >> 20));
    case Kind::cancelled:
        return MentionSourceError::failed(QStringLiteral("cancelled"));
    case Kind::completed:
        break;
    }
    if (outcome.status == 0) {
        return std::nullopt;
    }
    const QString errors = QString::fromUtf8(outcome.standardError);
    if (errors.contains(kNotARepository, Qt::CaseInsensitive)) {
        return MentionSourceError::notARepository();
    }
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return MentionSourceError::failed(QStringLiteral("exit %1").arg(outcome.status));
    }
    return MentionSourceError::failed(lines.first());
}

SnapshotResult GitSnapshotWorker::makeSnapshot(const RegisteredRepository& repository,
                                               const QByteArray& statusOutput,
                                               const QByteArray& fileListOutput) {
    GitStatusParser::StatusListing status = GitStatusParser::parse(statusOutput);
    GitStatusParser::FileListing files = GitStatusParser::parseFileList(fileListOutput);
    const int invalid = status.skipped.invalidEncoding + files.skipped.invalidEncoding;
    const int control = status.skipped.controlCharacters + files.skipped.controlCharacters;
    if (invalid > 0 || control > 0) {
        logger_.notice(QStringLiteral("Repository listing left out entries "
                                      "invalidEncoding=%{public}d controlCharacters=%{public}d"),
                       invalid, control);
    }
    return RepositorySnapshot::make(repository, std::move(status.files), std::move(files.paths));
}

// The one place where a result is put into a promise. Removing the job first makes a second call
// return early, so no promise gets two results.
void GitSnapshotWorker::finish(const std::shared_ptr<Job>& job, SnapshotResult result) {
    if (!jobs_.remove(job->id)) {
        return;
    }
    // The result has to be added before finish(), after which a promise accepts none.
    job->promise->addResult(std::move(result));
    job->promise->finish();
}

} // namespace pemroy
