#include "core/processing/cleanup/language_model_status.h"

#include "core/localization/localized_string.h"

namespace pemroy {
namespace {

struct StatusTexts {
    const char* shortKey;
    const char* shortJapanese;
    const char* guidanceKey;
    const char* guidanceJapanese;
};

// No Linux system offers an on-device language model or a setting to switch one on, so the
// texts say what happens to the transcript instead of pointing at a setting.
StatusTexts textsFor(LanguageModelStatus status) {
    switch (status) {
    case LanguageModelStatus::available:
        return {"appleFoundationModel.shortReason.available", "利用可能",
                "appleFoundationModel.guidance.available",
                "オンデバイス言語モデルが利用可能です。文字起こし結果を自動で整形します。"};
    case LanguageModelStatus::deviceNotEligible:
        return {
            "appleFoundationModel.shortReason.deviceNotEligible", "このシステムは非対応",
            "appleFoundationModel.guidance.deviceNotEligible",
            "このシステムにはオンデバイス言語モデルがありません。文字起こし結果は整形せずにそのま"
            "ま挿入します。"};
    case LanguageModelStatus::languageModelNotEnabled:
        return {
            "appleFoundationModel.shortReason.appleIntelligenceNotEnabled", "言語モデルが無効",
            "appleFoundationModel.guidance.appleIntelligenceNotEnabled",
            "オンデバイス言語モデルが無効です。このシステムには有効にする設定がないため、文字起こ"
            "し結果は整形せずにそのまま挿入します。"};
    case LanguageModelStatus::modelNotReady:
        return {"appleFoundationModel.shortReason.modelNotReady", "モデル準備中",
                "appleFoundationModel.guidance.modelNotReady",
                "モデルを準備中です。しばらく待つと利用できるようになります。"};
    case LanguageModelStatus::unsupportedLocale:
        return {"appleFoundationModel.shortReason.unsupportedLocale", "選択言語は未対応",
                "appleFoundationModel.guidance.unsupportedLocale",
                "選択中の言語は整形に対応していません。"};
    }
    return textsFor(LanguageModelStatus::modelNotReady);
}

} // namespace

QString shortReason(LanguageModelStatus status) {
    const StatusTexts texts = textsFor(status);
    return localizedString(QString::fromUtf8(texts.shortKey),
                           QString::fromUtf8(texts.shortJapanese));
}

QString guidanceMessage(LanguageModelStatus status) {
    const StatusTexts texts = textsFor(status);
    return localizedString(QString::fromUtf8(texts.guidanceKey),
                           QString::fromUtf8(texts.guidanceJapanese));
}

} // namespace pemroy
