#pragma once

#include "platform/interface/relauncher.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace pemroy {

// Records relaunch requests instead of acting on them. The program path and process
// identifier are this process's unless a test sets them; a scripted launch error makes
// the start throw.
class SimRelauncher : public Relauncher {
public:
    QString programPath() const override;
    qint64 processId() const override;
    void startSuccessor(const QStringList& arguments) override;
    void requestQuit() override { ++quitRequests_; }
    void waitForSuccessor(const QString& handoverPath) override { static_cast<void>(handoverPath); }
    void passOnTermination(int signalNumber) override { static_cast<void>(signalNumber); }

    void setProgramPath(const QString& path) { programPath_ = path; }
    void setProcessId(qint64 processId) { processId_ = processId; }
    void setLaunchError(std::optional<QString> message) { launchError_ = std::move(message); }
    // The arguments of each successor started, oldest first.
    const QList<QStringList>& startedSuccessors() const { return startedSuccessors_; }
    int quitRequests() const { return quitRequests_; }

private:
    std::optional<QString> programPath_;
    std::optional<qint64> processId_;
    std::optional<QString> launchError_;
    QList<QStringList> startedSuccessors_;
    int quitRequests_ = 0;
};

} // namespace pemroy
