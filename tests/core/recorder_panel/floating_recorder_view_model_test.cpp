/*
 * Checks the floating recorder's view model through its setters, getters and change signals,
 * without a window. The fixture builds the model over a simulated platform set to Japanese. Most
 * tests set a field and read the text derived from it, or write straight into the defaults and
 * read again, so two inputs meet in the texts: the state held by the model, and settings looked up
 * at the moment of reading. The signal test covers the other direction, where a setter tells its
 * observers about a change.
 */
#include "core/recorder_panel/floating_recorder_view_model.h"
#include "core/recorder_panel/recorder_panel_test_support.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

class FloatingRecorderViewModelTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the language is written when the localizer and
    // the model already exist. That works because the texts look the language up when read.
    FloatingRecorderViewModelTest() {
        platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    }

    // The order of these members matters: the later ones are built from references to the earlier
    // ones, and destruction in reverse order takes the model down first.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    const SettingsStore settings_{*platform_->defaults, events_};
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    // The test formatters prefix their results with "status:" or "skip:", so a notice shows which
    // of the two produced it.
    FloatingRecorderViewModel model_{settings_, localizer_, test::panelTestFormatters()};
};

TEST_F(FloatingRecorderViewModelTest, StartsEmptyAndHidden) {
    EXPECT_FALSE(model_.isVisible());
    EXPECT_EQ(model_.state(), DictationState::idle);
    EXPECT_EQ(model_.audioLevel(), 0.0F);
    EXPECT_EQ(model_.elapsedSeconds(), 0);
    EXPECT_TRUE(model_.liveTranscript().isEmpty());
    EXPECT_FALSE(model_.formattingStatus());
    EXPECT_FALSE(model_.formattingSkipReason());
    EXPECT_FALSE(model_.recordingStopReason());
    EXPECT_FALSE(model_.translationState());
}

// Dictating covers recording and also mentionSelecting, where the recording is merely paused. The
// three states before recording have an empty message, not a missing one.
TEST_F(FloatingRecorderViewModelTest, StatusMessageAndDictatingFlagFollowTheState) {
    struct Case {
        DictationState state;
        const char* message;
        bool dictating;
    };
    const Case cases[] = {
        {DictationState::idle, "", false},
        {DictationState::requestingPermission, "", false},
        {DictationState::ready, "", false},
        {DictationState::recording, "録音中...", true},
        {DictationState::mentionSelecting, "ファイル選択中（録音を一時停止）", true},
        {DictationState::encoding, "エンコード中...", false},
        {DictationState::transcribing, "文字起こし中...", false},
        {DictationState::processing, "テキスト整形中...", false},
        {DictationState::pasting, "貼り付け中...", false},
        {DictationState::completed, "完了", false},
        {DictationState::failed, "エラーが発生しました", false},
    };
    for (const Case& c : cases) {
        model_.setState(c.state);
        EXPECT_EQ(model_.statusMessage(), QString::fromUtf8(c.message))
            << toRaw(c.state).toStdString();
        EXPECT_EQ(model_.isDictating(), c.dictating) << toRaw(c.state).toStdString();
    }
}

// The state is set once and no setter of the model is called between the reads, so a message
// cached when the state was set would still be Japanese at the second read.
TEST_F(FloatingRecorderViewModelTest, TextsFollowTheDisplayLanguageStoredAtEachRead) {
    model_.setState(DictationState::recording);
    EXPECT_EQ(model_.statusMessage(), QStringLiteral("録音中..."));
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    EXPECT_EQ(model_.statusMessage(), QStringLiteral("Recording..."));
    // An unknown value counts as the system's language.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("klingon"));
    EXPECT_EQ(model_.displayLanguage(), DisplayLanguage::system);
}

// Minutes are not carried over into hours: 3600 seconds give 60 minutes and 0 seconds, shown as
// "60:00". Both parts are padded to two digits, so 61 becomes "01:01".
TEST_F(FloatingRecorderViewModelTest, ElapsedTimeIsMinutesAndSeconds) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {61, "01:01"}, {600, "10:00"}, {3600, "60:00"},
    };
    for (const auto& [seconds, expected] : cases) {
        model_.setElapsedSeconds(seconds);
        EXPECT_EQ(model_.elapsedTimeString(), QString::fromLatin1(expected)) << seconds;
    }
}

