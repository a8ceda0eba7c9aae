#pragma once

#include "core/dictation/recording_session_context.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/models/mention_insert_format.h"
#include "core/models/registered_repository.h"
#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/profile.h"
#include "core/stt/speech_model_manager.h"
#include "core/stt/speech_provider.h"
#include "core/vocabulary/vocabulary_document.h"
#include "platform/interface/natural_language.h"
#include "platform/interface/running_application.h"
#include "platform/interface/system_languages.h"
#include "platform/support/locale.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace pemroy {

// What is settled before a recording may start: the speech language and the locale the
// recogniser will use for it (resolved once, here), whether that locale's model is on the
// device (checked once, here), and the context the recording carries into its pipeline.
class RecordingPreflight {
public:
    struct SpeechLocaleCheck {
        // The setting's language on this system; automatic when it is none of the six.
        SpeechRecognitionLocale language = SpeechRecognitionLocale::automatic;
        // The locale the recogniser uses for that language, whose model was looked for.
        Locale recognitionLocale{};
        bool modelInstalled = false;
        // The recogniser offers that locale at all; without it no model can be installed.
        bool languageSupported = false;
        bool operator==(const SpeechLocaleCheck&) const = default;
    };

    // The labelled dictations shown to the language model for a profile, an application (none:
    // dictations that had none) and a language.
    using PersonalExamplesLookup = std::function<QList<PersonalFewShotExample>(
        const QString& profileKey, const std::optional<QString>& targetAppBundleId,
        SpeechRecognitionLocale language)>;

    // Everything the recording's context is made of, read when the recording starts.
    struct ContextInputs {
        SpeechRecognitionLocale language = SpeechRecognitionLocale::automatic;
        std::optional<RunningApplication> targetApplication{};
        // The shipped profiles of the language, and the one for applications none of them
        // names.
        QList<Profile> profiles{};
        Profile generalProfile{};
        VocabularyDocument vocabulary{};
        // Asked once the profile is known; empty: no examples.
        PersonalExamplesLookup personalExamples{};
        QList<RegisteredRepository> mentionRepositories{};
        MentionInsertFormat mentionInsertFormat = MentionInsertFormat::atRelativePath;
    };

    RecordingPreflight(const SpeechProvider& speechProvider, const SpeechModelManager& speechModels,
                       const SystemLanguages& systemLanguages);

    // The model is looked for under the locale the recogniser will actually use: the automatic
    // setting on a system whose language is none of the six still records in a supported one.
    QCoro::Task<SpeechLocaleCheck> checkSpeechLocale(SpeechRecognitionLocale setting) const;

    // The target's profile, its vocabulary with the global one, the approved rules and the
    // labelled examples that apply to it, the phonetic terms (Japanese and English only) and the
    // mention settings.
    static RecordingSessionContext buildContext(const ContextInputs& inputs,
                                                const NaturalLanguage& naturalLanguage);

private:
    const SpeechProvider& speechProvider_;
    const SpeechModelManager& speechModels_;
    const SystemLanguages& systemLanguages_;
};

} // namespace pemroy
