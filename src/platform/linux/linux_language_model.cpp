/*
 * Stands in for a language model where there is none: a session can be made, but both kinds of
 * request end in an exception.
 */
#include "platform/linux/linux_language_model.h"

namespace pemroy {
namespace {

LanguageModelError unavailableError() {
    return LanguageModelError(LanguageModelError::Kind::unavailable,
                              QStringLiteral("No on-device language model is installed"));
}

class UnavailableSession : public LanguageModelSession {
public:
    QCoro::Task<QString> respond(QString, GenerationOptions, CancellationToken token) override {
        // Checked first, so that a cancelled request does not end as unavailable.
        token.throwIfCancelled();
        throw unavailableError();
        // Never reached, but it makes this a coroutine: the exception is kept in the task and
        // reaches whoever awaits it.
        co_return QString();
    }

    QCoro::Task<QJsonObject> respondStructured(QString, QJsonObject, bool, GenerationOptions,
                                               CancellationToken token) override {
        token.throwIfCancelled();
        throw unavailableError();
        co_return QJsonObject();
    }
};

} // namespace

LanguageModelAvailability LinuxLanguageModel::availability() const {
    return LanguageModelAvailability::deviceNotEligible;
}

bool LinuxLanguageModel::supportsLocale(const QString&) const {
    return false;
}

std::unique_ptr<LanguageModelSession> LinuxLanguageModel::makeSession(const QString&) {
    return std::make_unique<UnavailableSession>();
}

} // namespace pemroy
