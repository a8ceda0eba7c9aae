/*
 * Offers speech recognition for the single locale of a shared decoder pool and leaves the
 * recognising to that pool. Whether the model is installed is the pool's answer, and both
 * preparation and vocabulary are passed on only when it is yes. Recognisers are built on the same
 * pool. The constructor makes the pool and the destructor stops it.
 */
#include "platform/linux/pocket_sphinx_speech_engine.h"

#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_recognizer.h"
#include "platform/support/platform_error.h"

namespace pemroy {
namespace {

const QString kModelPackage = QStringLiteral("pocketsphinx-en-us");

} // namespace

// modelDirectory_ is declared before decoders_ and so is initialised first: the pool gets the
// resolved path, while the parameter may already have been moved from.
PocketSphinxSpeechEngine::PocketSphinxSpeechEngine(QString modelDirectory,
                                                   std::chrono::milliseconds spareDecoderRelease,
                                                   const QString& cepstralMeanFile)
    : modelDirectory_(modelDirectory.isEmpty() ? defaultModelDirectory()
                                               : std::move(modelDirectory)),
      decoders_(PocketSphinxDecoderPool::make(modelDirectory_, spareDecoderRelease)) {
    if (!cepstralMeanFile.isEmpty()) {
        decoders_->keepCepstralMeanIn(cepstralMeanFile);
    }
}

PocketSphinxSpeechEngine::~PocketSphinxSpeechEngine() {
    // An explicit stop, because the pool is held by a shared_ptr: letting go of it here would not
    // end it while another holder remains.
    decoders_->stop();
}

QString PocketSphinxSpeechEngine::defaultModelDirectory() {
    return QStringLiteral(PEMROY_POCKETSPHINX_MODELDIR "/en-us");
}

bool PocketSphinxSpeechEngine::isModelPresent() const {
    return decoders_->hasModel();
}

QStringList PocketSphinxSpeechEngine::supportedLocales() const {
    return {PocketSphinxDecoderPool::modelLocale()};
}

QStringList PocketSphinxSpeechEngine::installedLocales() const {
    return isModelPresent() ? QStringList{PocketSphinxDecoderPool::modelLocale()} : QStringList{};
}

// Null means there is nothing left to install. An unsupported locale is refused before the model
// is looked for, so the two errors stay distinct.
std::unique_ptr<SpeechModelInstallation>
PocketSphinxSpeechEngine::installationRequest(const QString& locale) {
    if (locale != PocketSphinxDecoderPool::modelLocale()) {
        throw PlatformError(
            QStringLiteral("No speech recognition model is available for %1.").arg(locale));
    }
    if (isModelPresent()) {
        return nullptr;
    }
    // The two-argument arg() fills both places of %2 with the package name in one pass.
    throw PlatformError(QStringLiteral("The %1 speech recognition model is not installed. "
                                       "Install the system package %2 (for example: sudo apt "
                                       "install %2).")
                            .arg(locale, kModelPackage));
}

void PocketSphinxSpeechEngine::prepareRecognizer(const QString& locale) {
    if (locale == PocketSphinxDecoderPool::modelLocale() && isModelPresent()) {
        decoders_->prepare();
    }
}

void PocketSphinxSpeechEngine::setVocabulary(const QStringList& terms) {
    if (isModelPresent()) {
        decoders_->setVocabulary(terms);
    }
}

std::unique_ptr<SpeechRecognizer>
PocketSphinxSpeechEngine::makeRecognizer(const SpeechRecognizerConfiguration& configuration) {
    return std::make_unique<PocketSphinxRecognizer>(*decoders_, configuration);
}

} // namespace pemroy
