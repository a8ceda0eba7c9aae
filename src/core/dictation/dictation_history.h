#pragma once

#include "core/dictation/recording_session_context.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/processed_text.h"
#include "core/storage/database.h"
#include "core/storage/session_record.h"
#include "core/stt/transcription_result.h"
#include "platform/support/logger.h"
#include "platform/support/user_defaults.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pemroy {

// What a dictation reads from the user's history and leaves in it, and only while the user
// keeps a history ("saveHistory"): the labelled dictations that show the language model the
// user's own corrections, and one row per completed dictation. The history never stops a
// dictation: a failed read gives no examples, a failed save is logged and the dictation still
// completes. Main thread only, as the database.
class DictationHistory {
public:
    // Labelled dictations shown to the language model; more would crowd out the transcript.
    static constexpr int kPersonalExampleLimit = 3;
    // The status of every row a dictation leaves.
    static inline const QString kCompletedStatus = QStringLiteral("completed");

    DictationHistory(Database& database, const UserDefaults& defaults);

    // The user keeps a history, and its file is one this build may write.
    bool isEnabled() const;

    // The newest labelled dictations of the same profile, application (none: dictations that
    // had none) and locale, newest first; none while the history is off or unreadable.
    QList<PersonalFewShotExample> personalExamples(const QString& profileKey,
                                                   const std::optional<QString>& targetAppBundleId,
                                                   SpeechRecognitionLocale locale) const;

    // Keeps the completed dictation when the history is on. `transcript` is what the
    // recogniser gave, `processed` what reached the user; the context says for which
    // application, profile and locale.
    void save(const RecordingSessionContext& context, const TranscriptionResult& transcript,
              const ProcessedText& processed, qint64 durationMs) const;

    // The row of a completed dictation: unlabelled, with the guard's verdict and the reason
    // formatting was skipped, when there were any.
    static SessionRecord sessionRecord(const RecordingSessionContext& context,
                                       const TranscriptionResult& transcript,
                                       const ProcessedText& processed, qint64 durationMs,
                                       const QString& id, const QDateTime& createdAt);

private:
    Database& database_;
    const UserDefaults& defaults_;
    Logger logger_{QStringLiteral("DictationOrchestrator")};
};

} // namespace pemroy
