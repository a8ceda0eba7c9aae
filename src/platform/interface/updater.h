#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace pemroy {

// What one update check found.
struct UpdateCheckResult {
    enum class Outcome {
        upToDate,
        updateAvailable,
        failed,
    };

    Outcome outcome = Outcome::failed;
    // The newest version the feed offers (empty when the check failed).
    QString version;
    // Where the user gets that version (updateAvailable only).
    QUrl link;
    // Why the check failed, in technical terms (failed only).
    QString errorText;

    bool operator==(const UpdateCheckResult&) const = default;
};

// Checks whether a newer version of the program is published. The program never installs
// anything itself: a found update is shown with the address where it is offered.
class Updater {
public:
    virtual ~Updater() = default;

    // False when the build names no update feed, and while a check is running.
    virtual bool canCheckForUpdates() const = 0;
    // Never throws: whatever goes wrong is a failed result.
    virtual QCoro::Task<UpdateCheckResult> checkForUpdates() = 0;
};

} // namespace pemroy