TEST_F(FloatingRecorderViewModelTest, ConfirmHintNamesTheHotkeyConfiguredAtEachRead) {
    model_.setState(DictationState::recording);
    // Nothing has been stored for the hotkey yet, so this is the hint for the default combination.
    EXPECT_EQ(model_.confirmHint(), QStringLiteral("Ctrl+Alt+Space、Enter、または Esc で確定"));

    // The key code and the modifier flags are separate settings, and the hint needs both. They go
    // directly into the defaults, with no call on the model, and the next read must already name
    // the new combination.
    platform_->defaults->setInteger(QStringLiteral("hotkeyKeyCode"), 2);
    platform_->defaults->setInteger(QStringLiteral("hotkeyModifierFlags"), 0x1000 | 0x100);
    EXPECT_EQ(model_.confirmHint(), QStringLiteral("Ctrl+Super+D、Enter、または Esc で確定"));

    // While a file is being chosen, Enter inserts it and Esc goes back to recording, so the hint
    // has its own text and leaves the hotkey out.
    model_.setState(DictationState::mentionSelecting);
    EXPECT_EQ(model_.confirmHint(), QStringLiteral("Enter で挿入 / Esc で録音に戻る"));
    // Leaving the file selection brings the hotkey back, also in states other than recording. Only
    // the start is compared, up to the separator after the hotkey.
    for (const DictationState state : {DictationState::ready, DictationState::processing}) {
        model_.setState(state);
        EXPECT_TRUE(model_.confirmHint().startsWith(QStringLiteral("Ctrl+Super+D、")));
    }
}

TEST_F(FloatingRecorderViewModelTest, FormattingNoticeOnlyWhileProcessingSkipReasonFirst) {
    using Status = std::optional<LanguageModelStatus>;
    using Skip = std::optional<FormattingSkipReason>;
    struct Case {
        const char* name;
        DictationState state;
        Status status;
        Skip skip;
        std::optional<QString> expected;
    };
    const Status modelOff = LanguageModelStatus::languageModelNotEnabled;
    const Skip tooLong = FormattingSkipReason::transcriptTooLong;
    // The notice belongs to the four states from encoding to pasting. In recording, completed and
    // ready it stays nullopt although both a status and a skip reason are set, so the state
    // decides before either value is looked at. Within the four, the skip reason hides the status,
    // and a status is reported even when it is "available".
    const Case cases[] = {
        {"status while encoding",
         DictationState::encoding,
         modelOff,
         {},
         QStringLiteral("整形なしで貼り付けます（status:appleIntelligenceNotEnabled）")},
        {"even 'available' is named",
         DictationState::transcribing,
         LanguageModelStatus::available,
         {},
         QStringLiteral("整形なしで貼り付けます（status:available）")},
        {"skip reason wins", DictationState::processing, modelOff, tooLong,
         QStringLiteral("整形なしで貼り付けます（skip:transcript_too_long）")},
        {"skip reason alone",
         DictationState::pasting,
         {},
         tooLong,
         QStringLiteral("整形なしで貼り付けます（skip:transcript_too_long）")},
        {"nothing to say", DictationState::pasting, {}, {}, std::nullopt},
        {"recording", DictationState::recording, modelOff, tooLong, std::nullopt},
        {"completed", DictationState::completed, modelOff, tooLong, std::nullopt},
        {"ready", DictationState::ready, modelOff, tooLong, std::nullopt},
    };
    for (const Case& c : cases) {
        // The model is shared by all cases, so each one assigns all three inputs, empty ones
        // included. Otherwise "skip reason alone" would still carry the status left by the case
        // before it.
        model_.setState(c.state);
        model_.setFormattingStatus(c.status);
        model_.setFormattingSkipReason(c.skip);
        EXPECT_EQ(model_.formattingNotice(), c.expected) << c.name;
    }
}

