#pragma once

#include "core/storage/session_label_source.h"

#include <QString>

#include <optional>

namespace pemroy {

// What the learning code reads of a labelled dictation.
struct LabeledTranscriptionExample {
    QString sessionId{};
    QString rawText{};
    QString correctedText{};
    QString profileKey{};
    std::optional<QString> targetAppBundleId{};
    QString sttLocale{};
    SessionLabelSource labelSource = SessionLabelSource::userCorrection;

    bool operator==(const LabeledTranscriptionExample&) const = default;
};

} // namespace pemroy
