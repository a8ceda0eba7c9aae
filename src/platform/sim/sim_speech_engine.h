#pragma once

#include "platform/interface/speech_engine.h"
#include "platform/sim/sim_speech_recognizer.h"
#include "platform/support/async/async_queue.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace pemroy {

class SimSpeechEngine;

// A model download that a test drives: it reports the fraction the test sets and ends when the
// test completes or fails it. Completing installs the model's locale.
class SimSpeechModelDownload {
public:
    SimSpeechModelDownload(SimSpeechEngine& engine, QString locale);

    const QString& locale() const { return locale_; }
    double fractionCompleted() const;
    void setFractionCompleted(double fraction);
    void complete();
    void fail(std::exception_ptr error);
    // Whether downloadAndInstall() has been awaited.
    bool hasStarted() const;

    QCoro::Task<void> run();

private:
    SimSpeechEngine& engine_;
    const QString locale_;
    mutable std::mutex mutex_;
    double fraction_ = 0;
    bool started_ = false;
    AsyncQueue<std::exception_ptr> outcome_;
};

// A recogniser that a test scripts: which locales are offered and installed, whether an
// installation request fails or finds nothing to install, each download, and what each
// recogniser delivers (see SimSpeechRecognizerScript).
class SimSpeechEngine : public SpeechEngine {
public:
    SimSpeechEngine();

    QStringList supportedLocales() const override;
    QStringList installedLocales() const override;
    std::unique_ptr<SpeechModelInstallation> installationRequest(const QString& locale) override;
    void prepareRecognizer(const QString& locale) override;
    void setVocabulary(const QStringList& terms) override;
    std::unique_ptr<SpeechRecognizer>
    makeRecognizer(const SpeechRecognizerConfiguration& configuration) override;

    void setSupportedLocales(const QStringList& locales);
    void setInstalledLocales(const QStringList& locales);
    void installLocale(const QString& locale);
    // The next installation requests throw this error (null: they do not).
    void setInstallationRequestError(std::exception_ptr error);
    // Installation requests find nothing to install even for a missing model.
    void setNothingToInstall(bool nothing);
    // The download of the latest installation request; null before the first.
    std::shared_ptr<SimSpeechModelDownload> latestDownload() const;
    int installationRequestCount() const;
    // The locale of every prepareRecognizer() call so far, oldest first.
    QStringList preparedLocales() const;
    // The terms of every setVocabulary() call so far, oldest first.
    QList<QStringList> vocabularies() const;

    // What the recognisers made from now on do.
    void setRecognizerScript(const SimSpeechRecognizerScript& script);
    // What the recognisers made from now on without fast results do instead (a second pass
    // over a recording opened together with its live session); none: the same as the others.
    void setSlowResultsScript(std::optional<SimSpeechRecognizerScript> script);
    // Every recogniser made so far, oldest first.
    QList<std::shared_ptr<SimSpeechRecognition>> recognitions() const;
    std::shared_ptr<SimSpeechRecognition> latestRecognition() const;

private:
    mutable std::mutex mutex_;
    QStringList supported_;
    QStringList installed_;
    std::exception_ptr requestError_;
    bool nothingToInstall_ = false;
    std::shared_ptr<SimSpeechModelDownload> latestDownload_;
    int requestCount_ = 0;
    QStringList prepared_;
    QList<QStringList> vocabularies_;
    SimSpeechRecognizerScript recognizerScript_;
    std::optional<SimSpeechRecognizerScript> slowResultsScript_;
    QList<std::shared_ptr<SimSpeechRecognition>> recognitions_;
};

} // namespace pemroy
