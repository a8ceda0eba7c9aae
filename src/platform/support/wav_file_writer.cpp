/*
 * Writes 16-bit PCM behind a fixed 44-byte header. The constructor writes that header with sizes
 * for no samples, append() adds samples after it and counts their frames, and close() goes back to
 * the start and writes it again with the sizes that frameCount_ gives. Failures reach the caller
 * as PlatformError, except in the destructor, which swallows them.
 */
#include "platform/support/wav_file_writer.h"

#include "platform/support/platform_error.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace pemroy {
namespace {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr int kHeaderBytes = 44;
constexpr int kBytesPerSample = 2;
// RIFF sizes are 32-bit: the data can never grow beyond this.
constexpr qint64 kMaximumDataBytes = std::numeric_limits<quint32>::max() - (kHeaderBytes - 8);

void put32(char* at, quint32 value) {
    qToLittleEndian(value, at);
}
void put16(char* at, quint16 value) {
    qToLittleEndian(value, at);
}

} // namespace

WavFileWriter::WavFileWriter(const QString& path, int sampleRate, int channelCount)
    : file_(path), sampleRate_(sampleRate), channelCount_(channelCount) {
    // Checked before the file is opened, so a refused format does not truncate an existing file.
    // The product is the byte rate, 48000 * 2 * 2 = 192000 for stereo, computed in 64 bits so that
    // it cannot wrap.
    if (sampleRate < 1 || channelCount < 1 || channelCount > 0xFFFF ||
        qint64(sampleRate) * channelCount * kBytesPerSample > std::numeric_limits<quint32>::max()) {
        throw PlatformError(QStringLiteral("Unsupported WAV format: %1 Hz, %2 channels")
                                .arg(sampleRate)
                                .arg(channelCount));
    }
    // What is written is the user's voice: readable by its owner only from the first byte.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(QStringLiteral("Cannot create"));
    }
    if (!writeHeader()) {
        fail(QStringLiteral("Cannot write"));
    }
}

WavFileWriter::~WavFileWriter() {
    try {
        // An exception leaving a destructor would end the program. After an explicit close() this
        // does nothing.
        close();
    } catch (const PlatformError&) {
        // Nobody is left to tell; the samples written so far stay in the file.
    }
}

void WavFileWriter::append(const PcmBuffer& buffer) {
    if (!file_.isOpen()) {
        throw PlatformError(QStringLiteral("WAV file is closed: %1").arg(file_.fileName()));
    }
    if (buffer.sampleFormat != PcmSampleFormat::int16 || !buffer.isWellFormed() ||
        buffer.channelCount != channelCount_) {
        throw PlatformError(QStringLiteral("Audio buffer does not match the WAV file's format"));
    }
    const qint64 bytes = buffer.frameCount * buffer.bytesPerFrame();
    // Tested before writing, so that the 32-bit sizes in the header cannot overflow. Stereo takes
    // 4 bytes a frame, which allows 4294967259 / 4 = 1073741814 frames.
    if ((frameCount_ + buffer.frameCount) * channelCount_ * kBytesPerSample > kMaximumDataBytes) {
        throw PlatformError(QStringLiteral("WAV file is full: %1").arg(file_.fileName()));
    }
    if (file_.write(buffer.data.constData(), bytes) != bytes) {
        fail(QStringLiteral("Cannot write"));
    }
    frameCount_ += buffer.frameCount;
}

void WavFileWriter::close() {
    if (!file_.isOpen()) {
        return;
    }
    const bool completed = file_.seek(0) && writeHeader() && file_.flush();
    // Taken before the file is closed, because closing resets the device's error text.
    const QString error = file_.errorString();
    // Closed even after a failure, so a second close(), such as the destructor's, does not try
    // again.
    file_.close();
    if (!completed) {
        throw PlatformError(
            QStringLiteral("Cannot complete WAV file %1: %2").arg(file_.fileName(), error));
    }
}

// Writes at the current position, so close() has to seek to the start first.
bool WavFileWriter::writeHeader() {
    const quint32 dataBytes = quint32(frameCount_ * channelCount_ * kBytesPerSample);
    const quint32 blockAlign = quint32(channelCount_ * kBytesPerSample);
    char header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 32000 bytes of data give 32036.
    put32(header + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16); // size of the format chunk
    put16(header + 20, 1);  // integer PCM
    put16(header + 22, quint16(channelCount_));
    put32(header + 24, quint32(sampleRate_));
    put32(header + 28, quint32(sampleRate_) * blockAlign); // bytes per second
    put16(header + 32, quint16(blockAlign));
    put16(header + 34, 16); // bits per sample
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
    return file_.write(header, kHeaderBytes) == kHeaderBytes;
}

void WavFileWriter::fail(const QString& what) const {
    throw PlatformError(
        QStringLiteral("%1 WAV file %2: %3").arg(what, file_.fileName(), file_.errorString()));
}

} // namespace pemroy
