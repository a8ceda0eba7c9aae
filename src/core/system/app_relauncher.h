#pragma once

#include "platform/interface/relauncher.h"

#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// Restarts the application: what the new instance is to take over is handed over first, the
// new instance is started (told to take over, it waits for this process to let go of what only
// one instance may hold), and the application is asked to quit.
class AppRelauncher {
public:
    // What the new instance is told on its command line, followed by this process's id.
    static inline const QString kTakeOverOption = QStringLiteral("--take-over");

    // The process a new instance takes over from, as its arguments name it.
    static std::optional<qint64> predecessorIn(const QStringList& arguments);

    // `handOver` puts down what the new instance takes over, before it starts; `withdraw`
    // takes it back when it could not be started.
    explicit AppRelauncher(Relauncher& relauncher, std::function<void()> handOver = {},
                           std::function<void()> withdraw = {});

    // Whether the new instance started; on success the application has been asked to quit,
    // on failure it keeps running.
    bool relaunch() const;
    // The same, saying why it failed: none when the application has been asked to quit, else
    // the reason the new instance could not be started, as the system gave it.
    std::optional<QString> relaunchOrFailureReason() const;

private:
    Relauncher& relauncher_;
    const std::function<void()> handOver_;
    const std::function<void()> withdraw_;
};

} // namespace pemroy
