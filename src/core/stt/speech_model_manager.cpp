/*
 * Asks the speech engine about its models and drives their installation. installModel() returns
 * early when the model is present or the engine hands out no installation; otherwise it awaits the
 * download while a detached pollProgress() feeds fractions to a shared ProgressReporter. Success
 * goes through reportFinal(), and both success and failure cancel the polling token. The engine is
 * held by reference and is used again after a task has been suspended, so engine and manager must
 * outlive the running tasks.
 */
#include "core/stt/speech_model_manager.h"

#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"

#include <memory>
#include <mutex>

namespace pemroy {
namespace {

constexpr std::chrono::milliseconds kProgressInterval(200);

bool containsLocale(const QStringList& identifiers, const Locale& locale) {
    for (const QString& identifier : identifiers) {
        // Both sides pass through Locale, so they are compared in the same form.
        if (Locale(identifier).identifier() == locale.identifier()) {
            return true;
        }
    }
    return false;
}

// Passes progress to the caller until the final report. A poll that was already under way when
// the download finished is dropped, so the caller never sees progress go back after 1.0.
class ProgressReporter {
public:
    explicit ProgressReporter(SpeechModelManager::ProgressHandler handler)
        : handler_(std::move(handler)) {}

    void report(double fraction) {
        // The lock is held during the handler call, so the final report waits for one in progress
        // and comes after it; a handler that came back into the reporter would deadlock.
        const std::lock_guard lock(mutex_);
        if (!finished_) {
            handler_(fraction);
        }
    }

    void reportFinal() {
        const std::lock_guard lock(mutex_);
        if (!finished_) {
            finished_ = true;
            handler_(1.0);
        }
    }

private:
    std::mutex mutex_;
    bool finished_ = false;
    SpeechModelManager::ProgressHandler handler_;
};

// Shares ownership of its arguments, since it is detached and may still be asleep when
// installModel() returns. It reports before the first wait, so a 500 ms download gives reports at
// about 0, 200 and 400 ms, then the 1.0 of reportFinal().
QCoro::Task<void> pollProgress(std::shared_ptr<SpeechModelInstallation> installation,
                               std::shared_ptr<ProgressReporter> reporter,
                               CancellationToken token) {
    while (!token.isCancelled()) {
        reporter->report(installation->fractionCompleted());
        try {
            co_await sleepFor(kProgressInterval, token);
        } catch (const CancellationError&) {
            // Tested again by the loop.
        }
    }
}

} // namespace

SpeechModelManager::SpeechModelManager(SpeechEngine& engine) : engine_(engine) {}

QList<Locale> SpeechModelManager::supportedLocales() const {
    QList<Locale> locales;
    for (const QString& identifier : engine_.supportedLocales()) {
        locales.append(Locale(identifier));
    }
    return locales;
}

QCoro::Task<bool> SpeechModelManager::isInstalled(Locale locale) const {
    co_return containsLocale(engine_.installedLocales(), locale);
}

QCoro::Task<SpeechModelAvailability> SpeechModelManager::availability(Locale locale) const {
    const bool installed = co_await isInstalled(locale);
    // Support outranks installation: a model that is on the device but not offered counts as
    // unsupportedLocale.
    if (!containsLocale(engine_.supportedLocales(), locale)) {
        co_return SpeechModelAvailability::unsupportedLocale;
    }
    co_return installed ? SpeechModelAvailability::ready : SpeechModelAvailability::needsDownload;
}

QCoro::Task<void> SpeechModelManager::installModel(Locale locale,
                                                   ProgressHandler onProgress) const {
    // Taken before it is tested: g++ 12 never frees a task awaited inside an if's condition.
    const bool installed = co_await isInstalled(locale);
    if (installed) {
        co_return;
    }
    const std::shared_ptr<SpeechModelInstallation> installation =
        engine_.installationRequest(locale.identifier());
    // Treated as success: nothing is downloaded and onProgress is not called, not even with 1.0.
    if (!installation) {
        co_return;
    }
    std::shared_ptr<ProgressReporter> reporter;
    const CancellationToken polling;
    if (onProgress) {
        reporter = std::make_shared<ProgressReporter>(std::move(onProgress));
        detach(pollProgress(installation, reporter, polling));
    }
    try {
        co_await installation->downloadAndInstall();
    } catch (...) {
        // There is no reportFinal() on this path, as its 1.0 stands for success.
        polling.cancel();
        throw;
    }
    if (reporter) {
        reporter->reportFinal();
    }
    polling.cancel();
}

} // namespace pemroy
