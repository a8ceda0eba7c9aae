#pragma once

#include "core/vocabulary/correction_pattern_key.h"

#include <QString>

#include <optional>

namespace pemroy {

// A replacement learned from the history, with the number of distinct dictations that
// showed it.
struct CorrectionPatternCandidate {
    QString phrase;
    QString replacement;
    qint64 occurrenceCount = 0;
    QString profileKey;
    std::optional<QString> targetAppBundleId;
    QString sttLocale;

    // Everything but the count.
    CorrectionPatternKey key() const {
        return CorrectionPatternKey{phrase, replacement, profileKey, targetAppBundleId, sttLocale};
    }

    bool operator==(const CorrectionPatternCandidate& other) const {
        return occurrenceCount == other.occurrenceCount && key() == other.key();
    }
};

} // namespace pemroy
