#include "platform/linux/apertium_pipeline.h"

#include "platform/support/async/sleep_for.h"

#include <QCoro/QCoroProcess>

#include <chrono>
#include <csignal>
#include <unistd.h>

namespace pemroy {
namespace {

// How often a wait for the answer looks at what arrived: the event loop reads the programs'
// output meanwhile, and an ended chain would send nothing to wake a wait on that.
constexpr std::chrono::milliseconds kOutputPoll_ms{2};

// The chain run in the background with the shell waiting for it: a shell runs a trap only
// between commands or inside `wait`, and this one ends the whole group as soon as any program
// of the chain ends. The shell then exits with that program's status (128 plus the signal's
// number for one a signal ended), so that a chain that ended normally is told from one that
// crashed: each program writes its status, once it has ended, into a pipe of the shell's own
// (fd 9, a pipe opened for reading and writing through a process substitution), and the first
// status written is the first program's to end. The substitution is waited for before the trap
// is set, whose end would otherwise end the chain. The trap keeps the first status it read and
// leaves the exit to the script: `bash -c` exits 0 whatever status an exit in a SIGCHLD trap
// names. A command in the background reads nothing unless its input is named, so the first
// program is given the shell's.
QString supervised(const QString& chain) {
    QStringList programs;
    for (const QString& program : chain.split(QStringLiteral(" | "))) {
        programs.append(QStringLiteral("{ %1; echo $? >&9; }").arg(program.trimmed()));
    }
    programs.first() += QStringLiteral(" <&0");
    return QStringLiteral("exec 9<> <(:)\n"
                          "wait $!\n"
                          "trap 'if [ -z \"$code\" ]; then trap \"\" TERM; kill 0; "
                          "read -r -t 1 code <&9; code=${code:-1}; fi' CHLD\n"
                          "%1 &\n"
                          "wait\n"
                          "exit \"${code:-1}\"\n")
        .arg(programs.join(QStringLiteral(" | ")));
}

} // namespace

ApertiumPipeline::ApertiumPipeline(QString shell, const QString& chain, QString generatorOption,
                                   const QProcessEnvironment& environment) {
    process_.setProgram(std::move(shell));
    process_.setProcessEnvironment(environment);
    // $0 names the chain in error messages; $2, the tagger's option, stays empty.
    process_.setArguments({QStringLiteral("-c"), supervised(chain), QStringLiteral("apertium"),
                           std::move(generatorOption), QString()});
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
    process_.start();
}

ApertiumPipeline::~ApertiumPipeline() {
    stop();
}

void ApertiumPipeline::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    if (const qint64 pid = process_.processId(); pid > 0) {
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    }
    process_.waitForFinished(1000);
}

std::optional<int> ApertiumPipeline::endStatus() const {
    if (isRunning() || process_.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process_.exitCode();
}

QString ApertiumPipeline::errorOutput() {
    return QString::fromUtf8(process_.readAllStandardError()).trimmed();
}

QCoro::Task<QByteArray> ApertiumPipeline::translate(QByteArray formatted, QDeadlineTimer deadline) {
    if (process_.state() == QProcess::Starting) {
        co_await qCoro(process_).waitForStarted(
            std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (!isRunning()) {
        throw Failure("the translation programs could not start: " +
                      process_.errorString().toStdString());
    }
    process_.write(formatted + '\0');

    QByteArray output;
    qsizetype end = -1;
    while ((end = output.indexOf('\0')) < 0) {
        output += process_.readAllStandardOutput();
        if ((end = output.indexOf('\0')) >= 0) {
            break;
        }
        if (!isRunning()) {
            throw Failure("the translation programs ended");
        }
        if (deadline.hasExpired()) {
            stop();
            throw Failure("the translation did not finish in time");
        }
        co_await sleepFor(kOutputPoll_ms, CancellationToken());
    }
    if (end != output.size() - 1) {
        // More than one answer to one text: the chain is out of step with its requests.
        stop();
        throw Failure("the translation programs answered out of turn");
    }
    output.chop(1);
    co_return output;
}

} // namespace pemroy
