#include "core/errors/voice_input_error.h"

#include "core/localization/localized_string.h"

#include <array>
#include <utility>

namespace pemroy {
namespace {

struct Message {
    VoiceInputError::Case errorCase;
    const char* key;
    const char* japanese;
};

constexpr std::array<Message, 14> kMessages{{
    {VoiceInputError::Case::recordingTooShort, "dictation.error.recordingTooShort",
     "録音が短すぎます"},
    {VoiceInputError::Case::sttFailed, "dictation.error.sttFailed", "%@での音声認識に失敗しました"},
    {VoiceInputError::Case::llmProcessingFailed, "dictation.error.llmProcessingFailed",
     "テキスト整形に失敗しました"},
    {VoiceInputError::Case::pasteFailed, "dictation.error.pasteFailed",
     "テキストの貼り付けに失敗しました"},
    {VoiceInputError::Case::encodingFailed, "dictation.error.encodingFailed",
     "音声のエンコードに失敗しました"},
    {VoiceInputError::Case::hotkeyRegistrationFailed, "dictation.error.hotkeyRegistrationFailed",
     "ホットキーの登録に失敗しました"},
    {VoiceInputError::Case::databaseFailed, "dictation.error.databaseFailed",
     "履歴データベースの処理に失敗しました"},
    {VoiceInputError::Case::translationFailed, "translation.error.failed", "翻訳に失敗しました"},
    {VoiceInputError::Case::translationModelNotInstalled, "translation.error.modelNotInstalled",
     "翻訳モデルが未インストールです"},
    {VoiceInputError::Case::microphonePermissionDenied,
     "dictation.error.microphonePermissionDenied", "マイクの使用が許可されていません"},
    {VoiceInputError::Case::accessibilityPermissionDenied,
     "dictation.error.accessibilityPermissionDenied", "アクセシビリティの使用が許可されていません"},
    {VoiceInputError::Case::silentAudio, "dictation.error.silentAudio",
     "音声が検出されませんでした"},
    {VoiceInputError::Case::invalidAudioFormat, "dictation.error.invalidAudioFormat",
     "音声形式が不正です"},
    {VoiceInputError::Case::selectionCaptureFailed, "translation.error.selectionCaptureFailed",
     "選択テキストを取得できませんでした"},
}};

const Message& messageFor(VoiceInputError::Case errorCase) {
    for (const Message& message : kMessages) {
        if (message.errorCase == errorCase) {
            return message;
        }
    }
    return kMessages.front();
}

} // namespace

VoiceInputError::VoiceInputError(Case errorCase, QString provider, QString detail,
                                 qint64 durationMs)
    : case_(errorCase), provider_(std::move(provider)), detail_(std::move(detail)),
      durationMs_(durationMs),
      what_(("VoiceInputError: " + QString::fromUtf8(messageFor(errorCase).key) +
             (detail_.isEmpty() ? QString() : QStringLiteral(": ") + detail_))
                .toStdString()) {}

VoiceInputError VoiceInputError::recordingTooShort(qint64 durationMs) {
    return VoiceInputError(Case::recordingTooShort, {}, {}, durationMs);
}
VoiceInputError VoiceInputError::sttFailed(const QString& provider, const QString& underlying) {
    return VoiceInputError(Case::sttFailed, provider, underlying, 0);
}
VoiceInputError VoiceInputError::llmProcessingFailed(const QString& underlying) {
    return VoiceInputError(Case::llmProcessingFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::pasteFailed(const QString& underlying) {
    return VoiceInputError(Case::pasteFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::encodingFailed(const QString& underlying) {
    return VoiceInputError(Case::encodingFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::hotkeyRegistrationFailed(const QString& reason) {
    return VoiceInputError(Case::hotkeyRegistrationFailed, {}, reason, 0);
}
VoiceInputError VoiceInputError::databaseFailed(const QString& underlying) {
    return VoiceInputError(Case::databaseFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::translationFailed(const QString& underlying) {
    return VoiceInputError(Case::translationFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::translationModelNotInstalled(const QString& target) {
    return VoiceInputError(Case::translationModelNotInstalled, {}, target, 0);
}
VoiceInputError VoiceInputError::microphonePermissionDenied() {
    return VoiceInputError(Case::microphonePermissionDenied, {}, {}, 0);
}
VoiceInputError VoiceInputError::accessibilityPermissionDenied() {
    return VoiceInputError(Case::accessibilityPermissionDenied, {}, {}, 0);
}
VoiceInputError VoiceInputError::silentAudio() {
    return VoiceInputError(Case::silentAudio, {}, {}, 0);
}
VoiceInputError VoiceInputError::invalidAudioFormat() {
    return VoiceInputError(Case::invalidAudioFormat, {}, {}, 0);
}
VoiceInputError VoiceInputError::selectionCaptureFailed() {
    return VoiceInputError(Case::selectionCaptureFailed, {}, {}, 0);
}

QString VoiceInputError::errorDescription() const {
    const Message& message = messageFor(case_);
    const QString text =
        localizedString(QString::fromUtf8(message.key), QString::fromUtf8(message.japanese));
    if (case_ == Case::sttFailed) {
        return formatLocalized(text, {provider_});
    }
    return text;
}

const char* VoiceInputError::what() const noexcept {
    return what_.c_str();
}

} // namespace pemroy
