/*
 * Turns a child process's signals into at most one answer per command. start() creates the process
 * and a Run, wires the signals and launches; the first of exit, failed launch, time limit, too
 * much output or cancel reaches answer(), which queues the completion, and later ones find
 * answered_ set. Answering and letting go are separate: after a stop the process stays in running_
 * until its finished signal leads to release().
 */
#include "core/mention/git_command_runner.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

namespace pemroy {
namespace {

void killGroupOf(const QProcess& process) {
    // processId() is 0 when no child runs, and kill() with 0 would signal this program's own
    // group. The negative number addresses the group that the child leads.
    const qint64 pid = process.processId();
    if (pid > 0) {
        ::kill(-pid_t(pid), SIGKILL);
    }
}

} // namespace

class GitCommandRunner::Run : public GitCommandRunner::Handle,
                              public std::enable_shared_from_this<GitCommandRunner::Run> {
public:
    Run(GitCommandRunner& owner, QProcess* process, Completion done)
        : owner_(owner), process_(process), done_(std::move(done)) {}

    void connectTo(std::chrono::milliseconds timeout) {
        // Needs an existing shared_ptr, so start() calls this after make_shared instead of the
        // constructor doing it. The output and timer callbacks hold the run weakly; the two strong
        // references go when the process is deleted.
        const std::weak_ptr<Run> weak = weak_from_this();
        QProcess* process = process_;
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [weak] {
            if (const auto run = weak.lock()) {
                run->readOutput();
            }
        });
        QObject::connect(process, &QProcess::readyReadStandardError, process, [weak] {
            if (const auto run = weak.lock()) {
                run->readError();
            }
        });
        // The connections hold the run: it lives until its process has been reaped.
        QObject::connect(process, &QProcess::finished, process,
                         [self = shared_from_this()] { self->reaped(); });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [self = shared_from_this()](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) {
                                 self->answer(Outcome{.kind = Outcome::Kind::launchFailed});
                                 // A command that failed to start emits no finished signal, so the
                                 // process is given back here.
                                 self->owner_.release(self->process_);
                             }
                         });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, process, [weak] {
            if (const auto run = weak.lock()) {
                run->stop(Outcome::Kind::timedOut);
            }
        });
        timer_.start(timeout);
    }

    void cancel() override { stop(Outcome::Kind::cancelled); }

private:
    void readOutput() {
        if (!process_) {
            return;
        }
        output_.append(process_->readAllStandardOutput());
        if (output_.size() > kMaximumOutputBytes) {
            output_.clear();
            stop(Outcome::Kind::outputTooLarge);
        }
    }

    void readError() {
        if (!process_) {
            return;
        }
        const QByteArray chunk = process_->readAllStandardError();
        // The pipe is emptied even when nothing more is kept. With 65,000 bytes held and 1,000
        // read, 536 are added and 464 dropped.
        if (error_.size() < kKeptErrorBytes) {
            error_.append(chunk.left(kKeptErrorBytes - error_.size()));
        }
    }

    // Kills the command and answers at once; the process is reaped later.
    void stop(Outcome::Kind kind) {
        // Also covers a cancel() after the end: both ways to release() answer first, so a process
        // already let go is not signalled again.
        if (answered_) {
            return;
        }
        if (process_) {
            killGroupOf(*process_);
        }
        answer(Outcome{.kind = kind});
    }

    void reaped() {
        timer_.stop();
        if (process_) {
            // Data may still be unread when the process ends, so it is taken before output_ is
            // moved into the outcome. This can itself answer with outputTooLarge, hence the test
            // of answered_ below.
            readOutput();
            readError();
            // Nothing the command left behind keeps running (or holding its pipes).
            killGroupOf(*process_);
            if (!answered_) {
                // A non-zero exit code is `completed` too; the caller has to look at status.
                answer(Outcome{.kind = Outcome::Kind::completed,
                               .status = process_->exitCode(),
                               .standardOutput = std::move(output_),
                               .standardError = std::move(error_)});
            }
            owner_.release(process_);
        }
    }

    // After the caller's current turn, so start() has returned first.
    void answer(Outcome outcome) {
        if (answered_) {
            return;
        }
        answered_ = true;
        timer_.stop();
        QTimer::singleShot(
            0, &owner_.context_,
            [done = std::move(done_), outcome = std::move(outcome)] { done(outcome); });
    }

    GitCommandRunner& owner_;
    QPointer<QProcess> process_;
    Completion done_;
    QTimer timer_;
    QByteArray output_;
    QByteArray error_;
    bool answered_ = false;
};

GitCommandRunner::~GitCommandRunner() {
    // Only at shutdown: children that still run are killed and given a moment to be reaped.
    for (QProcess* process : running_) {
        killGroupOf(*process);
        process->waitForFinished(1000);
        process->disconnect();
        delete process;
    }
}

std::shared_ptr<GitCommandRunner::Handle>
GitCommandRunner::start(const QString& executablePath, const QStringList& arguments,
                        const QProcessEnvironment& environment, std::chrono::milliseconds timeout,
                        Completion done) {
    auto* process = new QProcess();
    process->setProgram(executablePath);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    // A command that reads its standard input gets end of file at once instead of waiting for the
    // time limit.
    process->setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so one signal reaches git and everything it started.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    running_.insert(process);
    const auto run = std::make_shared<Run>(*this, process, std::move(done));
    run->connectTo(timeout);
    process->start(QIODevice::ReadOnly);
    return run;
}

void GitCommandRunner::release(QProcess* process) {
    // Reached from inside the process's own signals, so deletion waits for the event loop. A
    // second call for the same process finds nothing to remove.
    if (running_.remove(process)) {
        process->deleteLater();
    }
}

} // namespace pemroy
