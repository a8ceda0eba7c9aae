#pragma once

#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <QHashFunctions>
#include <QString>

namespace pemroy {

// An exact replacement from a misheard form to the term meant.
struct TermReplacement {
    QString phrase;
    QString replacement;

    bool operator==(const TermReplacement& other) const {
        return text::canonicallyEqual(phrase, other.phrase) &&
               text::canonicallyEqual(replacement, other.replacement);
    }
};

inline size_t qHash(const TermReplacement& value, size_t seed = 0) {
    return canonicalHash(value.replacement, canonicalHash(value.phrase, seed));
}

} // namespace pemroy
