#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pemroy {

// One Apertium mode's chain of programs kept running between translations. In null-flush mode
// each program answers every text ended by a NUL with its output ended by a NUL, so the
// dictionaries, loaded once at the start (most of a short text's time), serve every later
// text. The programs run in a process group of their own, which ends with the object, and
// under the environment given. When one of them ends, the others are ended with it: they would
// otherwise wait for input that never comes, and a text sent to them would wait out its whole
// time. Main thread only; one text at a time.
class ApertiumPipeline {
public:
    // Why a text got no translation. The pipeline is no longer running afterwards.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // chain: the mode's programs in null-flush form, joined by " | " as a shell pipeline whose
    // $1 is the generator's option and $2 the tagger's.
    ApertiumPipeline(QString shell, const QString& chain, QString generatorOption,
                     const QProcessEnvironment& environment);
    ~ApertiumPipeline();
    ApertiumPipeline(const ApertiumPipeline&) = delete;
    ApertiumPipeline& operator=(const ApertiumPipeline&) = delete;

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // How the chain ended by itself: the status of the program that ended first (0 for a normal
    // end, 128 plus the signal's number for one a signal ended). None while it runs, and when it
    // was ended from outside (stopped, or its shell killed).
    std::optional<int> endStatus() const;
    // One text in the stream format (without NUL); its translation in the same format.
    // Throws Failure when the chain ends or the deadline passes first; it is then stopped.
    QCoro::Task<QByteArray> translate(QByteArray formatted, QDeadlineTimer deadline);
    // What the programs wrote to their error output so far, and was not read before.
    QString errorOutput();

private:
    void stop();

    QProcess process_;
};

} // namespace pemroy
