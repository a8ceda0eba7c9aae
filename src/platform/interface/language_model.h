#pragma once

#include "platform/support/async/cancellation_token.h"
#include "platform/support/platform_error.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace pemroy {

// What the system reports about its on-device language model as a whole (the locale is asked
// separately).
enum class LanguageModelAvailability {
    available,
    deviceNotEligible,
    // The system's AI features are switched off.
    notEnabled,
    // Still downloading or preparing.
    modelNotReady,
    // Unavailable for a reason the system does not name.
    otherReason,
};

// Settings of one generation. There is deliberately no sampling mode: every caller wants the
// model's most likely answer, which temperature 0 gives.
struct GenerationOptions {
    double temperature = 0.0;
    // Absent: the model's own limit.
    std::optional<int> maximumResponseTokens{};

    bool operator==(const GenerationOptions&) const = default;
};

// A failed generation. Cancellation is never reported this way: cancelled calls throw
// CancellationError.
class LanguageModelError : public PlatformError {
public:
    enum class Kind {
        // The instructions and prompt together exceed the model's context window.
        contextWindowExceeded,
        // There is no usable model.
        unavailable,
        // Any other failure, including an answer that does not fit the requested schema.
        generationFailed,
    };

    LanguageModelError(Kind kind, const QString& message) : PlatformError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One conversation with the model: fixed instructions and no tools. Callers make a new session
// for every request so that no earlier exchange colours the answer.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;

    // A plain-text answer to the prompt. A cancelled token ends the wait at once with
    // CancellationError; other failures throw LanguageModelError.
    virtual QCoro::Task<QString> respond(QString prompt, GenerationOptions options,
                                         CancellationToken token) = 0;

    // An answer constrained to `schema` (a JSON schema of an object), decoded into that object.
    // With includeSchemaInPrompt the schema is also shown to the model. Failures as respond().
    virtual QCoro::Task<QJsonObject> respondStructured(QString prompt, QJsonObject schema,
                                                       bool includeSchemaInPrompt,
                                                       GenerationOptions options,
                                                       CancellationToken token) = 0;
};

// The system's general-purpose on-device language model, configured to allow transformations
// of the user's own content (a transcript may contain anything the user said).
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // Cheap and synchronous; callable from any thread.
    virtual LanguageModelAvailability availability() const = 0;
    // Whether the model handles the language of a BCP-47 locale identifier.
    virtual bool supportsLocale(const QString& localeIdentifier) const = 0;

    virtual std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) = 0;
};

} // namespace pemroy
