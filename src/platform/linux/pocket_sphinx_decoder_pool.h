#pragma once

#include <QString>

#include <memory>
#include <mutex>

struct ps_decoder_s;

namespace pemroy {

// Loaded PocketSphinx decoders for one model. Loading reads the acoustic and language models
// (a few hundred milliseconds), so a recogniser that is done gives its decoder back and the
// next one starts at once. Keeps at most one idle decoder; any thread.
class PocketSphinxDecoderPool {
public:
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;

    explicit PocketSphinxDecoderPool(QString modelDirectory);

    // Whether every file a decoder loads is in the model directory.
    bool hasModel() const;

    // An idle decoder, or a newly loaded one. Throws PlatformError when the model cannot be
    // loaded. Slow on a miss: call off the main thread.
    Decoder take();
    // Keeps the decoder for the next take(); the decoder must not be inside an utterance.
    void giveBack(Decoder decoder);

private:
    const QString modelDirectory_;
    std::mutex mutex_;
    Decoder idle_;
};

} // namespace pemroy
