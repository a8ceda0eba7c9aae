/*
 * Carries a failed translation's kind and message, and turns the kind into a word for the log.
 */
#include "platform/interface/translation_engine.h"

namespace pemroy {

// `what_` is built from `message_`, not from the moved-out parameter, which relies on `message_`
// being declared first.
TranslationEngineError::TranslationEngineError(Kind kind, QString message)
    : kind_(kind), message_(std::move(message)), what_(message_.toStdString()) {}

QString TranslationEngineError::kindName() const {
    switch (kind_) {
    case Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case Kind::unsupported:
        return QStringLiteral("unsupported");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::notInSourceLanguage:
        return QStringLiteral("notInSourceLanguage");
    }
    return QStringLiteral("unknown");
}

} // namespace pemroy
