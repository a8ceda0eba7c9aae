/*
 * Checks the WAV writer and reader against each other and against the byte layout of the format.
 * Generated samples go through the writer to a temporary file, whose header is then decoded by
 * hand before the reader loads it, so an error that both classes share would still show. Further
 * tests read a file piecewise, feed the reader headers built byte by byte, and expect
 * PlatformError for what either class refuses. A writer has to be destroyed before its file is
 * read, because its destructor completes the header.
 */
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_reader.h"
#include "platform/support/wav_file_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// Steps by 37 from -32768 and wraps within the 16-bit range: sample 1771 is 32759 and sample 1772
// is -32740. As 37 is odd, no value recurs within 65536 samples, so a lost, repeated or shifted
// sample shows up in a comparison.
std::vector<qint16> ramp(qint64 count) {
    std::vector<qint16> samples(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        samples[size_t(i)] = qint16((i * 37) % 65536 - 32768);
    }
    return samples;
}

// Does no bounds check: callers must first know that the bytes reach past `at`. The offset need
// not be aligned.
quint32 u32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 u16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

TEST(WavFileTest, HeaderDescribesTheSamplesAndTheyReadBackUnchanged) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int sampleRate;
        int channelCount;
        std::vector<qint64> appendedFrames;
    };
    const Case cases[] = {
        {"mono 16 kHz", 16000, 1, {160, 1, 4000}},
        {"stereo 48 kHz", 48000, 2, {480, 480}},
        {"no frames", 44100, 1, {}},
    };
    for (const Case& c : cases) {
        // The case name becomes the file name, so names must be unique and valid in a path.
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".wav");
        qint64 totalFrames = 0;
        for (const qint64 frames : c.appendedFrames) {
            totalFrames += frames;
        }
        const std::vector<qint16> samples = ramp(totalFrames * c.channelCount);
        {
            WavFileWriter writer(path, c.sampleRate, c.channelCount);
            qint64 at = 0;
            for (const qint64 frames : c.appendedFrames) {
                // Samples are interleaved, so a frame offset is multiplied by the channel count:
                // the second stereo append starts at sample 480 * 2 = 960.
                writer.append(PcmBuffer::fromInt16(samples.data() + at * c.channelCount, frames,
                                                   c.channelCount, c.sampleRate));
                at += frames;
            }
            EXPECT_EQ(writer.frameCount(), totalFrames) << c.name;
        } // the destructor completes the header

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = file.readAll();
        const quint32 dataBytes = quint32(totalFrames * c.channelCount * 2);
        // Fatal on mismatch, since the fixed offsets read below need all 44 header bytes. Mono:
        // 160 + 1 + 4000 = 4161 frames, 8322 data bytes, 8366 in the file.
        ASSERT_EQ(bytes.size(), 44 + qsizetype(dataBytes)) << c.name;
        EXPECT_EQ(bytes.left(4), "RIFF") << c.name;
        // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the data.
        EXPECT_EQ(u32(bytes, 4), 36 + dataBytes) << c.name;
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ") << c.name;
        EXPECT_EQ(u32(bytes, 16), 16u) << c.name;
        EXPECT_EQ(u16(bytes, 20), 1) << c.name << ": integer PCM";
        EXPECT_EQ(u16(bytes, 22), c.channelCount) << c.name;
        EXPECT_EQ(u32(bytes, 24), quint32(c.sampleRate)) << c.name;
        // Bytes per second; for 48 kHz stereo, 48000 * 2 * 2 = 192000.
        EXPECT_EQ(u32(bytes, 28), quint32(c.sampleRate * c.channelCount * 2)) << c.name;
        EXPECT_EQ(u16(bytes, 32), c.channelCount * 2) << c.name;
        EXPECT_EQ(u16(bytes, 34), 16) << c.name;
        EXPECT_EQ(bytes.mid(36, 4), "data") << c.name;
        EXPECT_EQ(u32(bytes, 40), dataBytes) << c.name;

        const PcmBuffer read = WavFileReader::readAll(path);
        EXPECT_EQ(read.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(read.channelCount, c.channelCount) << c.name;
        EXPECT_EQ(read.frameCount, totalFrames) << c.name;
        const std::span<const qint16> readSamples = read.int16Samples();
        // The overload with both end iterators also fails on differing lengths.
        EXPECT_TRUE(
            std::equal(readSamples.begin(), readSamples.end(), samples.begin(), samples.end()))
            << c.name;
    }
}

