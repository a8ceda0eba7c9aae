/*
 * Plays a speech engine from state that a test sets. installationRequest() makes a download shared
 * by the caller's installation object and latestDownload(); its run() waits until the test pushes
 * an outcome and, on success, calls back into installLocale(). makeRecognizer() shares one
 * recognition in the same way between the recogniser and the engine's list, so the test can
 * inspect what the program drives. Engine and download have a mutex each, and run() never holds
 * its own while it calls the engine.
 */
#include "platform/sim/sim_speech_engine.h"

namespace pemroy {
namespace {

class SimSpeechModelInstallation : public SpeechModelInstallation {
public:
    explicit SimSpeechModelInstallation(std::shared_ptr<SimSpeechModelDownload> download)
        : download_(std::move(download)) {}

    double fractionCompleted() const override { return download_->fractionCompleted(); }
    // The running coroutine refers to the download by plain pointer, so this object or the engine
    // must keep the download alive until the task ends.
    QCoro::Task<void> downloadAndInstall() override { return download_->run(); }

private:
    std::shared_ptr<SimSpeechModelDownload> download_;
};

} // namespace

// The engine is held by reference and used when the download succeeds, so it must outlive a
// running download.
SimSpeechModelDownload::SimSpeechModelDownload(SimSpeechEngine& engine, QString locale)
    : engine_(engine), locale_(std::move(locale)) {}

double SimSpeechModelDownload::fractionCompleted() const {
    const std::lock_guard lock(mutex_);
    return fraction_;
}

void SimSpeechModelDownload::setFractionCompleted(double fraction) {
    const std::lock_guard lock(mutex_);
    fraction_ = fraction;
}

// A null error stands for success in the outcome queue.
void SimSpeechModelDownload::complete() {
    outcome_.push(nullptr);
}

// The error must not be null, because run() would take that for a completed download.
void SimSpeechModelDownload::fail(std::exception_ptr error) {
    outcome_.push(std::move(error));
}

bool SimSpeechModelDownload::hasStarted() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

QCoro::Task<void> SimSpeechModelDownload::run() {
    {
        // The lock ends with this block. Held across the wait below, it would block
        // setFractionCompleted() and hasStarted() for as long as the download is pending.
        const std::lock_guard lock(mutex_);
        started_ = true;
    }
    const std::optional<std::exception_ptr> outcome = co_await outcome_.next();
    // Only a real error is thrown, and then the fraction stays where the test left it and no
    // locale is installed.
    if (outcome && *outcome) {
        std::rethrow_exception(*outcome);
    }
    {
        // The fraction reaches 1.0 before the locale is added, so whoever sees the locale
        // installed through this download also reads it as complete.
        const std::lock_guard lock(mutex_);
        fraction_ = 1.0;
    }
    engine_.installLocale(locale_);
}

// With nothing set, a request for en-US returns null, as its model is already there.
SimSpeechEngine::SimSpeechEngine()
    : supported_{QStringLiteral("en-US")}, installed_{QStringLiteral("en-US")} {}

QStringList SimSpeechEngine::supportedLocales() const {
    const std::lock_guard lock(mutex_);
    return supported_;
}

QStringList SimSpeechEngine::installedLocales() const {
    const std::lock_guard lock(mutex_);
    return installed_;
}

std::unique_ptr<SpeechModelInstallation>
SimSpeechEngine::installationRequest(const QString& locale) {
    const std::lock_guard lock(mutex_);
    // Counted before the checks, so requests that throw or find nothing to install are included.
    // Those also leave latestDownload_ at the earlier download.
    ++requestCount_;
    if (requestError_) {
        std::rethrow_exception(requestError_);
    }
    if (nothingToInstall_ || installed_.contains(locale)) {
        return nullptr;
    }
    latestDownload_ = std::make_shared<SimSpeechModelDownload>(*this, locale);
    return std::make_unique<SimSpeechModelInstallation>(latestDownload_);
}

void SimSpeechEngine::setSupportedLocales(const QStringList& locales) {
    const std::lock_guard lock(mutex_);
    supported_ = locales;
}

void SimSpeechEngine::setInstalledLocales(const QStringList& locales) {
    const std::lock_guard lock(mutex_);
    installed_ = locales;
}

void SimSpeechEngine::installLocale(const QString& locale) {
    const std::lock_guard lock(mutex_);
    // Two downloads of one locale can both complete, as a second request before the first ends
    // gets a download of its own. The list still gets one entry.
    if (!installed_.contains(locale)) {
        installed_.append(locale);
    }
}

// The error is not used up by a request: it is thrown each time until null is set.
void SimSpeechEngine::setInstallationRequestError(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    requestError_ = std::move(error);
}

void SimSpeechEngine::setNothingToInstall(bool nothing) {
    const std::lock_guard lock(mutex_);
    nothingToInstall_ = nothing;
}

std::shared_ptr<SimSpeechModelDownload> SimSpeechEngine::latestDownload() const {
    const std::lock_guard lock(mutex_);
    return latestDownload_;
}

int SimSpeechEngine::installationRequestCount() const {
    const std::lock_guard lock(mutex_);
    return requestCount_;
}

void SimSpeechEngine::prepareRecognizer(const QString& locale) {
    const std::lock_guard lock(mutex_);
    prepared_.append(locale);
}

QStringList SimSpeechEngine::preparedLocales() const {
    const std::lock_guard lock(mutex_);
    return prepared_;
}

void SimSpeechEngine::setVocabulary(const QStringList& terms) {
    const std::lock_guard lock(mutex_);
    vocabularies_.append(terms);
}

QList<QStringList> SimSpeechEngine::vocabularies() const {
    const std::lock_guard lock(mutex_);
    return vocabularies_;
}

std::unique_ptr<SpeechRecognizer>
SimSpeechEngine::makeRecognizer(const SpeechRecognizerConfiguration& configuration) {
    const std::lock_guard lock(mutex_);
    // The slow script applies only when one is set and the configuration does not ask for fast
    // results. The reference points into the engine and is good only under the lock; the
    // recognition takes a copy, so each recogniser uses up its own list of results and later
    // script changes do not reach it.
    const SimSpeechRecognizerScript& script =
        !configuration.fastResults && slowResultsScript_ ? *slowResultsScript_ : recognizerScript_;
    auto recognition = std::make_shared<SimSpeechRecognition>(configuration, script);
    recognitions_.append(recognition);
    return std::make_unique<SimSpeechRecognizer>(recognition);
}

void SimSpeechEngine::setRecognizerScript(const SimSpeechRecognizerScript& script) {
    const std::lock_guard lock(mutex_);
    recognizerScript_ = script;
}

void SimSpeechEngine::setSlowResultsScript(std::optional<SimSpeechRecognizerScript> script) {
    const std::lock_guard lock(mutex_);
    slowResultsScript_ = std::move(script);
}

QList<std::shared_ptr<SimSpeechRecognition>> SimSpeechEngine::recognitions() const {
    const std::lock_guard lock(mutex_);
    return recognitions_;
}

std::shared_ptr<SimSpeechRecognition> SimSpeechEngine::latestRecognition() const {
    const std::lock_guard lock(mutex_);
    // last() needs a list that is not empty, hence the null before the first recogniser.
    return recognitions_.isEmpty() ? nullptr : recognitions_.last();
}

} // namespace pemroy
