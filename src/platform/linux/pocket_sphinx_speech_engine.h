#pragma once

#include "platform/interface/speech_engine.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"

#include <chrono>
#include <memory>

namespace pemroy {

// Recognition with PocketSphinx and the US English model of the system package
// pocketsphinx-en-us: en-US is the one locale offered, installed when the model files are
// present. The package manager installs models, so an installation request for a missing model
// fails with a message that names the package. The vocabulary's words reach the decoders:
// words the model's dictionary lacks are spelled by espeak-ng.
class PocketSphinxSpeechEngine : public SpeechEngine {
public:
    // modelDirectory holds the acoustic model folder, the language model and the dictionary
    // (the package's en-us folder); empty: where the package installs them. The second of a
    // dictation's two decoders is freed once no recognition has run for spareDecoderRelease.
    // The cepstral mean recognitions reach is kept in cepstralMeanFile, so that the decoders
    // of the next start begin from it; empty: in memory only.
    explicit PocketSphinxSpeechEngine(
        QString modelDirectory = {},
        std::chrono::milliseconds spareDecoderRelease = PocketSphinxDecoderPool::kSpareRelease_ms,
        const QString& cepstralMeanFile = {});
    // Stops the decoders' pool without waiting for a load: a program that quits quits at once.
    ~PocketSphinxSpeechEngine() override;
    PocketSphinxSpeechEngine(const PocketSphinxSpeechEngine&) = delete;
    PocketSphinxSpeechEngine& operator=(const PocketSphinxSpeechEngine&) = delete;

    // Where the package installs the US English model.
    static QString defaultModelDirectory();
    const QString& modelDirectory() const { return modelDirectory_; }
    // Whether every file the recogniser loads is there.
    bool isModelPresent() const;

    QStringList supportedLocales() const override;
    QStringList installedLocales() const override;
    std::unique_ptr<SpeechModelInstallation> installationRequest(const QString& locale) override;
    void prepareRecognizer(const QString& locale) override;
    void setVocabulary(const QStringList& terms) override;
    std::unique_ptr<SpeechRecognizer>
    makeRecognizer(const SpeechRecognizerConfiguration& configuration) override;

private:
    QString modelDirectory_;
    std::shared_ptr<PocketSphinxDecoderPool> decoders_;
};

} // namespace pemroy