// Each field announces an assignment only when the value changes: once for a new value, not
// again for the same one, once more for a different one.
TEST_F(FloatingRecorderViewModelTest, FieldsAnnounceRealChangesOnly) {
    using M = FloatingRecorderViewModel;
    // One case per field: observe connects a counter to the field's signal, and the two
    // assignments store different values. assignFirst must also differ from the value a new model
    // starts with, or the first count would stay at 0.
    struct Case {
        const char* name;
        std::function<QMetaObject::Connection(int&)> observe;
        std::function<void()> assignFirst;
        std::function<void()> assignOther;
    };
    // Builds the observe function for a signal. The generic parameter is needed because each
    // signal is a member pointer that may have its own type. The connected lambda holds the
    // counter by reference, so the counter must outlive the connection.
    auto counting = [this](auto signal) {
        return [this, signal](int& count) {
            return QObject::connect(&model_, signal, [&count] { ++count; });
        };
    };
    const Case cases[] = {
        {"isVisible", counting(&M::isVisibleChanged), [this] { model_.setIsVisible(true); },
         [this] { model_.setIsVisible(false); }},
        {"state", counting(&M::stateChanged),
         [this] { model_.setState(DictationState::recording); },
         [this] { model_.setState(DictationState::encoding); }},
        {"audioLevel", counting(&M::audioLevelChanged), [this] { model_.setAudioLevel(0.4F); },
         [this] { model_.setAudioLevel(0.0F); }},
        {"elapsedSeconds", counting(&M::elapsedSecondsChanged),
         [this] { model_.setElapsedSeconds(3); }, [this] { model_.setElapsedSeconds(4); }},
        {"liveTranscript", counting(&M::liveTranscriptChanged),
         [this] { model_.setLiveTranscript(QStringLiteral("hello")); },
         [this] { model_.setLiveTranscript(QString()); }},
        {"formattingStatus", counting(&M::formattingStatusChanged),
         [this] { model_.setFormattingStatus(LanguageModelStatus::modelNotReady); },
         [this] { model_.setFormattingStatus(std::nullopt); }},
        {"formattingSkipReason", counting(&M::formattingSkipReasonChanged),
         [this] { model_.setFormattingSkipReason(FormattingSkipReason::transcriptTooLong); },
         [this] { model_.setFormattingSkipReason(std::nullopt); }},
        {"recordingStopReason", counting(&M::recordingStopReasonChanged),
         [this] { model_.setRecordingStopReason(RecordingStopReason::maximumDurationReached); },
         [this] { model_.setRecordingStopReason(RecordingStopReason::userRequested); }},
        {"translationState (failed messages compared)", counting(&M::translationStateChanged),
         [this] {
             // Each call makes a new failed value, so the repeated assignment is silent only if
             // the messages are compared. The second value is again a failure and differs in its
             // message alone, which must count as a change.
             model_.setTranslationState(TranslationDisplayState::failed(QStringLiteral("a")));
         },
         [this] {
             model_.setTranslationState(TranslationDisplayState::failed(QStringLiteral("b")));
         }},
    };
    for (const Case& c : cases) {
        int count = 0;
        const QMetaObject::Connection connection = c.observe(count);
        c.assignFirst();
        EXPECT_EQ(count, 1) << c.name;
        // The same assignment again: the value is equal to the stored one, so the count stays at
        // 1.
        c.assignFirst();
        EXPECT_EQ(count, 1) << c.name << ": an equal value is stored silently";
        c.assignOther();
        EXPECT_EQ(count, 2) << c.name;
        // count ends with this round of the loop while the model lives on, so the connection that
        // refers to it is cut first.
        QObject::disconnect(connection);
    }
}

TEST(TranslationDisplayStateTest, FailuresAreEqualWhenTheirMessagesAre) {
    using S = TranslationDisplayState;
    EXPECT_EQ(S::failed(QStringLiteral("x")), S::failed(QStringLiteral("x")));
    EXPECT_NE(S::failed(QStringLiteral("x")), S::failed(QStringLiteral("y")));
    // The kind counts as well as the message: a failure with an empty message is still not a
    // completed translation.
    EXPECT_NE(S::failed(QString()), S::completed());
    EXPECT_NE(S::inProgress(), S::completed());
    EXPECT_EQ(S::completed(), S::completed());
}

} // namespace
} // namespace pemroy
