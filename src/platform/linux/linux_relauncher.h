#pragma once

#include "platform/interface/relauncher.h"

#include <QString>

#include <optional>

namespace pemroy {

// Starts the program again as a process of its own (in a session of its own, so that it
// outlives this one) and quits the Qt application; after the event loop, keeps serving the
// clipboard until the new process has taken it over.
class LinuxRelauncher : public Relauncher {
public:
    // programPath: what is started in this one's place; empty for this program.
    explicit LinuxRelauncher(QString programPath = {}) : programPath_(std::move(programPath)) {}

    QString programPath() const override;
    qint64 processId() const override;
    void startSuccessor(const QStringList& arguments) override;
    void requestQuit() override;
    void waitForSuccessor(const QString& handoverPath) override;

private:
    const QString programPath_;
    std::optional<qint64> successor_;
};

} // namespace pemroy
