#include "core/processing/cleanup/language_model_status.h"

#include "core/localization/localizer.h"

namespace pemroy {
namespace {

struct StatusTextKeys {
    const char* shortReason;
    const char* guidance;
};

// No Linux system offers an on-device language model or a setting to switch one on, so the
// texts say what happens to the transcript instead of pointing at a setting.
StatusTextKeys keysFor(LanguageModelStatus status) {
    switch (status) {
    case LanguageModelStatus::available:
        return {"appleFoundationModel.shortReason.available",
                "appleFoundationModel.guidance.available"};
    case LanguageModelStatus::deviceNotEligible:
        return {"appleFoundationModel.shortReason.deviceNotEligible",
                "appleFoundationModel.guidance.deviceNotEligible"};
    case LanguageModelStatus::languageModelNotEnabled:
        return {"appleFoundationModel.shortReason.appleIntelligenceNotEnabled",
                "appleFoundationModel.guidance.appleIntelligenceNotEnabled"};
    case LanguageModelStatus::modelNotReady:
        return {"appleFoundationModel.shortReason.modelNotReady",
                "appleFoundationModel.guidance.modelNotReady"};
    case LanguageModelStatus::unsupportedLocale:
        return {"appleFoundationModel.shortReason.unsupportedLocale",
                "appleFoundationModel.guidance.unsupportedLocale"};
    }
    return keysFor(LanguageModelStatus::modelNotReady);
}

} // namespace

QString shortReason(LanguageModelStatus status, const Localizer& localizer) {
    return localizer.text(QString::fromUtf8(keysFor(status).shortReason));
}

QString guidanceMessage(LanguageModelStatus status, const Localizer& localizer) {
    return localizer.text(QString::fromUtf8(keysFor(status).guidance));
}

} // namespace pemroy
