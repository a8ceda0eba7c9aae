#pragma once

#include "core/localization/localizer.h"
#include "core/stt/speech_model_manager.h"
#include "core/stt/speech_streaming_session.h"
#include "core/stt/transcription_options.h"
#include "core/stt/transcription_result.h"
#include "core/stt/whole_recording_pass.h"
#include "platform/interface/speech_engine.h"
#include "platform/interface/system_languages.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/locale.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace pemroy {

// The system's speech recognition service: resolves the requested language to a locale the
// recogniser offers, refuses to start without that locale's model, opens live sessions and
// recognises whole WAV files through a session of their own. Holds no state of its own, so
// any number of sessions and file passes may run at once. Use on the main thread.
class SpeechProvider {
public:
    // The system languages choose the locale of automatic recognition.
    SpeechProvider(SpeechEngine& engine, const SystemLanguages& systemLanguages,
                   const Localizer& localizer);

    // The provider named in every error and result.
    const QString& id() const { return kSpeechProviderId; }

    // A started session configured from the options; the caller feeds it chunks and ends it
    // with finish() or cancel(). Nothing is recognised before its first chunk, so a listener
    // connected before feeding it sees every transcript. Throws VoiceInputError::sttFailed
    // when the model is missing, or the session's error when it cannot start.
    QCoro::Task<std::shared_ptr<SpeechStreamingSession>>
    makeStreamingSession(TranscriptionOptions options) const;
    // A started second pass over a recording, fed as the recording grows; gives the words a
    // transcribeWAV() of the finished file would give. Throws as makeStreamingSession().
    QCoro::Task<std::shared_ptr<WholeRecordingPass>>
    makeWholeRecordingPass(TranscriptionOptions options) const;
    // Recognises a whole WAV file and returns the session's result (durationMs copied in).
    // Throws CancellationError when `cancellation` is cancelled before or during the pass,
    // VoiceInputError::silentAudio when nothing was recognised, PlatformError when the file
    // cannot be read, and the session's errors.
    QCoro::Task<TranscriptionResult> transcribeWAV(QString path, qint64 durationMs,
                                                   TranscriptionOptions options,
                                                   CancellationToken cancellation = {}) const;

    // Has the engine load, in the background, what the first session in `locale` needs, so
    // that it starts as fast as the later ones; returns at once.
    void prepareRecognizer(const Locale& locale) const;
    // The user's terms, for every recogniser from now on to expect; prepared in the background
    // so that no session waits for them.
    void setVocabulary(const QStringList& terms) const;

    // The locales the recogniser offers.
    QList<Locale> supportedLocales() const;
    // The locale recognised for a requested language (absent or "system": automatic).
    QCoro::Task<Locale> resolvedLocale(std::optional<QString> language) const;
    // Throws VoiceInputError::sttFailed naming the locale when its model is not installed.
    QCoro::Task<void> ensureModelIsInstalled(Locale locale) const;
    // Short language codes as locale identifiers; none for absent and "system"; any other
    // string unchanged.
    static std::optional<QString> localeIdentifier(const std::optional<QString>& language);

private:
    SpeechEngine& engine_;
    const SystemLanguages& systemLanguages_;
    const Localizer& localizer_;
    const SpeechModelManager modelManager_;
};

} // namespace pemroy
