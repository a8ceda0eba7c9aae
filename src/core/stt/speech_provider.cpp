/*
 * Opens recognition sessions on the speech engine and recognises finished WAV files through such a
 * session. A request for a session goes through makeStreamingSession(): the language becomes a
 * locale, the locale's model is checked, then the session is built and started. transcribeWAV()
 * feeds such a session from the file piece by piece, giving the event loop a turn after each piece
 * because the session's tasks run on the same thread. The objects passed to the constructor must
 * outlive the provider.
 */
#include "core/stt/speech_provider.h"

#include "core/audio/captured_audio_chunk.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/text/text_measure.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/wav_file_reader.h"

#include <QCoro/QCoroTimer>

#include <array>
#include <utility>

namespace pemroy {
namespace {

// Language codes that resolve through the speech-language setting of their language.
constexpr std::array<const char16_t*, 5> kSettingLanguages = {u"ja", u"en", u"zh", u"ko", u"es"};

// Lets the session's tasks, which share this thread, take what was just queued.
QCoro::Task<void> yieldToEventLoop() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

SpeechProvider::SpeechProvider(SpeechEngine& engine, const SystemLanguages& systemLanguages,
                               const Localizer& localizer)
    : engine_(engine), systemLanguages_(systemLanguages), localizer_(localizer),
      modelManager_(engine) {}

// Matching is exact and case-sensitive: "zh" gives "zh-CN", while "fr" and "en-GB" come back as
// given.
std::optional<QString> SpeechProvider::localeIdentifier(const std::optional<QString>& language) {
    static const std::array<std::pair<const char16_t*, const char16_t*>, 5> shortCodes = {{
        {u"ja", u"ja-JP"},
        {u"en", u"en-US"},
        {u"zh", u"zh-CN"},
        {u"ko", u"ko-KR"},
        {u"es", u"es-ES"},
    }};
    if (!language || *language == u"system") {
        return std::nullopt;
    }
    for (const auto& [code, identifier] : shortCodes) {
        if (*language == QStringView(code)) {
            return QString::fromUtf16(identifier);
        }
    }
    return language;
}

void SpeechProvider::prepareRecognizer(const Locale& locale) const {
    engine_.prepareRecognizer(locale.identifier());
}

void SpeechProvider::setVocabulary(const QStringList& terms) const {
    engine_.setVocabulary(terms);
}

QList<Locale> SpeechProvider::supportedLocales() const {
    return modelManager_.supportedLocales();
}

// "en" becomes "en-US", whose language code is in kSettingLanguages, so the matching setting picks
// the locale from the preferred and supported lists. "fr-FR" matches no code there and is returned
// as it is, without being compared with the supported locales.
QCoro::Task<Locale> SpeechProvider::resolvedLocale(std::optional<QString> language) const {
    const QList<Locale> supported = supportedLocales();
    const QStringList preferred = systemLanguages_.preferredLanguages();
    const std::optional<QString> identifier = localeIdentifier(language);
    if (!identifier) {
        // The namespace is spelled out because the member function of the same name would hide the
        // free one.
        co_return pemroy::resolvedLocale(SpeechRecognitionLocale::automatic, preferred, supported);
    }
    const Locale locale(*identifier);
    for (const char16_t* code : kSettingLanguages) {
        if (locale.languageCode() == QStringView(code)) {
            if (const std::optional<SpeechRecognitionLocale> setting =
                    matchingSpeechLocale(locale)) {
                co_return pemroy::resolvedLocale(*setting, preferred, supported);
            }
        }
    }
    co_return locale;
}

QCoro::Task<void> SpeechProvider::ensureModelIsInstalled(Locale locale) const {
    // The answer is taken before it is tested: g++ 12 never frees the frame of a task awaited
    // inside an if's condition, which would cost every dictation a few hundred bytes.
    const bool installed = co_await modelManager_.isInstalled(locale);
    if (installed) {
        co_return;
    }
    throw VoiceInputError::sttFailed(
        kSpeechProviderId,
        localizer_.format(QStringLiteral("stt.error.modelNotInstalled"), {locale.identifier()}));
}

QCoro::Task<std::shared_ptr<SpeechStreamingSession>>
SpeechProvider::makeStreamingSession(TranscriptionOptions options) const {
    const Locale locale = co_await resolvedLocale(options.language);
    co_await ensureModelIsInstalled(locale);
    // With contextual strings switched off the session gets an empty list, and its start() then
    // skips setting phrases.
    const std::shared_ptr<SpeechStreamingSession> session = SpeechStreamingSession::make(
        engine_, localizer_, locale,
        options.enableContextualStrings ? options.contextualStrings : QStringList{},
        options.enableAlternativeTranscriptions, options.enableTranscriptionConfidence,
        options.enableAudioTimeRange, options.enableFastResults);
    co_await session->start();
    co_return session;
}

QCoro::Task<std::shared_ptr<WholeRecordingPass>>
SpeechProvider::makeWholeRecordingPass(TranscriptionOptions options) const {
    co_return std::make_shared<WholeRecordingPass>(
        co_await makeStreamingSession(std::move(options)));
}

// Queues the whole file, then lets finishWithText() wait for the recogniser to catch up. Once
// makeStreamingSession() has returned, tasks are running, so an exception must pass through
// cancel() before it reaches the caller.
QCoro::Task<TranscriptionResult>
SpeechProvider::transcribeWAV(QString path, qint64 durationMs, TranscriptionOptions options,
                              CancellationToken cancellation) const {
    cancellation.throwIfCancelled();
    const std::shared_ptr<SpeechStreamingSession> session =
        co_await makeStreamingSession(std::move(options));

    std::optional<TranscriptionResult> result;
    std::exception_ptr failure;
    try {
        WavFileReader file(path);
        if (!(file.sampleRate() > 0)) {
            throw VoiceInputError::sttFailed(kSpeechProviderId,
                                             QStringLiteral("Invalid audio sample rate"));
        }
        while (true) {
            const qint64 position = file.framePosition();
            const qint64 length = file.length();
            cancellation.throwIfCancelled();
            if (position >= length) {
                break;
            }
            const PcmBuffer buffer =
                file.read(std::min(length - position, WholeRecordingPass::kBufferFrames));
            // An empty read while frames are still due makes no progress; without this test the
            // loop could run for ever.
            if (buffer.frameCount == 0) {
                throw VoiceInputError::sttFailed(
                    kSpeechProviderId, QStringLiteral("Audio ended before the WAV was fully read"));
            }
            session->append(CapturedAudioChunk(buffer));
            // Without this turn the whole file would pile up in the session's unbounded queue
            // before the pump could take its first chunk.
            co_await yieldToEventLoop();
        }
        result = co_await SpeechStreamingSession::finishWithText(session, durationMs, cancellation);
    } catch (...) {
        // Kept for later, because co_await is not allowed inside a catch handler and cancel() has
        // to be awaited.
        failure = std::current_exception();
    }
    if (failure) {
        // Stops the tasks after a failed read or a failed finish(). If the session has already
        // ended, as when the recognised text was blank, cancel() returns at once.
        co_await session->cancel();
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}

} // namespace pemroy
