#pragma once

#include "platform/support/pcm_buffer.h"

#include <QFile>
#include <QString>

namespace pemroy {

// Reads a WAVE file of 16-bit integer PCM (the recordings' own format, and what speech
// synthesisers write) frame by frame.
class WavFileReader {
public:
    // Opens the file; throws PlatformError when it cannot be read or holds anything but
    // 16-bit integer PCM. A data size beyond the end of the file (a recording that was never
    // completed) is cut to what the file holds.
    explicit WavFileReader(const QString& path);

    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    // All frames of the file, and the next frame read() gives.
    qint64 length() const { return length_; }
    qint64 framePosition() const { return framePosition_; }

    // The next frames, at most maxFrames of them: a 16-bit buffer in the file's format, with
    // no frames at the end of the file. Throws PlatformError when reading fails.
    PcmBuffer read(qint64 maxFrames);

    // The whole file as one buffer.
    static PcmBuffer readAll(const QString& path);

private:
    [[noreturn]] void fail(const QString& what) const;
    void readFormat(const QByteArray& chunk);

    QFile file_;
    double sampleRate_ = 0;
    int channelCount_ = 0;
    qint64 dataOffset_ = 0;
    qint64 length_ = 0;
    qint64 framePosition_ = 0;
};

} // namespace pemroy
