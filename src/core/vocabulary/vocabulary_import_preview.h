#pragma once

#include "core/vocabulary/vocabulary_document.h"

namespace pemroy {

// What importing a vocabulary file would change, counted before the user confirms it.
struct VocabularyImportPreview {
    qint64 addedGlobalTerms = 0;
    qint64 removedGlobalTerms = 0;
    qint64 addedAppLists = 0;
    qint64 removedAppLists = 0;
    qint64 changedAppLists = 0;
    qint64 addedRules = 0;
    qint64 removedRules = 0;
    qint64 changedRules = 0;

    bool operator==(const VocabularyImportPreview&) const = default;

    // Global terms are compared as sets, app lists matched by bundle identifier and rules
    // by identifier; order, document identity, revision and update time do not count.
    // Where a document repeats a bundle or rule identifier, its first list or rule counts.
    static VocabularyImportPreview compare(const VocabularyDocument& current,
                                           const VocabularyDocument& incoming);
};

} // namespace pemroy
