#pragma once

#include "platform/support/pcm_buffer.h"

#include <QFile>
#include <QString>

namespace pemroy {

// Writes a WAVE file of signed 16-bit little-endian interleaved PCM. The header goes out when
// the file is created and is completed with the sizes when the writer is closed; the
// destructor closes a writer that is still open.
class WavFileWriter {
public:
    // Creates the file, readable and writable by its owner only (replacing one that exists,
    // whose mode stays as it was); throws PlatformError when it cannot, or
    // when the rate or channel count does not fit a WAVE header.
    WavFileWriter(const QString& path, int sampleRate, int channelCount);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    qint64 frameCount() const { return frameCount_; }

    // Appends a well-formed 16-bit buffer of the file's channel count; throws PlatformError
    // when the buffer does not match or the write fails.
    void append(const PcmBuffer& buffer);
    // Completes the header and closes the file; throws PlatformError when that fails. Nothing
    // happens once closed.
    void close();

private:
    bool writeHeader();
    [[noreturn]] void fail(const QString& what) const;

    QFile file_;
    const int sampleRate_;
    const int channelCount_;
    qint64 frameCount_ = 0;
};

} // namespace pemroy
