#pragma once

#include "platform/interface/relauncher.h"

namespace pemroy {

// Runs the waiting script as "/bin/sh -c <script>" in a session of its own, so that it
// outlives this process, and quits the Qt application.
class LinuxRelauncher : public Relauncher {
public:
    QString programPath() const override;
    qint64 processId() const override;
    void launchDetachedScript(const QString& script) override;
    void requestQuit() override;
};

} // namespace pemroy
