#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/acoustic_hint.h"
#include "core/processing/cleanup/dictionary_entry.h"
#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/profile.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Writes the instructions and the data of one clean-up call to the language model, and reads
// the model's answer back.
//
// Everything that comes from the user, the recogniser or another application goes into tagged
// blocks of the user prompt, which the instructions declare to be data. Inside those blocks
// "<", ">" and "&" are written as their fullwidth forms, so no dictated text can open or close
// a block; restoringEscapedData() turns the answer back into what was dictated.
class PromptBuilder {
public:
    // The optional data blocks of the user prompt, in the order the instructions name them.
    enum class OptionalDataTag { context, acousticHints, examples };

    static QString tagName(OptionalDataTag tag);

    // The instructions: the profile's prompt (when included and not blank), the correction
    // contract of the locale's language (declaring the mentioned blocks as reference data),
    // the dictionary, the vocabulary and the fixed examples (when included).
    QString buildSystemPrompt(const Profile& profile, const QList<DictionaryEntry>& dictionary,
                              const QStringList& vocabulary, SpeechRecognitionLocale locale,
                              bool includeProfile, bool includeFewShot,
                              const QSet<OptionalDataTag>& mentionedOptionalTags) const;

    // The data: acoustic hints, previous context (when not blank), the user's examples and the
    // transcript, each in its tagged block.
    static QString buildUserPrompt(const QString& transcript,
                                   const std::optional<QString>& previousContext,
                                   const QList<AcousticHint>& acousticHints,
                                   const QList<PersonalFewShotExample>& personalFewShotExamples);

    // The answer without surrounding transcript tags, trimmed.
    static QString unwrapTranscript(const QString& answer);
    // The answer without one pair of quotation marks that wraps all of it, unless the
    // recognised text itself begins with that mark; trimmed.
    static QString strippingWrappingQuotes(const QString& answer, const QString& original);

    // Data as it may stand inside a tagged block: "<", ">" and "&" become "＜", "＞", "＆".
    static QString escapedData(const QString& data);
    // The model's answer to escaped data with the characters the speaker dictated put back:
    // where `original` had "<" the answer's "＜" becomes "<" again, while a dictated "＜" stays.
    static QString restoringEscapedData(const QString& answer, const QString& original);

private:
    static QString commonContractInstruction(SpeechRecognitionLocale locale,
                                             const QSet<OptionalDataTag>& mentioning);
    static QString fewShotInstruction(SpeechRecognitionLocale locale);
};

inline size_t qHash(PromptBuilder::OptionalDataTag tag, size_t seed = 0) {
    return ::qHash(static_cast<int>(tag), seed);
}

} // namespace pemroy
