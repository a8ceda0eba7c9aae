#pragma once

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

struct ps_decoder_s;

namespace pemroy {

// Loaded PocketSphinx decoders for one model. Loading reads the acoustic and language models
// (a few hundred milliseconds and about 90 MB), so a recogniser that is done gives its decoder
// back and the next one starts at once, and prepare() loads one in the background before the
// first is asked for. Keeps at most two idle decoders: every dictation runs two recognisers at
// once (the live one and the pass over the whole recording), and a second decoder loaded anew
// for each dictation cost a reload's CPU while the user speaks and left the freed heap behind
// in the program's size; a third, needed only while dictations overlap, is freed when it comes
// back. Any thread.
class PocketSphinxDecoderPool {
public:
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;

    explicit PocketSphinxDecoderPool(QString modelDirectory);
    // Waits for a background load still running.
    ~PocketSphinxDecoderPool();
    PocketSphinxDecoderPool(const PocketSphinxDecoderPool&) = delete;
    PocketSphinxDecoderPool& operator=(const PocketSphinxDecoderPool&) = delete;

    // Whether every file a decoder loads is in the model directory.
    bool hasModel() const;

    // Starts loading a decoder on a low-priority thread of its own unless one is idle or
    // loading already; returns at once. A failed load is forgotten: the next take() loads
    // again and reports the failure.
    void prepare();
    // An idle decoder, the one prepare() is loading, or a newly loaded one. Throws
    // PlatformError when the model cannot be loaded. Slow on a miss: call off the main thread.
    Decoder take();
    // Keeps the decoder for the next take(); the decoder must not be inside an utterance.
    // Returns the heap that the recognition left free to the system.
    void giveBack(Decoder decoder);

private:
    static constexpr std::size_t kMostIdleDecoders = 2;

    Decoder load() const;
    void loadInBackground();
    static void trimHeaps();

    const QString modelDirectory_;
    std::mutex mutex_;
    std::condition_variable loaded_;
    std::vector<Decoder> idle_;
    // A background load is running and no take() has claimed its decoder yet.
    bool loading_ = false;
    bool loadClaimed_ = false;
    // The loading thread's kernel id while it runs; 0 otherwise.
    pid_t loaderThreadId_ = 0;
    std::thread loader_;
};

} // namespace pemroy
