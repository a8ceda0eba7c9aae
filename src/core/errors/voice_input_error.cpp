/*
 * Builds the application's errors and turns them into text. Named factories pass the payload of
 * their case to one private constructor, which also composes the log text once. Both that log text
 * and the localised message start from the same table of message keys, so the two name a failure
 * alike.
 */
#include "core/errors/voice_input_error.h"

#include "core/localization/localizer.h"

#include <array>
#include <utility>

namespace pemroy {
namespace {

struct Message {
    VoiceInputError::Case errorCase;
    const char* key;
};

// Each Case has one row. A new Case needs a row and a larger array size; without the row it
// compiles, but is reported under the first row's key.
constexpr std::array<Message, 14> kMessages{{
    {VoiceInputError::Case::recordingTooShort, "dictation.error.recordingTooShort"},
    {VoiceInputError::Case::sttFailed, "dictation.error.sttFailed"},
    {VoiceInputError::Case::llmProcessingFailed, "dictation.error.llmProcessingFailed"},
    {VoiceInputError::Case::pasteFailed, "dictation.error.pasteFailed"},
    {VoiceInputError::Case::encodingFailed, "dictation.error.encodingFailed"},
    {VoiceInputError::Case::hotkeyRegistrationFailed, "dictation.error.hotkeyRegistrationFailed"},
    {VoiceInputError::Case::databaseFailed, "dictation.error.databaseFailed"},
    {VoiceInputError::Case::translationFailed, "translation.error.failed"},
    {VoiceInputError::Case::translationModelNotInstalled, "translation.error.modelNotInstalled"},
    {VoiceInputError::Case::microphonePermissionDenied,
     "dictation.error.microphonePermissionDenied"},
    {VoiceInputError::Case::accessibilityPermissionDenied,
     "dictation.error.accessibilityPermissionDenied"},
    {VoiceInputError::Case::silentAudio, "dictation.error.silentAudio"},
    {VoiceInputError::Case::invalidAudioFormat, "dictation.error.invalidAudioFormat"},
    {VoiceInputError::Case::selectionCaptureFailed, "translation.error.selectionCaptureFailed"},
}};

// The reference points into the static table, so it stays valid for the whole run.
const Message& messageFor(VoiceInputError::Case errorCase) {
    for (const Message& message : kMessages) {
        if (message.errorCase == errorCase) {
            return message;
        }
    }
    // Reached only by a case without a row; it keeps the lookup total, so callers need no null
    // check.
    return kMessages.front();
}

} // namespace

// what_ reads the member detail_, not the parameter, which has been moved from by then; this
// relies on detail_ being declared before what_. For sttFailed with the detail "timeout" it
// becomes "VoiceInputError: dictation.error.sttFailed: timeout"; an empty detail also drops the
// second colon. The provider is not part of it.
VoiceInputError::VoiceInputError(Case errorCase, QString provider, QString detail,
                                 qint64 durationMs)
    : case_(errorCase), provider_(std::move(provider)), detail_(std::move(detail)),
      durationMs_(durationMs),
      what_(("VoiceInputError: " + QString::fromUtf8(messageFor(errorCase).key) +
             (detail_.isEmpty() ? QString() : QStringLiteral(": ") + detail_))
                .toStdString()) {}

VoiceInputError VoiceInputError::recordingTooShort(qint64 durationMs) {
    return VoiceInputError(Case::recordingTooShort, {}, {}, durationMs);
}
VoiceInputError VoiceInputError::sttFailed(const QString& provider, const QString& underlying) {
    return VoiceInputError(Case::sttFailed, provider, underlying, 0);
}
VoiceInputError VoiceInputError::llmProcessingFailed(const QString& underlying) {
    return VoiceInputError(Case::llmProcessingFailed, {}, underlying, 0);
}
// The reason and the watch are set after construction, since the shared constructor takes only
// what several cases use. Neither reaches what(), so a log line that needs the reason has to add
// it.
VoiceInputError VoiceInputError::pasteFailed(const QString& underlying, PasteFailure reason,
                                             std::shared_ptr<InsertionFollowUp> followUp) {
    VoiceInputError error(Case::pasteFailed, {}, underlying, 0);
    error.pasteFailure_ = reason;
    error.followUp_ = std::move(followUp);
    return error;
}
VoiceInputError VoiceInputError::encodingFailed(const QString& underlying) {
    return VoiceInputError(Case::encodingFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::hotkeyRegistrationFailed(const QString& reason) {
    return VoiceInputError(Case::hotkeyRegistrationFailed, {}, reason, 0);
}
VoiceInputError VoiceInputError::databaseFailed(const QString& underlying) {
    return VoiceInputError(Case::databaseFailed, {}, underlying, 0);
}
VoiceInputError VoiceInputError::translationFailed(const QString& underlying) {
    return VoiceInputError(Case::translationFailed, {}, underlying, 0);
}
// The target travels as the detail, so it shows in what() but not in the localised message.
VoiceInputError VoiceInputError::translationModelNotInstalled(const QString& target) {
    return VoiceInputError(Case::translationModelNotInstalled, {}, target, 0);
}
VoiceInputError VoiceInputError::microphonePermissionDenied() {
    return VoiceInputError(Case::microphonePermissionDenied, {}, {}, 0);
}
VoiceInputError VoiceInputError::accessibilityPermissionDenied() {
    return VoiceInputError(Case::accessibilityPermissionDenied, {}, {}, 0);
}
VoiceInputError VoiceInputError::silentAudio() {
    return VoiceInputError(Case::silentAudio, {}, {}, 0);
}
VoiceInputError VoiceInputError::invalidAudioFormat() {
    return VoiceInputError(Case::invalidAudioFormat, {}, {}, 0);
}
VoiceInputError VoiceInputError::selectionCaptureFailed() {
    return VoiceInputError(Case::selectionCaptureFailed, {}, {}, 0);
}

QString VoiceInputError::errorDescription(const Localizer& localizer) const {
    const QString key = QString::fromUtf8(messageFor(case_).key);
    // Only this message is formatted with an argument; the others are fetched as plain text, so a
    // placeholder in one of them would get no value here.
    if (case_ == Case::sttFailed) {
        return localizer.format(key, {provider_});
    }
    return localizer.text(key);
}

// Returns the text composed at construction, so nothing is allocated here; the pointer is good
// only while this error exists and is not assigned to.
const char* VoiceInputError::what() const noexcept {
    return what_.c_str();
}

} // namespace pemroy
