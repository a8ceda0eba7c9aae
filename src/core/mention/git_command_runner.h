#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QProcess;

namespace pemroy {

// Runs one git command as a child process, without a shell, and reports how it ended. Both
// output pipes are read as data arrives, so a command that writes much to one pipe never
// blocks on it. The child leads its own process group: at the time limit, or when the caller
// gives up, the whole group is killed (a grandchild holding the output pipe included) and the
// answer is given at once; the process object itself is let go only once its child has been
// reaped. Lives on one thread with an event loop, and is used only there.
class GitCommandRunner {
public:
    // More standard output than this is refused rather than kept growing.
    static constexpr qsizetype kMaximumOutputBytes = qsizetype(64) * 1024 * 1024;
    // Error output kept for the message; the rest is read and dropped.
    static constexpr qsizetype kKeptErrorBytes = 64 * 1024;

    struct Outcome {
        enum class Kind {
            // Ended by itself: `status`, `standardOutput`, `standardError` hold what it gave.
            completed,
            timedOut,
            launchFailed,
            // More standard output than kMaximumOutputBytes.
            outputTooLarge,
            // The caller gave up first.
            cancelled,
        };
        Kind kind = Kind::launchFailed;
        int status = 0;
        QByteArray standardOutput{};
        QByteArray standardError{};
    };
    using Completion = std::function<void(Outcome)>;

    // Something to stop a started command; harmless once the command has ended.
    class Handle {
    public:
        virtual ~Handle() = default;
        // Kills the command's process group and reports `cancelled`. This thread only.
        virtual void cancel() = 0;
    };

    // `context`: an object of this thread; answers are delivered only while it exists.
    explicit GitCommandRunner(QObject& context) : context_(context) {}
    ~GitCommandRunner();
    GitCommandRunner(const GitCommandRunner&) = delete;
    GitCommandRunner& operator=(const GitCommandRunner&) = delete;

    // Starts the command; `done` runs exactly once, on this thread, never before this returns.
    std::shared_ptr<Handle> start(const QString& executablePath, const QStringList& arguments,
                                  const QProcessEnvironment& environment,
                                  std::chrono::milliseconds timeout, Completion done);

    // Children still running (killed, or holding on in uninterruptible I/O).
    int runningProcessCount() const { return int(running_.size()); }

private:
    class Run;
    friend class Run;

    void release(QProcess* process);

    QObject& context_;
    QSet<QProcess*> running_;
};

} // namespace pemroy
