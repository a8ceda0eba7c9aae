#pragma once

#include "core/processing/cleanup/guard_replacement_source.h"

#include <QString>

#include <optional>

namespace pemroy {

// A replacement that the output guard tolerates in a language-model output.
struct GuardAllowedReplacement {
    QString original{};
    QString replacement{};
    GuardReplacementSource source = GuardReplacementSource::dictionary;
    // Where the original stands in the transcript, in user-perceived characters, when known.
    std::optional<int> startCharacterOffset{};
    std::optional<int> characterCount{};

    bool operator==(const GuardAllowedReplacement& other) const;
};

} // namespace pemroy
