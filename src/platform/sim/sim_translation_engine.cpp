/*
 * Answers preparation and translation requests from scripted state. Both kinds record the request,
 * count it as pending, wait out the delay and any hold, and only then read the scripted error and
 * the status of the direction, so a change made while a request waits still affects it. A
 * successful preparation marks its direction installed, which a later translation requires.
 */
#include "platform/sim/sim_translation_engine.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace pemroy {
namespace {

// Order matters: ja to en gives "ja>en", so a status set for it leaves "en>ja" alone.
QString directionKey(const QString& source, const QString& target) {
    return source + QLatin1Char('>') + target;
}

// Counts a request as pending for as long as it lives.
class PendingRequest {
public:
    explicit PendingRequest(int& counter) : counter_(counter) { ++counter_; }
    ~PendingRequest() { --counter_; }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

private:
    int& counter_;
};

} // namespace

TranslationPairStatus SimTranslationEngine::status(const QString& source, const QString& target) {
    const auto scripted = statuses_.constFind(directionKey(source, target));
    if (scripted != statuses_.constEnd()) {
        return *scripted;
    }
    // Reached only without a scripted status; ja to ja is then unsupported although ja is in the
    // list.
    const bool known = supportedLanguages_.contains(source) && supportedLanguages_.contains(target);
    return known && source != target ? TranslationPairStatus::installed
                                     : TranslationPairStatus::unsupported;
}

void SimTranslationEngine::setStatus(const QString& source, const QString& target,
                                     TranslationPairStatus status) {
    statuses_.insert(directionKey(source, target), status);
}

void SimTranslationEngine::release() {
    // Cleared before the signal, or the resumed requests would find the hold still on and wait
    // again.
    held_ = false;
    emit released();
}

QCoro::Task<void> SimTranslationEngine::waitYourTurn() {
    if (delay_.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay_);
        co_await timer;
    }
    // Checked after the delay, so a hold set meanwhile counts, and in a loop, because hold() may
    // be called again before this request resumes.
    while (held_) {
        co_await qCoro(this, &SimTranslationEngine::released);
    }
}

QCoro::Task<void> SimTranslationEngine::prepare(QString source, QString target) {
    preparations_.append({QString(), source, target});
    // Lives in the coroutine, so the count falls on a return and on a throw alike.
    const PendingRequest pending(pending_);
    co_await waitYourTurn();
    if (preparationError_) {
        throw *preparationError_;
    }
    if (status(source, target) == TranslationPairStatus::unsupported) {
        throw TranslationEngineError(TranslationEngineError::Kind::unsupported,
                                     QStringLiteral("unsupported"));
    }
    setStatus(source, target, TranslationPairStatus::installed);
}

QCoro::Task<QString> SimTranslationEngine::translate(QString text, QString source, QString target) {
    const SimTranslationRequest request{text, source, target};
    requests_.append(request);
    const PendingRequest pending(pending_);
    co_await waitYourTurn();
    if (translationError_) {
        throw *translationError_;
    }
    switch (status(source, target)) {
    case TranslationPairStatus::installed:
        break;
    case TranslationPairStatus::supported:
        throw TranslationEngineError(TranslationEngineError::Kind::notInstalled,
                                     QStringLiteral("not installed"));
    case TranslationPairStatus::unsupported:
        throw TranslationEngineError(TranslationEngineError::Kind::unsupported,
                                     QStringLiteral("unsupported"));
    }
    co_return responder_ ? responder_(request) : QStringLiteral("[%1] %2").arg(target, text);
}

} // namespace pemroy
