/*
 * Opens a WAVE file, walks its chunks up to the audio data, and then hands out the samples in
 * blocks of frames. The constructor does the parsing and sets the format, the data's offset and
 * the length, on which read() depends. Refused files and failed reads end in fail(), which throws,
 * so a file that is refused never yields a reader.
 */
#include "platform/support/wav_file_reader.h"

#include "platform/support/platform_error.h"

#include <QtEndian>

#include <algorithm>

namespace pemroy {
namespace {

constexpr quint16 kFormatIntegerPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;

// No bounds check here: the caller makes sure that two bytes exist from at onwards.
quint16 get16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 get32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

WavFileReader::WavFileReader(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open WAV file"));
    }
    const QByteArray riff = file_.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        fail(QStringLiteral("Not a WAV file"));
    }
    bool haveFormat = false;
    for (;;) {
        const QByteArray header = file_.read(8);
        if (header.size() < 8) {
            fail(QStringLiteral("No audio data in WAV file"));
        }
        const qint64 size = get32(header, 4);
        // The skip below counts from here, so it does not matter how much of the chunk was read. A
        // chunk of 15 bytes moves on by 16.
        const qint64 chunkStart = file_.pos();
        if (header.startsWith("fmt ")) {
            // The fields in use lie within the first 26 bytes; the cap keeps a huge stated size
            // from causing a huge read.
            readFormat(file_.read(std::min<qint64>(size, 64)));
            haveFormat = true;
        } else if (header.startsWith("data")) {
            if (!haveFormat) {
                fail(QStringLiteral("Audio data before its format in WAV file"));
            }
            dataOffset_ = chunkStart;
            const qint64 available = std::min(size, file_.size() - dataOffset_);
            // Whole frames only: 10 bytes of stereo make 10 / 4 = 2 frames. The divisor is not
            // zero, since readFormat() refuses zero channels.
            length_ = available / (qint64(channelCount_) * 2);
            return;
        }
        // Chunks are padded to an even size.
        if (!file_.seek(chunkStart + size + (size & 1))) {
            fail(QStringLiteral("Truncated WAV file"));
        }
    }
}

void WavFileReader::readFormat(const QByteArray& chunk) {
    if (chunk.size() < 16) {
        fail(QStringLiteral("Truncated format in WAV file"));
    }
    quint16 format = get16(chunk, 0);
    // A chunk too short for the sub-format keeps the extensible code and is refused below.
    if (format == kFormatExtensible && chunk.size() >= 26) {
        format = get16(chunk, 24); // the sub-format GUID starts with the format code
    }
    const quint16 channels = get16(chunk, 2);
    const quint32 rate = get32(chunk, 4);
    const quint16 bits = get16(chunk, 14);
    if (format != kFormatIntegerPcm || bits != 16 || channels == 0 || rate == 0) {
        fail(QStringLiteral("Not 16-bit integer PCM"));
    }
    channelCount_ = channels;
    sampleRate_ = rate;
}

PcmBuffer WavFileReader::read(qint64 maxFrames) {
    // With 100 frames and the position at 90, a request for 30 gives 10; a negative request gives
    // none.
    const qint64 frames =
        std::clamp<qint64>(length_ - framePosition_, 0, std::max<qint64>(maxFrames, 0));
    const qint64 bytesPerFrame = qint64(channelCount_) * 2;
    PcmBuffer buffer;
    buffer.sampleFormat = PcmSampleFormat::int16;
    buffer.sampleRate = sampleRate_;
    buffer.channelCount = channelCount_;
    if (frames > 0) {
        if (!file_.seek(dataOffset_ + framePosition_ * bytesPerFrame)) {
            fail(QStringLiteral("Cannot read WAV file"));
        }
        buffer.data = file_.read(frames * bytesPerFrame);
        if (buffer.data.size() != frames * bytesPerFrame) {
            fail(QStringLiteral("Cannot read WAV file"));
        }
    }
    buffer.frameCount = frames;
    framePosition_ += frames;
    return buffer;
}

PcmBuffer WavFileReader::readAll(const QString& path) {
    WavFileReader reader(path);
    return reader.read(reader.length());
}

// The device's reason is added only when there is one: a wrong format is no file error, so its
// message ends with the file name.
void WavFileReader::fail(const QString& what) const {
    const QString reason = file_.error() == QFileDevice::NoError
                               ? QString()
                               : QStringLiteral(": ") + file_.errorString();
    throw PlatformError(QStringLiteral("%1: %2%3").arg(what, file_.fileName(), reason));
}

} // namespace pemroy
