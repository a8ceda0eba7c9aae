/*
 * Plays a language model from a script. A session packs each request into a call record and passes
 * it to the model's take(), which logs it and picks the reply: the oldest queued one, else the
 * responder's, else a failure. The session then waits as the reply says and either throws or
 * converts the reply to the form asked for. A mutex guards the state that sessions and tests share
 * in the model. Sessions hold a plain reference to the model, which must outlive them.
 */
#include "platform/sim/sim_language_model.h"

#include "platform/support/async/sleep_for.h"
#include "platform/support/locale.h"

#include <QJsonDocument>

namespace pemroy {
namespace {

// Long enough that only a cancellation ends the wait.
constexpr std::chrono::hours kForever{24};

// Keeps no history of earlier prompts: a call record carries the instructions and the current
// prompt only.
class SimSession : public LanguageModelSession {
public:
    SimSession(SimLanguageModel& model, QString instructions)
        : model_(model), instructions_(std::move(instructions)) {}

    QCoro::Task<QString> respond(QString prompt, GenerationOptions options,
                                 CancellationToken token) override {
        SimLanguageModelCall call;
        call.instructions = instructions_;
        call.prompt = std::move(prompt);
        call.options = options;
        // Scripted failures are thrown from answer(), so they do not reach the conversion below.
        const SimLanguageModelReply reply = co_await answer(call, token);
        if (reply.kind == SimLanguageModelReply::Kind::structured) {
            // A structured reply asked for as text comes back as its JSON.
            co_return QString::fromUtf8(QJsonDocument(reply.object).toJson());
        }
        co_return reply.text;
    }

    QCoro::Task<QJsonObject> respondStructured(QString prompt, QJsonObject schema,
                                               bool includeSchemaInPrompt,
                                               GenerationOptions options,
                                               CancellationToken token) override {
        SimLanguageModelCall call;
        call.instructions = instructions_;
        call.prompt = std::move(prompt);
        call.options = options;
        call.schema = std::move(schema);
        call.includeSchemaInPrompt = includeSchemaInPrompt;
        const SimLanguageModelReply reply = co_await answer(call, token);
        if (reply.kind == SimLanguageModelReply::Kind::structured) {
            co_return reply.object;
        }
        // A text reply is parsed, so a test can script raw JSON: {"a": 1} gives an object, while
        // plain words, the array [1] or an empty text throw. The schema is only recorded in the
        // call; the object is not compared with it.
        const QJsonDocument document = QJsonDocument::fromJson(reply.text.toUtf8());
        if (!document.isObject()) {
            throw LanguageModelError(LanguageModelError::Kind::generationFailed,
                                     QStringLiteral("The answer does not match the schema"));
        }
        co_return document.object();
    }

private:
    // Waits as scripted, then gives the reply or throws its failure.
    QCoro::Task<SimLanguageModelReply> answer(SimLanguageModelCall call, CancellationToken token) {
        // Checked before take(), so a request cancelled beforehand neither uses up a queued reply
        // nor appears in the log.
        token.throwIfCancelled();
        // The reply leaves the queue before the wait, so a request cancelled while waiting has
        // still consumed it.
        const SimLanguageModelReply reply = model_.take(call);
        if (reply.kind == SimLanguageModelReply::Kind::waitForCancellation) {
            co_await sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(kForever),
                              token);
        } else if (reply.delay.count() > 0) {
            co_await sleepFor(reply.delay, token);
        }
        // Checked again after the wait, so that a cancellation takes precedence over the scripted
        // answer or failure. This also covers a responder that cancels the request and returns a
        // reply without delay.
        token.throwIfCancelled();
        if (reply.kind == SimLanguageModelReply::Kind::failure) {
            throw LanguageModelError(reply.errorKind, reply.text);
        }
        co_return reply;
    }

    SimLanguageModel& model_;
    QString instructions_;
};

} // namespace

SimLanguageModelReply SimLanguageModelReply::answer(const QString& text,
                                                    std::chrono::milliseconds delay) {
    SimLanguageModelReply reply;
    reply.text = text;
    reply.delay = delay;
    return reply;
}

SimLanguageModelReply SimLanguageModelReply::structuredAnswer(const QJsonObject& object) {
    SimLanguageModelReply reply;
    reply.kind = Kind::structured;
    reply.object = object;
    return reply;
}

SimLanguageModelReply SimLanguageModelReply::failure(LanguageModelError::Kind kind,
                                                     const QString& message) {
    SimLanguageModelReply reply;
    reply.kind = Kind::failure;
    reply.errorKind = kind;
    // The message shares the text field with ordinary answers; the session passes it on to the
    // error it throws.
    reply.text = message;
    return reply;
}

SimLanguageModelReply SimLanguageModelReply::untilCancelled() {
    SimLanguageModelReply reply;
    reply.kind = Kind::waitForCancellation;
    return reply;
}

LanguageModelAvailability SimLanguageModel::availability() const {
    const std::lock_guard lock(mutex_);
    return availability_;
}

bool SimLanguageModel::supportsLocale(const QString& localeIdentifier) const {
    const std::lock_guard lock(mutex_);
    // Only the language code is looked up, not the whole identifier.
    return supportedLanguages_.contains(Locale(localeIdentifier).languageCode());
}

std::unique_ptr<LanguageModelSession> SimLanguageModel::makeSession(const QString& instructions) {
    {
        const std::lock_guard lock(mutex_);
        ++sessions_;
    }
    return std::make_unique<SimSession>(*this, instructions);
}

void SimLanguageModel::setAvailability(LanguageModelAvailability availability) {
    const std::lock_guard lock(mutex_);
    availability_ = availability;
}

void SimLanguageModel::setSupportedLanguages(const QStringList& languageCodes) {
    const std::lock_guard lock(mutex_);
    supportedLanguages_.clear();
    for (const QString& code : languageCodes) {
        // Lower case gives the lookup one spelling to match: "EN" and "en" are both stored as
        // "en".
        supportedLanguages_.append(code.toLower());
    }
}

void SimLanguageModel::enqueue(const SimLanguageModelReply& reply) {
    const std::lock_guard lock(mutex_);
    replies_.push_back(reply);
}

void SimLanguageModel::setResponder(Responder responder) {
    const std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

QList<SimLanguageModelCall> SimLanguageModel::calls() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can go through it while further calls are
    // logged.
    return calls_;
}

int SimLanguageModel::callCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(calls_.size());
}

int SimLanguageModel::sessionCount() const {
    const std::lock_guard lock(mutex_);
    return sessions_;
}

void SimLanguageModel::clearCalls() {
    const std::lock_guard lock(mutex_);
    // Empties the log alone; queued replies, the responder and the session count stay.
    calls_.clear();
}

SimLanguageModelReply SimLanguageModel::take(const SimLanguageModelCall& call) {
    Responder responder;
    {
        const std::lock_guard lock(mutex_);
        calls_.append(call);
        // Queued replies go first and are used once each. With one reply queued and a responder
        // set, the first call gets the reply and the second goes to the responder.
        if (!replies_.empty()) {
            SimLanguageModelReply reply = replies_.front();
            replies_.pop_front();
            return reply;
        }
        // Copied under the lock but run after its release, so the responder may itself use the
        // model, for instance enqueue() or callCount(), which take the same lock. The current call
        // is already in the log by then.
        responder = responder_;
    }
    if (responder) {
        return responder(call);
    }
    // An unscripted request fails with its own message instead of passing for an empty answer.
    return SimLanguageModelReply::failure(LanguageModelError::Kind::generationFailed,
                                          QStringLiteral("No reply was scripted"));
}

} // namespace pemroy
