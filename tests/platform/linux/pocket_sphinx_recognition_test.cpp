/*
 * Synthesised phrases are written to a WAV file in a scoped platform's directory and recognised
 * through SpeechProvider on top of PocketSphinxSpeechEngine. The audio takes three routes: chunks
 * appended to a live session, buffers appended to a whole-recording pass, and the file read by
 * transcribeWAV. The first result is checked for its structure, the second against the third, and
 * the third also against an external command. Provider calls return coroutine tasks, so each test
 * spins the event loop until a task is ready and only then takes its result. Without the model the
 * tests go through the skip macro.
 */
#include "core/stt/speech_provider.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/wav_file_reader.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <array>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::resultOf;
using test::spinUntilReady;

// Synthetic speech is recognised poorly, so only the structure of the result is checked:
// segments per utterance, words with times and posteriors, separators between words and
// between final results, provisional results on the way.
TEST(PocketSphinxRecognitionTest, LiveSessionOverSynthesisedSpeech) {
    const test::ScopedPlatform platform;
    platform->speechEngine = std::make_unique<PocketSphinxSpeechEngine>();
    // The cast is valid because the line above has just stored this type. The platform keeps
    // ownership, so the reference must not outlive it or a replacement of speechEngine.
    const auto& engine = static_cast<const PocketSphinxSpeechEngine&>(*platform->speechEngine);
    if (!engine.isModelPresent()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed in "
                                << engine.modelDirectory().toStdString();
    }
    // The pause of 1.5 s between the phrases is what splits them into the two segments asserted
    // below.
    const QString path = test::synthesizeSpeech(
        platform.directory(), {u"hello world"_s, u"good morning everyone"_s}, 1.5);

    TranscriptionOptions options;
    options.language = u"en-US"_s;
    options.enableAlternativeTranscriptions = true;
    options.enableTranscriptionConfidence = true;
    options.enableAudioTimeRange = true;
    options.enableFastResults = true;
    QList<LiveTranscriptSnapshot> snapshots;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    const SpeechProvider provider(*platform->speechEngine, *platform->languages, localizer);
    QCoro::Task<std::shared_ptr<SpeechStreamingSession>> opening =
        provider.makeStreamingSession(options);
    // A fatal assertion leaves the test here, so resultOf is not asked for the value of an
    // unfinished task.
    ASSERT_TRUE(spinUntilReady(opening));
    const std::shared_ptr<SpeechStreamingSession> session = resultOf(opening);
    // Connected before the first append, so that no early snapshot is missed. The lambda writes to
    // snapshots by reference, which is why the list is declared ahead of the session.
    QObject::connect(session.get(), &SpeechStreamingSession::transcriptChanged,
                     [&snapshots](const LiveTranscriptSnapshot& s) { snapshots.append(s); });

    WavFileReader file(path);
    // The cast comes before the division to keep the fraction: 40000 frames at 16000 Hz give 2.5
    // s, not 2.
    const double totalSeconds = double(file.length()) / file.sampleRate();
    // The loop ends on the reader's position, so the file's length need not be a multiple of the
    // chunk size.
    while (file.framePosition() < file.length()) {
        session->append(CapturedAudioChunk(file.read(1600)));
    }
    QCoro::Task<TranscriptionResult> finishing = session->finish(qint64(totalSeconds * 1000));
    ASSERT_TRUE(spinUntilReady(finishing));
    const TranscriptionResult result = resultOf(finishing);

    EXPECT_EQ(result.provider, u"apple"_s);
    EXPECT_EQ(result.language, u"en-US"_s);
    // Two utterances apart by a pause: two final results.
    ASSERT_EQ(result.segments.size(), 2) << result.text.toStdString();
    QString joined;
    // Declared outside the segment loop, so the order of times is also checked across the pause:
    // the second segment's first word may not start before the first segment's last word ends.
    double previousEnd = 0;
    for (qsizetype i = 0; i < result.segments.size(); ++i) {
        const TranscriptionSegment& segment = result.segments[i];
        joined += segment.text;
        // The second final result brings its own separator; no word starts the first.
        EXPECT_EQ(segment.text.startsWith(u' '), i > 0) << segment.text.toStdString();
        ASSERT_TRUE(segment.resultTimeRange);
        int words = 0;
        for (const TranscriptionSpan& span : segment.spans) {
            // A separator is a span of exactly one space. Skipping it here keeps it out of the
            // word count and leaves previousEnd at the last real word: the spans "good", " ",
            // "morning" count as two words.
            if (span.text == u" "_s) {
                EXPECT_FALSE(span.confidence);
                EXPECT_FALSE(span.audioTimeRange);
                continue;
            }
            ++words;
            EXPECT_FALSE(span.text.contains(u' ')) << span.text.toStdString();
            // Fatal, unlike the range checks after it, because dereferencing an empty optional is
            // undefined.
            ASSERT_TRUE(span.confidence) << span.text.toStdString();
            EXPECT_GE(*span.confidence, 0.0);
            EXPECT_LE(*span.confidence, 1.0);
            ASSERT_TRUE(span.audioTimeRange) << span.text.toStdString();
            EXPECT_GT(span.audioTimeRange->durationSeconds, 0.0);
            // The end is a floating-point sum and may land a hair late: 0.1 + 0.2 comes out just
            // above 0.3, and a word starting at 0.3 would fail without the tolerance.
            EXPECT_GE(span.audioTimeRange->startSeconds, previousEnd - 1e-9);
            // A word may end up to 50 ms past the audio: with 2.5 s of it, an end at 2.55 s is the
            // limit.
            EXPECT_LE(span.audioTimeRange->startSeconds + span.audioTimeRange->durationSeconds,
                      totalSeconds + 0.05);
            previousEnd = span.audioTimeRange->startSeconds + span.audioTimeRange->durationSeconds;
        }
        EXPECT_GE(words, 1) << segment.text.toStdString();
        // An alternative has to carry the same leading separator as the segment's text, so either
        // can stand in the joined transcript. A segment without alternatives passes.
        for (const QString& alternative : segment.alternatives) {
            EXPECT_EQ(alternative.startsWith(u' '), i > 0) << alternative.toStdString();
        }
    }
    // Plain concatenation must be enough, since each segment after the first starts with its own
    // space.
    EXPECT_EQ(result.text, joined);
    // Trimmed first, so that the space found lies between two words and not at an edge.
    EXPECT_TRUE(result.text.trimmed().contains(u' ')) << result.text.toStdString();
    ASSERT_TRUE(result.confidence);
    EXPECT_GE(*result.confidence, 0.0);
    EXPECT_LE(*result.confidence, 1.0);

    const bool sawProvisional =
        std::any_of(snapshots.begin(), snapshots.end(),
                    [](const LiveTranscriptSnapshot& s) { return !s.volatileText.isEmpty(); });
    EXPECT_TRUE(sawProvisional);
    // Fatal because last() must not be called on an empty list.
    ASSERT_FALSE(snapshots.isEmpty());
    // What the live view showed as final at the end must be the very text that finish returned.
    EXPECT_EQ(snapshots.last().finalized, result.text);
}

