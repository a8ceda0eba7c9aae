#include "platform/interface/translation_engine.h"

namespace pemroy {

TranslationEngineError::TranslationEngineError(Kind kind, QString message)
    : kind_(kind), message_(std::move(message)), what_(message_.toStdString()) {}

} // namespace pemroy
