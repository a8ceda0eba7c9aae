#pragma once

#include "platform/interface/translation_engine.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace pemroy {

// One request as the engine received it.
struct SimTranslationRequest {
    QString text;
    QString source;
    QString target;

    bool operator==(const SimTranslationRequest&) const = default;
};

// A scriptable engine: every direction between two different supported languages is installed
// and translates to "[<target>] <text>" until a test says otherwise. A test sets the status of
// a direction, a responder, an error for the next requests, a delay, or holds every request
// until it releases them; every request is recorded. Main thread only.
class SimTranslationEngine : public QObject, public TranslationEngine {
    Q_OBJECT

public:
    using Responder = std::function<QString(const SimTranslationRequest&)>;

    QStringList supportedLanguages() override { return supportedLanguages_; }
    TranslationPairStatus status(const QString& source, const QString& target) override;
    QCoro::Task<void> prepare(QString source, QString target) override;
    QCoro::Task<QString> translate(QString text, QString source, QString target) override;

    void setSupportedLanguages(const QStringList& languages) { supportedLanguages_ = languages; }
    void setStatus(const QString& source, const QString& target, TranslationPairStatus status);
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    // The next translations fail with this error until it is cleared.
    void setTranslationError(std::optional<TranslationEngineError> error) {
        translationError_ = std::move(error);
    }
    void setPreparationError(std::optional<TranslationEngineError> error) {
        preparationError_ = std::move(error);
    }
    // Each translation and preparation waits this long first.
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    // While held, translations and preparations wait for release().
    void hold() { held_ = true; }
    void release();

    const QList<SimTranslationRequest>& requests() const { return requests_; }
    const QList<SimTranslationRequest>& preparations() const { return preparations_; }
    // Requests that have started and not yet answered.
    int pendingCount() const { return pending_; }

signals:
    void released();

private:
    QCoro::Task<void> waitYourTurn();

    QStringList supportedLanguages_{QStringLiteral("ja"),      QStringLiteral("en"),
                                    QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                    QStringLiteral("ko"),      QStringLiteral("es")};
    QHash<QString, TranslationPairStatus> statuses_;
    Responder responder_;
    std::optional<TranslationEngineError> translationError_;
    std::optional<TranslationEngineError> preparationError_;
    std::chrono::milliseconds delay_{0};
    bool held_ = false;
    int pending_ = 0;
    QList<SimTranslationRequest> requests_;
    QList<SimTranslationRequest> preparations_;
};

} // namespace pemroy
