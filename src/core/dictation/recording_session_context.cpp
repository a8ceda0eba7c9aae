/*
 * Derives the recogniser's options from a recording's context, with fast results as the caller's
 * only choice.
 */
#include "core/dictation/recording_session_context.h"

namespace pemroy {

TranscriptionOptions transcriptionOptions(const RecordingSessionContext& context,
                                          bool enableFastResults) {
    const QStringList& prompt = context.vocabulary.sttPromptVocabulary;
    // An empty vocabulary gives no prompt at all rather than an empty one; the terms "Qt" and
    // "CMake" give "Qt, CMake".
    return TranscriptionOptions{
        .language = toRaw(context.sttLocale),
        .prompt = prompt.isEmpty() ? std::nullopt
                                   : std::optional<QString>(prompt.join(QStringLiteral(", "))),
        .temperature = 0,
        .responseFormat = ResponseFormat::json,
        .contextualStrings = {},
        .enableContextualStrings = false,
        .enableAlternativeTranscriptions = true,
        .enableTranscriptionConfidence = true,
        .enableFastResults = enableFastResults,
        .enableAudioTimeRange = false,
    };
}

} // namespace pemroy
