#pragma once

#include "platform/interface/relauncher.h"

#include <QString>

#include <optional>

namespace pemroy {

// Restarts the application: a detached shell waits for this process to end and starts the
// program again, and the application is asked to quit.
class AppRelauncher {
public:
    explicit AppRelauncher(Relauncher& relauncher);

    // Whether the waiting shell started; on success the application has been asked to quit,
    // on failure it keeps running.
    bool relaunch() const;
    // The same, saying why it failed: none when the application has been asked to quit, else
    // the reason the waiting shell could not be started, as the system gave it.
    std::optional<QString> relaunchOrFailureReason() const;

    // The waiting script: polls every pollInterval_s seconds whether processId still exists,
    // for as long as it does (quitting may take a while on a loaded machine, and giving up
    // would leave the user with no program at all), and starts programPath only once it is
    // gone, so that two instances never run side by side. pollInterval_s is for tests.
    static QString relaunchScript(qint64 processId, const QString& programPath,
                                  const QString& pollInterval_s = QStringLiteral("0.1"));

    // text as one shell word: in single quotes, each single quote written as '\''.
    static QString shellQuoted(const QString& text);

private:
    Relauncher& relauncher_;
};

} // namespace pemroy