TEST(WavFileTest, ReaderGivesFramesInPiecesUpToTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    const std::vector<qint16> samples = ramp(10000);
    {
        WavFileWriter writer(path, 16000, 1);
        writer.append(PcmBuffer::fromInt16(samples.data(), 10000, 1, 16000));
    }
    WavFileReader reader(path);
    EXPECT_EQ(reader.length(), 10000);
    std::vector<qint64> pieces;
    // An empty buffer marks the end; a short piece does not stop the loop.
    for (PcmBuffer piece = reader.read(4096); piece.frameCount > 0; piece = reader.read(4096)) {
        pieces.push_back(piece.frameCount);
    }
    EXPECT_EQ(pieces, (std::vector<qint64>{4096, 4096, 1808}));
    EXPECT_EQ(reader.framePosition(), 10000);
}

TEST(WavFileTest, ReaderCopesWithForeignLayoutsAndRefusesWhatItCannotRead) {
    QTemporaryDir dir;
    // Builds a mono 22050 Hz header up to the start of the samples. The RIFF size, byte rate and
    // block alignment stay zero, so the accepted cases also show that the reader does without
    // them.
    const auto header = [](quint16 format, quint16 bits, quint32 dataBytes, bool listChunk) {
        // The explicit length keeps the embedded zero bytes, at which a plain C string would end.
        QByteArray bytes("RIFF\0\0\0\0WAVE", 12);
        if (listChunk) {
            bytes += QByteArray("LIST\x03\0\0\0abc\0", 12); // odd size: padded
        }
        QByteArray fmt(24, '\0');
        std::memcpy(fmt.data(), "fmt ", 4);
        qToLittleEndian<quint32>(16, fmt.data() + 4);
        qToLittleEndian<quint16>(format, fmt.data() + 8);
        qToLittleEndian<quint16>(1, fmt.data() + 10);
        qToLittleEndian<quint32>(22050, fmt.data() + 12);
        qToLittleEndian<quint16>(bits, fmt.data() + 22);
        bytes += fmt;
        QByteArray data("data\0\0\0\0", 8);
        qToLittleEndian<quint32>(dataBytes, data.data() + 4);
        return bytes + data;
    };
    // Samples 1, 2, 3, 4 in little-endian order.
    const QByteArray fourFrames("\1\0\2\0\3\0\4\0", 8);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 expectedFrames; // -1: refused
    };
    // In the second case the declared size far exceeds the 8 bytes present, and the frame count
    // must come from those: 8 / 2 = 4.
    const Case cases[] = {
        {"a chunk before the format", header(1, 16, 8, true) + fourFrames, 4},
        {"data size never completed", header(1, 16, 0xFFFFFFFF, false) + fourFrames, 4},
        {"floating point", header(3, 32, 8, false) + fourFrames, -1},
        {"8-bit", header(1, 8, 8, false) + fourFrames, -1},
        {"not RIFF", QByteArray("garbage that is not a wav file"), -1},
        {"empty file", QByteArray(), -1},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".wav");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the buffered bytes before the reader opens the same path.
        file.close();
        if (c.expectedFrames < 0) {
            // Braces are needed: with parentheses the statement would declare a variable named
            // path.
            EXPECT_THROW(WavFileReader{path}, PlatformError) << c.name;
            continue;
        }
        const PcmBuffer read = WavFileReader::readAll(path);
        EXPECT_EQ(read.frameCount, c.expectedFrames) << c.name;
        EXPECT_EQ(read.sampleRate, 22050) << c.name;
        // The last sample is right only if reading began exactly at the data.
        EXPECT_EQ(read.int16Samples()[3], 4) << c.name;
    }
    EXPECT_THROW(WavFileReader(dir.filePath(QStringLiteral("missing.wav"))), PlatformError);
}

TEST(WavFileTest, WriterRefusesWhatAWavFileCannotHold) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.wav"));
    EXPECT_THROW(WavFileWriter(path, 0, 1), PlatformError);
    EXPECT_THROW(WavFileWriter(path, 16000, 0), PlatformError);
    EXPECT_THROW(WavFileWriter(dir.filePath(QStringLiteral("no/such/folder.wav")), 16000, 1),
                 PlatformError);

    WavFileWriter writer(path, 16000, 1);
    const std::vector<qint16> stereo = ramp(4);
    // Four samples make two stereo frames at the writer's own rate, so only the channel count can
    // be the reason for refusal.
    EXPECT_THROW(writer.append(PcmBuffer::fromInt16(stereo.data(), 2, 2, 16000)), PlatformError)
        << "a buffer of another channel count";
    EXPECT_EQ(writer.frameCount(), 0);
}

} // namespace
} // namespace pemroy
