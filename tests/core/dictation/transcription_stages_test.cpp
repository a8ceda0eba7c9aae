#include "core/dictation/transcription_stages.h"

#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/stt/speech_session_test_support.h"
#include "platform/support/async/sleep_for.h"
#include "platform/support/wav_file_writer.h"
#include "support/event_loop_spin.h"
#include "support/manual_clock.h"
#include "support/scoped_platform.h"
#include "support/sim_backends.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// Answers with a fixed text and notes what it was given to clean up.
class AnsweringProcessor : public TextProcessing {
public:
    QCoro::Task<ProcessedText> process(TranscriptionResult result, ProcessingContext,
                                       CancellationToken) override {
        given.append(result.text);
        co_return ProcessedText{.original = result.text, .processed = answer};
    }
    QString answer;
    QStringList given;
};

TranscriptionResult transcriptOf(const QString& text) {
    TranscriptionResult result;
    result.text = text;
    result.language = u"en-US"_s;
    result.durationMs = 1000;
    return result;
}

// The stages over the simulated platform, with a language model the test answers for and the
// final recognition's time limit on a clock of the test's own.
class TranscriptionStagesTest : public ::testing::Test {
protected:
    template <typename T> T run(QCoro::Task<T> task) {
        EXPECT_TRUE(test::spinUntilReady(task));
        return test::resultOf(task);
    }

    test::ScopedPlatform platform_;
    test::ManualClock clock_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    AudioCaptureManager audioCapture_{*platform_->audioInput, localizer_, platform_->dataDirectory};
    SpeechProvider speechProvider_{*platform_->speechEngine, *platform_->languages, localizer_};
    AnsweringProcessor processor_;
    ClipboardPasteInserter inserter_{*platform_->pasteboard,
                                     *platform_->primarySelection,
                                     *platform_->workspace,
                                     *platform_->accessibility,
                                     *platform_->keyEvents,
                                     *platform_->clipboardKeyChords,
                                     localizer_,
                                     [](std::chrono::milliseconds, CancellationToken token) {
                                         return sleepFor(std::chrono::milliseconds(0),
                                                         std::move(token));
                                     }};
    FocusedTextContextReader focusedTextReader_{*platform_->accessibility};
    TranscriptionStages stages_{audioCapture_,
                                speechProvider_,
                                processor_,
                                inserter_,
                                focusedTextReader_,
                                *platform_->defaults,
                                *platform_->naturalLanguage,
                                clock_.sleepFunction()};
};

// The language model cleans up what the user's own rules and terms made of the transcript, and
// its answer, not the transcript, is broken into paragraphs.
TEST_F(TranscriptionStagesTest, TheModelGetsTheCorrectedTranscriptAndItsAnswerIsParagraphed) {
    struct Case {
        const char* name;
        QList<ApprovedCorrectionRule> rules;
        QString expectedGiven;
    };
    const ApprovedCorrectionRule svelte{.id = QUuid::createUuid(),
                                        .phrase = u"reakt"_s,
                                        .replacement = u"Svelte"_s,
                                        .profileKey = u"general"_s,
                                        .targetAppBundleId = std::nullopt,
                                        .sttLocale = u"en-US"_s,
                                        .approvedAt = QDateTime::currentDateTimeUtc()};
    const std::vector<Case> cases = {
        {"the reading-based correction", {}, u"I use React daily"_s},
        {"an approved replacement, before the reading-based correction",
         {svelte},
         u"I use Svelte daily"_s},
    };
    const QString answer = u"One thing first! Then a second one? A third follows here! And a "
                           "fourth ends the long answer of the model."_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor_.given.clear();
        processor_.answer = answer;
        RecordingSessionContext context;
        context.approvedCorrectionRules = c.rules;
        context.phoneticTerms =
            PhoneticTermCorrector::makeTerms({u"React"_s}, *platform_->naturalLanguage);
        const ProcessedText processed =
            run(stages_.process(transcriptOf(u"I use reakt daily"_s), context, ProcessingContext{},
                                CancellationToken()));
        EXPECT_EQ(processor_.given, QStringList{c.expectedGiven});
        EXPECT_EQ(processed.processed, ParagraphFormatter::paragraphed(answer));
        EXPECT_TRUE(processed.processed.contains(u"\n\n"_s));
    }
}

