/*
 * Downloads the appcast, compares its highest version with the running one, and reports an
 * oversized answer, a network error or unreadable XML as a failed result. checkForUpdates() admits
 * one check at a time and leaves the work to fetchAndCompare(). Both are coroutines: the event
 * loop runs on while the reply is awaited, so other callers can see checking_ set meanwhile.
 */
#include "platform/linux/appcast_updater.h"

#include "platform/linux/appcast_feed.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace pemroy {
namespace {

// Turns whatever is unusable into an empty URL, so that feedUrl_.isEmpty() is the one test for
// being unable to check.
QUrl feedAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return AppcastFeed::isWebLink(url) ? url : QUrl();
}

UpdateCheckResult failure(const QString& text) {
    UpdateCheckResult result;
    result.outcome = UpdateCheckResult::Outcome::failed;
    result.errorText = text;
    return result;
}

} // namespace

AppcastUpdater::AppcastUpdater(const QString& feedUrl, const QString& currentVersion)
    : feedUrl_(feedAddress(feedUrl)), currentVersion_(QVersionNumber::fromString(currentVersion)) {
    // Blank text just means that no feed is configured; only text that was given and refused is
    // logged.
    if (!feedUrl.trimmed().isEmpty() && feedUrl_.isEmpty()) {
        log_.error(QStringLiteral("Update feed address is not an http(s) URL: %{public}s"),
                   feedUrl);
    }
}

AppcastUpdater::~AppcastUpdater() = default;

bool AppcastUpdater::canCheckForUpdates() const {
    return !feedUrl_.isEmpty() && !checking_;
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::checkForUpdates() {
    if (feedUrl_.isEmpty()) {
        co_return failure(QStringLiteral("No update feed is configured"));
    }
    if (checking_) {
        co_return failure(QStringLiteral("An update check is already running"));
    }
    // No co_await lies between the test above and this line, so a second caller on the main thread
    // cannot slip in between.
    checking_ = true;
    // Reset however the check ends, also when its task is dropped unfinished.
    const auto running = qScopeGuard([this] { checking_ = false; });
    // Awaited here rather than handed on to the caller, so that the guard lives until the fetch is
    // over.
    co_return co_await fetchAndCompare();
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::fetchAndCompare() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(feedUrl_);
    request.setTransferTimeout(static_cast<int>(kTransferTimeout.count()));
    QNetworkReply* reply = network_->get(request);
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    // Shared with the lambda because the reply, deleted only later by the event loop, can outlive
    // this coroutine's frame.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge](qint64 received, qint64) {
                         // 1048576 bytes still pass, one more does not. The flag is set before
                         // abort(), which itself emits finished() and can resume the wait below.
                         if (received > kMaximumFeedBytes && !*tooLarge) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    // A reply that has already finished does not emit the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }

    // Judged before the network error, because an aborted reply carries an error too and would be
    // reported as a cancelled request. The second half covers a body whose size no progress signal
    // reported.
    if (*tooLarge || reply->bytesAvailable() > kMaximumFeedBytes) {
        log_.error(QStringLiteral("Update feed is larger than %{public}lld bytes"),
                   kMaximumFeedBytes);
        co_return failure(
            QStringLiteral("The update feed is larger than %1 bytes").arg(kMaximumFeedBytes));
    }
    if (reply->error() != QNetworkReply::NoError) {
        log_.error(QStringLiteral("Update check failed: %{public}s"), reply->errorString());
        co_return failure(reply->errorString());
    }
    std::optional<AppcastItem> newest;
    try {
        newest = AppcastFeed::newestItem(reply->readAll());
    } catch (const PlatformError& error) {
        log_.error(QStringLiteral("Update check failed: %{public}s"), error.message());
        co_return failure(error.message());
    }
    if (!newest) {
        co_return failure(QStringLiteral("The update feed lists no version with a link"));
    }
    UpdateCheckResult result;
    result.version = newest->version.toString();
    // The running version was parsed without looking at its suffix: "2.1-dev" counts as 2.1, so a
    // feed at 2.1 is up to date and one at 2.1.1 is an update. The link is filled in only for an
    // update.
    if (newest->version > currentVersion_) {
        result.outcome = UpdateCheckResult::Outcome::updateAvailable;
        result.link = newest->link;
    } else {
        result.outcome = UpdateCheckResult::Outcome::upToDate;
    }
    log_.notice(QStringLiteral("Update check: newest %{public}s, running %{public}s"),
                result.version, currentVersion_.toString());
    co_return result;
}

} // namespace pemroy
