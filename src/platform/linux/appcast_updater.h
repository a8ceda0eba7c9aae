#pragma once

#include "platform/interface/updater.h"
#include "platform/support/logger.h"

#include <QUrl>
#include <QVersionNumber>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace pemroy {

// Checks an appcast feed over HTTP(S) for a version newer than the running one. Main thread
// only.
class AppcastUpdater : public Updater {
public:
    // Larger answers are not an appcast of this program; the check stops reading them.
    static constexpr qint64 kMaximumFeedBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds kTransferTimeout{30000};

    // feedUrl: empty, or not an http(s) address, means the program cannot check.
    AppcastUpdater(const QString& feedUrl, const QString& currentVersion);
    ~AppcastUpdater() override;

    bool canCheckForUpdates() const override;
    QCoro::Task<UpdateCheckResult> checkForUpdates() override;

private:
    QCoro::Task<UpdateCheckResult> fetchAndCompare();

    QUrl feedUrl_;
    QVersionNumber currentVersion_;
    bool checking_ = false;
    std::unique_ptr<QNetworkAccessManager> network_;
    Logger log_{QStringLiteral("AppcastUpdater")};
};

} // namespace pemroy