// The second pass that followed the recording is finished when there is one, else the recorded
// file is read; a cancelled race leaves the live result standing instead of failing the stage.
TEST_F(TranscriptionStagesTest, TheFinalRecognitionFinishesThePassReadsTheFileOrStandsIn) {
    struct Case {
        const char* name;
        bool withPass;
        bool cancelled;
        QString expectedText;
        bool expectedFinal;
        bool expectedFailure;
    };
    const std::vector<Case> cases = {
        {"the pass that followed the recording", true, false, u"from the pass"_s, true, false},
        {"no pass: the recorded file", false, false, u"from the file"_s, true, false},
        {"cancelled", false, true, u"live words"_s, false, true},
    };
    const QString path = platform_.directory() + u"/recording.wav"_s;
    {
        WavFileWriter file(path, 16000, 1);
        const std::vector<qint16> samples(16000, 300);
        file.append(PcmBuffer::fromInt16(samples.data(), qint64(samples.size()), 1, 16000));
        file.close();
    }
    const RecordedAudio audio{
        .fileUrl = QUrl::fromLocalFile(path), .durationMs = 1000, .sampleRate = 16000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSessionContext context;
        context.sttLocale = SpeechRecognitionLocale::english;
        std::shared_ptr<WholeRecordingPass> pass;
        if (c.withPass) {
            SimSpeechRecognizerScript script;
            script.results = {test::resultOfText(u"from the pass"_s, true)};
            simSpeechEngine().setRecognizerScript(script);
            pass =
                run(speechProvider_.makeWholeRecordingPass(transcriptionOptions(context, false)));
            ASSERT_TRUE(pass);
            pass->append(test::chunkOf(16000));
        }
        SimSpeechRecognizerScript fileScript;
        fileScript.results = {test::resultOfText(u"from the file"_s, true)};
        simSpeechEngine().setRecognizerScript(fileScript);
        const qsizetype recognitionsBefore = simSpeechEngine().recognitions().size();
        CancellationToken cancellation;
        if (c.cancelled) {
            cancellation.cancel();
        }
        const TranscriptionStages::FinalRecognition outcome = run(stages_.finalRecognition(
            transcriptOf(u"live words"_s), audio, context, pass, cancellation));
        EXPECT_EQ(outcome.result.text, c.expectedText);
        EXPECT_EQ(outcome.usedFinalResult, c.expectedFinal);
        EXPECT_EQ(outcome.failureReason.has_value(), c.expectedFailure);
        // A pass needs no recogniser of its own at the end; the file does.
        EXPECT_EQ(simSpeechEngine().recognitions().size() - recognitionsBefore,
                  c.withPass || c.cancelled ? 0 : 1);
    }
}

