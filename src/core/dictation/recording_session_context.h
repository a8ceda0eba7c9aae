#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/models/mention_insert_format.h"
#include "core/models/registered_repository.h"
#include "core/processing/cleanup/app_context.h"
#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/profile.h"
#include "core/processing/correction/phonetic_term.h"
#include "core/stt/transcription_options.h"
#include "core/vocabulary/approved_correction_rule.h"
#include "core/vocabulary/composed_vocabulary.h"

#include <QList>

#include <optional>

namespace pemroy {

// What one recording was started with; the pipeline works from a copy, so settings edited
// during the recording reach the next one.
struct RecordingSessionContext {
    // Absent when the front application, its identifier or its name was unknown.
    std::optional<AppContext> targetApp{};
    Profile matchedProfile{};
    ComposedVocabulary vocabulary{};
    qint64 vocabularyRevision = 0;
    SpeechRecognitionLocale sttLocale = SpeechRecognitionLocale::automatic;
    QList<ApprovedCorrectionRule> approvedCorrectionRules{};
    // At most three labelled dictations from the history; empty while history is off.
    QList<PersonalFewShotExample> personalFewShotExamples{};
    // Only for Japanese and English.
    QList<PhoneticTerm> phoneticTerms{};
    QList<RegisteredRepository> mentionRepositories{};
    MentionInsertFormat mentionInsertFormat = MentionInsertFormat::atRelativePath;
    bool operator==(const RecordingSessionContext&) const = default;
};

// How the recording's speech is recognised: in its language, told its vocabulary. Fast results
// are for the live session, whose partial text the panel shows.
TranscriptionOptions transcriptionOptions(const RecordingSessionContext& context,
                                          bool enableFastResults);

} // namespace pemroy
