#pragma once

#include "core/vocabulary/term_entry.h"
#include "core/vocabulary/term_row_origin.h"
#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_scope.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// The rows of one vocabulary scope in the settings' term editor, and the document those rows
// make. Loading and saving are exact inverses for rows the user has not changed, so editing one
// row never rewrites the others: every stored term and rule of an untouched row survives a save
// as it was, even where the editor's own rules (one rule per misheard form, rule terms added to
// the list) would have dropped or changed it.
namespace pemroy::VocabularyScopeEditor {

// A term list holds at most this many terms; rows that would give more are not saved.
inline constexpr qsizetype kMaximumTerms = 100;
// Either side of a rule holds at most this many characters.
inline constexpr qsizetype kMaximumRuleTextLength = 64;

struct ScopeRows {
    QList<TermEntry> entries;
    // By row identifier.
    QHash<QUuid, TermRowOrigin> origins;
};

// The scope's terms: the global list, or the first list of the application (none: empty).
QStringList scopeTerms(const VocabularyDocument& document, const VocabularyScope& scope);
// The rules of the scope in document order: those of the application, or for the global scope
// those without one. Profile and locale play no part.
QList<ApprovedCorrectionRule> scopeRules(const VocabularyDocument& document,
                                         const VocabularyScope& scope);

// One row per rule of the scope, in rule order, then one per term that is no rule's
// replacement; every row with a new identifier and its origin.
ScopeRows load(const VocabularyDocument& document, const VocabularyScope& scope);

// Whether a row's trimmed term and misheard form make a rule the document accepts: both
// present and different, the term not containing the misheard form, each at most 64
// characters, neither holding a control or format character.
bool yieldsReplacement(const QString& term, const QString& misheard);

// The document with the scope's terms and rules rebuilt from the rows, or none when the rows
// would give more than 100 terms. Unchanged rows keep what they were loaded from; changed and
// new rows give their parsed terms and, the first row of each misheard form only, a rule: an
// existing rule of the scope with the same texts that no unchanged row keeps, else a new rule
// for every profile and locale approved at `now`. The other scopes' rules come first, in their
// order; an application without a list gets one named `appName`. Revision and time are the
// store's to set.
std::optional<VocabularyDocument> withRows(const VocabularyDocument& document,
                                           const VocabularyScope& scope, const QString& appName,
                                           const QList<TermEntry>& rows,
                                           const QHash<QUuid, TermRowOrigin>& origins,
                                           const QDateTime& now);

// Whether the scope's list holds the term once it is cleaned as the store cleans terms.
bool holdsTerm(const VocabularyDocument& document, const VocabularyScope& scope,
               const QString& term);
// Whether adding the term to the scope would keep it: it survives cleaning, and the list holds
// it already or has room for it.
bool hasRoomForTerm(const VocabularyDocument& document, const VocabularyScope& scope,
                    const QString& term);

} // namespace pemroy::VocabularyScopeEditor
