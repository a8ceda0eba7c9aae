#pragma once

#include "platform/interface/speech_model_installation.h"
#include "platform/interface/speech_recognizer.h"

#include <QStringList>

#include <memory>

namespace pemroy {

// The on-device speech recogniser and its model inventory. Locales are BCP-47 identifiers
// ("en-US"); two locales name the same model exactly when their identifiers are equal. Every
// answer reflects the device at the moment of the call; nothing is cached. Safe to call from
// any thread.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // The locales the engine can recognise once their model is installed.
    virtual QStringList supportedLocales() const = 0;
    // The locales whose model is on the device.
    virtual QStringList installedLocales() const = 0;
    // A request that would install what recognising `locale` lacks; null when nothing is
    // lacking. Throws PlatformError when no installation can be made (for example when the
    // model comes with a system package that is not installed: the message names it).
    virtual std::unique_ptr<SpeechModelInstallation> installationRequest(const QString& locale) = 0;
    // Starts loading, in the background and at low priority, what the recognisers of one
    // dictation in `locale` need (a dictation runs two at once: the live recognition and the
    // pass over the whole recording), so that the next ones start without waiting for it;
    // returns at once. Does nothing for a locale without an installed model; a failure is left
    // for the recogniser to report.
    virtual void prepareRecognizer(const QString& locale) = 0;
    // The user's terms (the vocabulary), for every recogniser from now on to expect where they
    // are said. Returns at once: the engine prepares them in the background and no recogniser
    // waits for them, so one that starts meanwhile may still expect the previous terms. An
    // empty list withdraws them.
    virtual void setVocabulary(const QStringList& terms) = 0;
    // A recogniser for the configuration; nothing is started yet. What it needs and the engine
    // lacks may start loading in the background now, to be ready when it is prepared.
    virtual std::unique_ptr<SpeechRecognizer>
    makeRecognizer(const SpeechRecognizerConfiguration& configuration) = 0;
};

} // namespace pemroy
