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
// of the chain ends. A command in the background reads nothing unless its input is named, so
// the first program is given the shell's.
QString supervised(const QString& chain) {
    const QString separator = QStringLiteral(" | ");
    const qsizetype firstEnd = chain.indexOf(separator);
    const QString first = firstEnd < 0 ? chain : chain.left(firstEnd);
    const QString rest = firstEnd < 0 ? QString() : chain.mid(firstEnd);
    return QStringLiteral("trap 'kill 0' CHLD\n%1 <&0%2 &\nwait\n").arg(first, rest);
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
