#pragma once

#include "platform/interface/relauncher.h"

#include <QStringList>

#include <optional>

namespace pemroy {

// Records relaunch requests instead of acting on them. The program path and process
// identifier are this process's unless a test sets them; a scripted launch error makes
// the launch throw.
class SimRelauncher : public Relauncher {
public:
    QString programPath() const override;
    qint64 processId() const override;
    void launchDetachedScript(const QString& script) override;
    void requestQuit() override { ++quitRequests_; }

    void setProgramPath(const QString& path) { programPath_ = path; }
    void setProcessId(qint64 processId) { processId_ = processId; }
    void setLaunchError(std::optional<QString> message) { launchError_ = std::move(message); }
    // Scripts launched, oldest first.
    const QStringList& launchedScripts() const { return launchedScripts_; }
    int quitRequests() const { return quitRequests_; }

private:
    std::optional<QString> programPath_;
    std::optional<qint64> processId_;
    std::optional<QString> launchError_;
    QStringList launchedScripts_;
    int quitRequests_ = 0;
};

} // namespace pemroy
