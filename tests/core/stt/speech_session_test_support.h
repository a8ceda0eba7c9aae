#pragma once

#include "core/audio/captured_audio_chunk.h"
#include "core/errors/voice_input_error.h"
#include "platform/interface/speech_recognition_result.h"
#include "support/event_loop_spin.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemroy::test {

// A chunk of silence-free 16-bit audio in the given shape.
inline CapturedAudioChunk chunkOf(qint64 frames, double rate = 16000, int channels = 1,
                                  qint16 value = 100) {
    const std::vector<qint16> samples(size_t(frames * channels), value);
    return CapturedAudioChunk(PcmBuffer::fromInt16(samples.data(), frames, channels, rate));
}

inline SpeechRecognitionResult resultOfText(const QString& text, bool isFinal,
                                            std::optional<double> confidence = {}) {
    SpeechRecognitionResult result;
    result.text.runs.append(SpeechAttributedText::Run{text, confidence});
    result.isFinal = isFinal;
    return result;
}

// Runs the task to its end and returns what it threw (null when it succeeded).
template <typename T> std::exception_ptr errorOf(QCoro::Task<T>& task) {
    EXPECT_TRUE(spinUntilReady(task));
    try {
        resultOf(task);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The underlying text of an sttFailed error, or a note saying what else it was.
inline QString sttFailureText(const std::exception_ptr& error) {
    if (!error) {
        return QStringLiteral("<no error>");
    }
    try {
        std::rethrow_exception(error);
    } catch (const VoiceInputError& voiceError) {
        if (voiceError.errorCase() != VoiceInputError::Case::sttFailed) {
            return QStringLiteral("<another VoiceInputError>");
        }
        EXPECT_EQ(voiceError.provider(), QStringLiteral("apple"));
        return voiceError.detail();
    } catch (...) {
        return QStringLiteral("<another error>");
    }
}

} // namespace pemroy::test
