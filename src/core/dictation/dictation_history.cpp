/*
 * Connects dictations with the database in both directions: labelled examples are read for the
 * language model, and a finished dictation is written as a row. Both paths ask isEnabled first, so
 * a history that is off costs no query or write. Standard exceptions from the database end here,
 * as an empty list on reading and a log entry on saving. sessionRecord is a plain mapping that
 * takes its id and time from save, so equal input gives an equal row.
 */
#include "core/dictation/dictation_history.h"

#include "core/coding/settings_keys.h"

#include <QUuid>

#include <exception>

namespace pemroy {
namespace {

// An absent value stays absent instead of becoming some default raw value, so a row can tell "no
// verdict" from a real one.
template <typename E> std::optional<QString> rawValueOf(const std::optional<E>& value) {
    return value ? std::optional<QString>(toRaw(*value)) : std::nullopt;
}

} // namespace

DictationHistory::DictationHistory(Database& database, const UserDefaults& defaults)
    : database_(database), defaults_(defaults) {}

bool DictationHistory::isEnabled() const {
    // A file of a newer build is left alone for the whole run: the history is off then, not
    // failing at every dictation.
    return defaults_.boolForKey(settings_keys::saveHistory) &&
           !database_.newerSchemaVersion().has_value();
}

QList<PersonalFewShotExample>
DictationHistory::personalExamples(const QString& profileKey,
                                   const std::optional<QString>& targetAppBundleId,
                                   SpeechRecognitionLocale locale) const {
    if (!isEnabled()) {
        return {};
    }
    LabeledExampleQuery query;
    query.profileKey = profileKey;
    query.targetAppBundleId = targetAppBundleId;
    query.sttLocale = toRaw(locale);
    // The limit is part of the query, so the loop below copies whatever comes back without
    // counting.
    query.limit = kPersonalExampleLimit;
    query.recentFirst = false;
    QList<PersonalFewShotExample> examples;
    try {
        for (const LabeledTranscriptionExample& labeled : database_.fetchLabeledExamples(query)) {
            examples.append(PersonalFewShotExample{labeled.rawText, labeled.correctedText});
        }
    } catch (const std::exception&) {
        // The database has logged and kept the failure; the recording goes on without
        // examples.
        return {};
    }
    return examples;
}

void DictationHistory::save(const RecordingSessionContext& context,
                            const TranscriptionResult& transcript, const ProcessedText& processed,
                            qint64 durationMs) const {
    if (!isEnabled()) {
        return;
    }
    // The id and the UTC time are made anew here, so saving the same dictation twice yields two
    // records with different ids.
    try {
        database_.saveSession(sessionRecord(context, transcript, processed, durationMs,
                                            QUuid::createUuid().toString(QUuid::WithoutBraces),
                                            QDateTime::currentDateTimeUtc()));
    } catch (const std::exception& error) {
        // The text has reached the user; a history that cannot be written must not undo that.
        logger_.error(QStringLiteral("Dictation not saved to the history: %{public}s"),
                      QString::fromUtf8(error.what()));
    }
}

SessionRecord DictationHistory::sessionRecord(const RecordingSessionContext& context,
                                              const TranscriptionResult& transcript,
                                              const ProcessedText& processed, qint64 durationMs,
                                              const QString& id, const QDateTime& createdAt) {
    SessionRecord record;
    record.id = id;
    record.createdAt = createdAt;
    record.durationMs = durationMs;
    record.rawText = transcript.text;
    record.processedText = processed.processed;
    // With no target application the bundle id stays unset, matching the lookup in
    // personalExamples that passes none.
    if (context.targetApp) {
        record.targetAppBundleId = context.targetApp->bundleIdentifier;
    }
    record.sttProvider = transcript.provider;
    record.llmProvider = processed.provider;
    record.status = kCompletedStatus;
    record.profileKey = context.matchedProfile.profileKey;
    record.sttLocale = toRaw(context.sttLocale);
    record.guardOutcome = rawValueOf(processed.guardOutcome);
    record.guardReason = rawValueOf(processed.guardReason);
    record.formattingSkipReason = rawValueOf(processed.formattingSkipReason);
    return record;
}

} // namespace pemroy