// The final recognition follows the recording as it is captured instead of reading the
// finished file afterwards: on real speech it must give the file pass's words, whatever sizes
// the captured buffers come in. Each side has an engine of its own, so both decoders start
// fresh (a decoder carries its noise estimate from one run to the next).
TEST(PocketSphinxRecognitionTest, PassFollowingTheRecordingGivesTheWordsOfTheFilePass) {
    const test::ScopedPlatform platform;
    PocketSphinxSpeechEngine followingEngine;
    PocketSphinxSpeechEngine fileEngine;
    // Both engines are default-constructed, so the answer of one holds for the other.
    if (!fileEngine.isModelPresent()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    const QString path = test::synthesizeSpeech(platform.directory(),
                                                {u"open the window and write a letter"_s,
                                                 u"the meeting moved to thursday afternoon"_s,
                                                 u"please send the report before noon"_s},
                                                0.8);
    TranscriptionOptions options;
    options.language = u"en-US"_s;
    options.enableAlternativeTranscriptions = true;
    options.enableTranscriptionConfidence = true;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    const SpeechProvider following(followingEngine, *platform->languages, localizer);
    const SpeechProvider reading(fileEngine, *platform->languages, localizer);

    QCoro::Task<std::shared_ptr<WholeRecordingPass>> opening =
        following.makeWholeRecordingPass(options);
    ASSERT_TRUE(spinUntilReady(opening));
    const std::shared_ptr<WholeRecordingPass> pass = resultOf(opening);
    WavFileReader file(path);
    // The sizes are taken in turn, which puts the buffer edges at uneven places: 441, 2041, 3065,
    // 6065, then 6506 frames and so on.
    const std::array<qint64, 4> captureSizes = {441, 1600, 1024, 3000};
    for (size_t i = 0; file.framePosition() < file.length(); ++i) {
        pass->append(CapturedAudioChunk(file.read(captureSizes[i % captureSizes.size()])));
    }
    // Multiplied before dividing, to keep the milliseconds: 40000 frames at 16000 Hz give 2500,
    // while dividing first would give 2000.
    const qint64 durationMs = file.length() * 1000 / qint64(file.sampleRate());
    QCoro::Task<TranscriptionResult> finishing = pass->finish(durationMs, {});
    QCoro::Task<TranscriptionResult> fileReading = reading.transcribeWAV(path, durationMs, options);
    // Both recognitions have been started by now, so one wait covers the two, and neither result
    // is taken before both are there.
    ASSERT_TRUE(test::spinUntil([&] { return finishing.isReady() && fileReading.isReady(); },
                                test::scaled(std::chrono::minutes(2))))
        << "the followed recognition or the file's reading did not finish";
    const TranscriptionResult followed = resultOf(finishing);
    const TranscriptionResult read = resultOf(fileReading);
    EXPECT_EQ(followed.text, read.text);
    // Stricter than the text: the same words cut into a different number of segments would fail
    // here.
    EXPECT_EQ(followed.segments, read.segments);
    // Two empty results would also be equal, so the comparison means something only if words were
    // heard.
    EXPECT_FALSE(read.text.trimmed().isEmpty());
}

// The final pass hears what the recogniser's own command hears in the same file: its utterances
// end at the same short pauses and are searched with the same beams. Looking for the end of
// speech only every 4096 samples cut the first word after a pause into the utterance before it,
// and narrower beams lost more words on longer speech.
TEST(PocketSphinxRecognitionTest, FilePassHearsTheWordsOfTheRecognisersOwnCommand) {
    // The path is empty when the command is not found, which the skip below tests along with the
    // model.
    const QString command =
        QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    const test::ScopedPlatform platform;
    PocketSphinxSpeechEngine engine;
    if (!engine.isModelPresent() || command.isEmpty()) {
        PEMROY_SKIP_UNLESS_CI()
            << "the pocketsphinx-en-us model or pocketsphinx_continuous is missing";
    }
    const QString path =
        test::synthesizeSpeech(platform.directory(),
                               {u"the quick brown fox jumps over the lazy dog"_s,
                                u"please send the quarterly report to the finance team by friday"_s,
                                u"we should meet again next week to discuss the new design"_s,
                                u"the weather today is sunny with a light breeze from the west"_s},
                               0.7);
    TranscriptionOptions options;
    options.language = u"en-US"_s;
    options.enableAlternativeTranscriptions = true;
    options.enableTranscriptionConfidence = true;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    const SpeechProvider provider(engine, *platform->languages, localizer);
    // The duration is a fixed 15000 ms instead of one worked out from the file; the checks below
    // look at the text alone.
    QCoro::Task<TranscriptionResult> reading = provider.transcribeWAV(path, 15000, options);
    ASSERT_TRUE(
        test::spinUntil([&] { return reading.isReady(); }, test::scaled(std::chrono::minutes(5))))
        << "the recording's recognition did not finish";
    const TranscriptionResult result = resultOf(reading);

    // The command gets its acoustic model, language model and dictionary from the engine's own
    // directory, so a difference in words does not come from another model.
    const QDir model(engine.modelDirectory());
    QProcess process;
    // The arguments go as a list without a shell, so a path with spaces needs no quoting. The
    // library's log goes to /dev/null.
    process.start(command, {u"-infile"_s, path, u"-hmm"_s, model.filePath(u"en-us"_s), u"-lm"_s,
                            model.filePath(u"en-us.lm.bin"_s), u"-dict"_s,
                            model.filePath(u"cmudict-en-us.dict"_s), u"-logfn"_s, u"/dev/null"_s});
    // This blocks instead of spinning the event loop, and is also false if the command could not
    // start. The limit is 5 minutes before scaling.
    ASSERT_TRUE(process.waitForFinished(test::scaled(300000)));
    ASSERT_EQ(process.exitCode(), 0);
    // Line breaks and runs of spaces become single spaces, here and on the result's side below, so
    // only the words and their order count, not where an utterance ended.
    const QString heardByTheCommand =
        QString::fromUtf8(process.readAllStandardOutput()).simplified();

    // Checked first, or a command and an engine that both heard nothing would agree.
    ASSERT_FALSE(heardByTheCommand.isEmpty());
    EXPECT_EQ(result.text.simplified().toStdString(), heardByTheCommand.toStdString());
}

} // namespace
} // namespace pemroy
