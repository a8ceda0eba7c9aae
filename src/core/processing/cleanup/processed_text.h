#pragma once

#include "core/processing/cleanup/guard_outcome.h"
#include "core/processing/cleanup/guard_reason.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"

#include <QString>

#include <optional>

namespace pemroy {

// The result of transcript processing.
struct ProcessedText {
    // The text that went in.
    QString original{};
    // The text to insert.
    QString processed{};
    // What produced it.
    std::optional<QString> provider{};
    std::optional<LanguageModelStatus> formattingStatus{};
    std::optional<FormattingSkipReason> formattingSkipReason{};
    std::optional<GuardOutcome> guardOutcome{};
    std::optional<GuardReason> guardReason{};
    // The model output that the guard rejected.
    std::optional<QString> rejectedProcessed{};

    bool operator==(const ProcessedText& other) const;
};

} // namespace pemroy
