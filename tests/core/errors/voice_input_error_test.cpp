/*
 * Checks that an error's message is looked up when errorDescription is called, in whatever
 * language the displayLanguage setting names at that moment. Each test builds one Localizer over
 * the simulated platform's resources, settings and languages, then switches language by writing
 * that setting, without building the localizer again. The first test compares exact strings, and
 * the second compares a list of errors across languages.
 */
#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "platform/sim/sim_system_languages.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(VoiceInputErrorTest, MessagesComeFromTheDisplayLanguage) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    EXPECT_EQ(VoiceInputError::sttFailed(QStringLiteral("apple"), QStringLiteral("x"))
                  .errorDescription(localizer),
              QStringLiteral("appleでの音声認識に失敗しました"));
    // With an empty provider name the sentence keeps its fixed part and nothing is put in the gap,
    // so the Japanese text starts directly with the particle.
    EXPECT_EQ(
        VoiceInputError::sttFailed(QString(), QStringLiteral("x")).errorDescription(localizer),
        QStringLiteral("での音声認識に失敗しました"));
    EXPECT_EQ(VoiceInputError::hotkeyRegistrationFailed(QStringLiteral("in use"))
                  .errorDescription(localizer),
              QStringLiteral("ホットキーの登録に失敗しました"));
    // The length passed to the factory does not reach the message: 10 and 900 must give the same
    // text.
    EXPECT_EQ(VoiceInputError::recordingTooShort(10).errorDescription(localizer),
              VoiceInputError::recordingTooShort(900).errorDescription(localizer));

    // A change of display language shows in an error made before it.
    const VoiceInputError error = VoiceInputError::translationFailed(QStringLiteral("x"));
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    EXPECT_EQ(error.errorDescription(localizer), QStringLiteral("Translation failed"));
    EXPECT_EQ(VoiceInputError::sttFailed(QStringLiteral("apple"), {}).errorDescription(localizer),
              QStringLiteral("Speech recognition with apple failed"));
}

TEST(VoiceInputErrorTest, EveryCaseHasATranslatedMessage) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    const std::vector<VoiceInputError> errors = {
        VoiceInputError::recordingTooShort(1),
        VoiceInputError::sttFailed(QStringLiteral("p"), {}),
        VoiceInputError::llmProcessingFailed({}),
        VoiceInputError::pasteFailed({}),
        VoiceInputError::encodingFailed({}),
        VoiceInputError::hotkeyRegistrationFailed({}),
        VoiceInputError::databaseFailed({}),
        VoiceInputError::translationFailed({}),
        VoiceInputError::translationModelNotInstalled({}),
        VoiceInputError::microphonePermissionDenied(),
        VoiceInputError::accessibilityPermissionDenied(),
        VoiceInputError::silentAudio(),
        VoiceInputError::invalidAudioFormat(),
        VoiceInputError::selectionCaptureFailed(),
    };
    QStringList japanese;
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    // Filled in the order of errors, so japanese[i] belongs to errors[i]; the comparison below
    // relies on the two lists staying in step.
    for (const VoiceInputError& error : errors) {
        japanese.append(error.errorDescription(localizer));
    }
    for (const char* language : {"en", "zh-Hans", "zh-Hant", "ko", "es"}) {
        platform->defaults->setString(QStringLiteral("displayLanguage"),
                                      QString::fromLatin1(language));
        for (std::size_t i = 0; i < errors.size(); ++i) {
            // A language that showed the Japanese text for an entry would fail here. EXPECT_NE
            // carries on after a failure, so one run reports each failing language and index.
            EXPECT_NE(errors[i].errorDescription(localizer), japanese[int(i)])
                << language << " case " << i;
        }
    }
}

} // namespace
} // namespace pemroy
