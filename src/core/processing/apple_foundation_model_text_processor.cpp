#include "core/processing/apple_foundation_model_text_processor.h"

#include "platform/platform.h"

namespace pemroy {

AppleFoundationModelStatus AppleFoundationModelTextProcessor::status(const Locale& locale) {
    const LanguageModel& model = *platform().languageModel;
    switch (model.availability()) {
    case LanguageModelAvailability::available:
        return model.supportsLocale(locale.identifier())
                   ? AppleFoundationModelStatus::available
                   : AppleFoundationModelStatus::unsupportedLocale;
    case LanguageModelAvailability::deviceNotEligible:
        return AppleFoundationModelStatus::deviceNotEligible;
    case LanguageModelAvailability::notEnabled:
        return AppleFoundationModelStatus::appleIntelligenceNotEnabled;
    case LanguageModelAvailability::modelNotReady:
    case LanguageModelAvailability::otherReason:
        break;
    }
    return AppleFoundationModelStatus::modelNotReady;
}

} // namespace pemroy
