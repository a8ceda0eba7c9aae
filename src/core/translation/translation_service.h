#pragma once

#include "core/translation/text_translating.h"
#include "platform/interface/translation_engine.h"
#include "platform/support/logger.h"

namespace pemroy {

// The one way the system reaches the translation engine: one request at a time, shared by the
// selected-text flow, the composer and the settings. A request while another translates or
// prepares fails at once with TranslationServiceError::requestInFlight; the engine's errors
// pass through unchanged. The engine's own time limit bounds each request. Main thread only.
class TranslationService : public TextTranslating {
public:
    explicit TranslationService(TranslationEngine& engine);

    QCoro::Task<QString> translate(QString text, TranslationLanguage source,
                                   TranslationLanguage target) override;
    // Makes the direction translatable (installs its model where the engine can).
    QCoro::Task<void> prepareTranslation(TranslationLanguage source, TranslationLanguage target);

    bool isBusy() const { return busy_; }

private:
    class Turn;

    // At the level the refusal deserves: a text in the other language is no fault.
    void logRefusal(const TranslationEngineError& error) const;

    Logger log_{QStringLiteral("TranslationService")};
    TranslationEngine& engine_;
    bool busy_ = false;
};

} // namespace pemroy