// The text a dictation puts at the caret or in place of the selection it had at the press joins
// the words around it, in a language written with spaces: a space first after a word or after
// punctuation that ends a sentence or a clause or closes a bracket or quotation, a space last
// before a word. Nothing is added where a space or punctuation is already there, in Japanese or
// Chinese, between characters of scripts written without spaces, or where the field cannot be
// read.
TEST_F(TranscriptionStagesTest, TheTextJoinsTheWordsAroundTheCaretOrSelection) {
    struct Case {
        const char* name;
        QString field;
        TextRange selection;
        QString text;
        QString expected;
        QString language = u"en-US"_s;
        bool password = false;
    };
    const std::vector<Case> cases = {
        {"in the middle of a line",
         u"please keep this"_s,
         {7, 0},
         u"hello world is it is"_s,
         u"hello world is it is "_s},
        {"between two words", u"pleasekeep"_s, {6, 0}, u"hello"_s, u" hello "_s},
        {"before a digit", u"room 12"_s, {5, 0}, u"number"_s, u"number "_s},
        {"in place of a selection before a word", u"is it XXkeep"_s, {6, 2}, u"is"_s, u"is "_s},
        {"in place of a selection before a space", u"is it XX keep"_s, {6, 2}, u"is"_s, u"is"_s},
        {"ending in a full stop, before a word", u"keep this"_s, {0, 0}, u"Hello."_s, u"Hello. "_s},
        {"ending in a closing quote, before a word",
         u"keep this"_s,
         {0, 0},
         u"\"well\""_s,
         u"\"well\" "_s},
        {"ending in a closing parenthesis, before a word",
         u"keep"_s,
         {0, 0},
         u"(well)"_s,
         u"(well) "_s},
        {"after a closing parenthesis", u"(well)"_s, {6, 0}, u"good"_s, u" good"_s},
        {"after a closing quote", u"he said \"well\""_s, {14, 0}, u"good"_s, u" good"_s},
        {"after a curly closing quote",
         u"he said \u201Cwell\u201D"_s,
         {14, 0},
         u"good"_s,
         u" good"_s},
        {"after an opening quote", u"he said \""_s, {9, 0}, u"good"_s, u"good"_s},
        {"after an elided article", u"l'"_s, {2, 0}, u"\u00E9cole"_s, u"\u00E9cole"_s, u"fr-FR"_s},
        {"before punctuation", u"hello, world"_s, {5, 0}, u"there"_s, u" there"_s},
        {"before a space at the end of a word", u"oh well "_s, {7, 0}, u"done"_s, u" done"_s},
        {"ending in a line break, before a word",
         u"keep"_s,
         {0, 0},
         u"Hello.\n\n"_s,
         u"Hello.\n\n"_s},
        {"an empty field", QString(), {0, 0}, u"good"_s, u"good"_s},
        {"Korean is written with spaces",
         u"\uC548\uB155"_s,
         {1, 0},
         u"\uAC10\uC0AC"_s,
         u" \uAC10\uC0AC "_s,
         u"ko-KR"_s},
        {"a Japanese dictation", u"well keep"_s, {4, 0}, u"good"_s, u"good"_s, u"ja-JP"_s},
        {"before Han characters", u"\u4F1A\u8B70"_s, {0, 0}, u"OK"_s, u"OK"_s},
        {"a password field", u"secretword"_s, {6, 0}, u"good"_s, u"good"_s, u"en-US"_s, true},
    };
    const SimApplicationRef editor = simDesktop().addApplication(100, u"org.example.Editor"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimElementRef field =
            simDesktop().addElement(editor, AccessibilityRole::textArea, c.field);
        field->password = c.password;
        // The user moved the caret while speaking: the press's selection counts.
        field->selection = TextRange{0, 0};
        simDesktop().focus(editor, field);
        const RecordingSession::Target target{editor->identity, SimDesktop::windowOf(*editor),
                                              field, c.selection};
        EXPECT_EQ(stages_.textForCaret(c.text, target, std::nullopt, c.language), c.expected);
        // Without a field captured at the press, the focused field's caret counts.
        field->selection = c.selection;
        EXPECT_EQ(stages_.textForCaret(
                      c.text,
                      RecordingSession::Target{editor->identity, SimDesktop::windowOf(*editor)},
                      std::nullopt, c.language),
                  c.expected);
    }
    EXPECT_EQ(TranscriptionStages::textForCaret(u"good"_s, std::nullopt, u"en-US"_s), u"good"_s)
        << "nothing read, nothing added";

    // A field that cannot be read when the text comes (its accessibility bus went away) is
    // taken as the target noted it when the recording began.
    const SimElementRef gone =
        simDesktop().addElement(editor, AccessibilityRole::textArea, u"Well."_s);
    gone->selection = TextRange{5, 0};
    simDesktop().focus(editor, gone);
    const RecordingSession::Target pressed{editor->identity, SimDesktop::windowOf(*editor), gone,
                                           TextRange{5, 0}};
    const FocusedTextContextReader::Surroundings noted{u"l."_s, QString()};
    gone->hangs = true;
    EXPECT_EQ(stages_.textForCaret(u"good"_s, pressed, noted, u"en-US"_s), u" good"_s);
    EXPECT_EQ(stages_.textForCaret(u"good"_s, pressed, std::nullopt, u"en-US"_s), u"good"_s);
}

// Without automatic paste the text is left as the clipboard's only item, in the form that can
// be inserted, and the field is not touched.
TEST_F(TranscriptionStagesTest, WithoutAutomaticPasteTheTextIsTheClipboardsOnlyItem) {
    const SimApplicationRef editor = simDesktop().addApplication(100, u"org.example.Editor"_s);
    const SimElementRef field =
        simDesktop().addElement(editor, AccessibilityRole::textArea, u"before"_s);
    simDesktop().focus(editor, field);
    simPasteboard().setText(u"the user's clipboard"_s);
    const TranscriptionStages::Delivery delivery = run(stages_.deliver(
        u"good \x1b[201~ morning"_s, false, RecordingSession::Target{}, CancellationToken()));
    EXPECT_EQ(delivery, TranscriptionStages::Delivery::leftOnClipboard);
    EXPECT_EQ(simPasteboard().string(), u"good [201~ morning"_s);
    EXPECT_EQ(simPasteboard().items().size(), 1U);
    EXPECT_EQ(field->value, u"before"_s);
}

} // namespace
} // namespace pemroy
