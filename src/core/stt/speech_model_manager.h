#pragma once

#include "core/stt/speech_model_availability.h"
#include "platform/interface/speech_engine.h"
#include "platform/support/locale.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pemroy {

// Answers whether the recognition model of a locale is offered and on the device, and installs
// it. Every answer is asked of the speech engine at the moment of the call, so separate
// instances over one engine behave alike. Locales match by their exact BCP-47 identifier.
//
// Await the operations on a thread with an event loop (the main thread); progress reports are
// made on that thread.
class SpeechModelManager {
public:
    using ProgressHandler = std::function<void(double fractionCompleted)>;

    explicit SpeechModelManager(SpeechEngine& engine);

    // The locales the engine can recognise once their model is installed.
    QList<Locale> supportedLocales() const;
    QCoro::Task<bool> isInstalled(Locale locale) const;
    QCoro::Task<SpeechModelAvailability> availability(Locale locale) const;
    // Makes sure the model is installed, downloading it when needed. onProgress (optional)
    // receives the completed fraction at once, then every 200 ms, and 1.0 when the download has
    // succeeded; nothing arrives after that 1.0. Errors of the engine are rethrown unchanged.
    QCoro::Task<void> installModel(Locale locale, ProgressHandler onProgress = {}) const;

private:
    SpeechEngine& engine_;
};

} // namespace pemroy
