#include "core/stt/speech_model_availability.h"

#include "core/localization/localized_string.h"

namespace pemroy {

QString guidanceMessage(SpeechModelAvailability availability, const QString& localeLabel,
                        DisplayLanguage language) {
    switch (availability) {
    case SpeechModelAvailability::ready:
        return formatLocalized(
            localizedString(QStringLiteral("onboarding.speechModel.status.ready"),
                            QStringLiteral("%@モデルはインストール済みです。録音を開始できます。"),
                            language),
            {localeLabel});
    case SpeechModelAvailability::needsDownload:
        return formatLocalized(
            localizedString(QStringLiteral("onboarding.speechModel.status.needsDownload"),
                            QStringLiteral("%@モデルが端末にありません。ダウンロードすると録音を"
                                           "開始できるようになります。"),
                            language),
            {localeLabel});
    case SpeechModelAvailability::unsupportedLocale:
        break;
    }
    return localizedString(
        QStringLiteral("onboarding.speechModel.status.unsupportedLocale"),
        QStringLiteral("選択中の言語には音声認識モデルが提供されていません。設定 > 一般 "
                       "で音声認識の言語を変更してください。"),
        language);
}

} // namespace pemroy
