#pragma once

#include "platform/interface/language_model.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace pemroy {

// One request as the model received it, kept exactly.
struct SimLanguageModelCall {
    QString instructions{};
    QString prompt{};
    GenerationOptions options{};
    // Present for structured requests.
    std::optional<QJsonObject> schema{};
    bool includeSchemaInPrompt = false;

    bool operator==(const SimLanguageModelCall&) const = default;
};

// What the simulated model does with one request.
struct SimLanguageModelReply {
    enum class Kind { text, structured, failure, waitForCancellation };

    Kind kind = Kind::text;
    QString text{};
    QJsonObject object{};
    LanguageModelError::Kind errorKind = LanguageModelError::Kind::generationFailed;
    // Waited (cancellably) before answering.
    std::chrono::milliseconds delay{0};

    static SimLanguageModelReply answer(const QString& text, std::chrono::milliseconds delay = {});
    static SimLanguageModelReply structuredAnswer(const QJsonObject& object);
    static SimLanguageModelReply failure(LanguageModelError::Kind kind,
                                         const QString& message = QStringLiteral("failed"));
    // Never answers; only a cancellation ends the call.
    static SimLanguageModelReply untilCancelled();
};

// A scriptable model: a test sets availability and supported languages, queues one reply per
// call (or installs a responder for calls beyond the queue) and reads back every request.
// Available for the six interface languages until told otherwise. A call with nothing scripted
// fails as generationFailed. Safe to drive from any thread.
class SimLanguageModel : public LanguageModel {
public:
    using Responder = std::function<SimLanguageModelReply(const SimLanguageModelCall&)>;

    LanguageModelAvailability availability() const override;
    bool supportsLocale(const QString& localeIdentifier) const override;
    std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) override;

    void setAvailability(LanguageModelAvailability availability);
    // Language subtags ("ja", "en", ...) the model handles.
    void setSupportedLanguages(const QStringList& languageCodes);

    void enqueue(const SimLanguageModelReply& reply);
    // Answers the calls that find the queue empty.
    void setResponder(Responder responder);

    QList<SimLanguageModelCall> calls() const;
    int callCount() const;
    int sessionCount() const;
    void clearCalls();

    // Records the call and picks its reply; used by the sessions.
    SimLanguageModelReply take(const SimLanguageModelCall& call);

private:
    mutable std::mutex mutex_;
    LanguageModelAvailability availability_ = LanguageModelAvailability::available;
    QStringList supportedLanguages_ = {
        QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("zh"),
        QStringLiteral("ko"), QStringLiteral("es"),
    };
    std::deque<SimLanguageModelReply> replies_;
    Responder responder_;
    QList<SimLanguageModelCall> calls_;
    int sessions_ = 0;
};

} // namespace pemroy
