#pragma once

#include "core/stt/response_format.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// What a recogniser is asked for. Recognisers read the fields they support and ignore the rest.
struct TranscriptionOptions {
    std::optional<QString> language{};
    // Vocabulary terms for the recogniser.
    std::optional<QString> prompt{};
    std::optional<double> temperature{};
    ResponseFormat responseFormat = ResponseFormat::json;
    QStringList contextualStrings{};
    bool enableContextualStrings = false;
    bool enableAlternativeTranscriptions = false;
    bool enableTranscriptionConfidence = false;
    bool enableFastResults = false;
    bool enableAudioTimeRange = false;

    bool operator==(const TranscriptionOptions& other) const;
};

} // namespace pemroy
