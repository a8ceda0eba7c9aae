#pragma once

#include "support/scaled_time.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace pemroy::test {

namespace detail {

inline void runTool(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        throw std::runtime_error(program.toStdString() + " is not installed (scripts/bootstrap)");
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(test::scaled(60000)) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    }
}

} // namespace detail

// Speaks the phrases with espeak-ng, one after another with `pauseSeconds` of silence after
// each, into a 16 kHz mono 16-bit WAV file in `directory`, and returns its path. Throws
// std::runtime_error when a tool is missing or fails.
inline QString synthesizeSpeech(const QString& directory, const QStringList& phrases,
                                double pauseSeconds) {
    const QDir dir(directory);
    QStringList parts;
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        const QString spoken = dir.filePath(QStringLiteral("phrase%1.wav").arg(i));
        const QString padded = dir.filePath(QStringLiteral("phrase%1_padded.wav").arg(i));
        detail::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                      QStringLiteral("-w"), spoken, phrases[i]});
        detail::runTool(QStringLiteral("sox"),
                        {spoken, padded, QStringLiteral("pad"), QStringLiteral("0"),
                         QString::number(pauseSeconds)});
        parts.append(padded);
    }
    const QString output = dir.filePath(QStringLiteral("speech.wav"));
    // Repeatable: the resampling's dither is seeded alike, so every run hears the same samples.
    detail::runTool(QStringLiteral("sox"),
                    QStringList{QStringLiteral("-R")} + parts +
                        QStringList{QStringLiteral("-r"), QStringLiteral("16000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                    QStringLiteral("16"), output});
    return output;
}

// The same speech as raw samples (16 kHz mono, signed 16-bit little-endian), as a microphone
// delivers them.
inline QByteArray synthesizeSpeechSamples(const QString& directory, const QStringList& phrases,
                                          double pauseSeconds) {
    const QString speech = synthesizeSpeech(directory, phrases, pauseSeconds);
    const QString samples = QDir(directory).filePath(QStringLiteral("speech.raw"));
    detail::runTool(QStringLiteral("sox"),
                    {speech, QStringLiteral("-t"), QStringLiteral("raw"), samples});
    QFile file(samples);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the raw samples cannot be read: " + samples.toStdString());
    }
    return file.readAll();
}

} // namespace pemroy::test
