/*
 * Checks that a router hands each chunk to the sink that is its target at that moment, drops it
 * when there is none, and keeps the stream whole when the target changes under a routing thread.
 * Every chunk in a test has its own frame count, which serves as its identity. The sinks record
 * these counts, and the tests compare the recorded lists with what was routed.
 */
#include "core/audio/audio_chunk_router.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

// Records the frame count of every chunk it is given.
class RecordingSink : public AudioChunkSink {
public:
    void append(const CapturedAudioChunk& chunk) override {
        const std::lock_guard lock(mutex_);
        frames_.push_back(chunk.buffer().frameCount);
    }
    // Returns a copy made under the lock, so the caller can walk through it while append runs on
    // another thread.
    std::vector<qint64> frames() const {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<qint64> frames_;
};

CapturedAudioChunk chunkOf(qint64 frames) {
    PcmBuffer buffer;
    buffer.sampleRate = 16000;
    buffer.channelCount = 1;
    buffer.frameCount = frames;
    // One channel at two bytes a sample, so chunkOf(3) carries 6 bytes.
    buffer.data = QByteArray(qsizetype(frames * 2), '\0');
    return CapturedAudioChunk(buffer);
}

TEST(AudioChunkRouterTest, ChunksReachTheCurrentTargetOnlyAndAreDroppedWithoutOne) {
    AudioChunkRouter router;
    const auto first = std::make_shared<RecordingSink>();
    const auto second = std::make_shared<RecordingSink>();

    router.route(chunkOf(1)); // no target yet
    router.setTarget(first);
    router.route(chunkOf(2));
    router.route(chunkOf(3));
    router.setTarget(second);
    router.route(chunkOf(4));
    // Clearing the target must not leave the second sink in use: chunk 5 may appear in neither
    // list.
    router.setTarget(nullptr);
    router.route(chunkOf(5));

    EXPECT_EQ(first->frames(), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(second->frames(), (std::vector<qint64>{4}));
}

TEST(AudioChunkRouterTest, RetargetingWhileAnotherThreadRoutesLosesAndDuplicatesNothing) {
    AudioChunkRouter router;
    const auto first = std::make_shared<RecordingSink>();
    const auto second = std::make_shared<RecordingSink>();
    router.setTarget(first);
    constexpr qint64 kChunks = 20000;
    std::thread capture([&] {
        for (qint64 i = 1; i <= kChunks; ++i) {
            router.route(chunkOf(i));
        }
    });
    // The capture thread may be anywhere in its loop here, so the split between the sinks differs
    // from run to run and either list may be empty. The checks below hold for every split.
    router.setTarget(second);
    capture.join();

    // Every chunk went to exactly one session, in order, the first session's before the
    // second's.
    std::vector<qint64> all = first->frames();
    const std::vector<qint64> later = second->frames();
    all.insert(all.end(), later.begin(), later.end());
    // Must stop the test on failure, because the loop below indexes kChunks elements.
    ASSERT_EQ(all.size(), size_t(kChunks));
    for (qint64 i = 0; i < kChunks; ++i) {
        ASSERT_EQ(all[size_t(i)], i + 1) << "at " << i;
    }
}

} // namespace
} // namespace pemroy
