/*
 * Turns one scope of a vocabulary document into editable rows and builds a new document from the
 * edited rows. Loading records an origin for each row; saving compares row and origin, replays the
 * origin where they still agree, and otherwise parses the row's text afresh. The row-by-row
 * rebuilding gathers in one short-lived object, so the order of the rows decides which of two
 * competing rows gets a rule. Two further queries tell whether a single term is present or would
 * fit, without building a document.
 */
#include "core/vocabulary/vocabulary_scope_editor.h"

#include "core/text/canonical_string_set.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"
#include "core/vocabulary/term_list_mapper.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_parser.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace pemroy::VocabularyScopeEditor {
namespace {

// Parsing and cleaning must not cut: a list that grew too long is refused as a whole instead.
constexpr qsizetype kUncut = std::numeric_limits<qsizetype>::max();

// Both identifiers may be absent: a rule without a target application matches the global scope,
// whose identifier is none.
bool isInScope(const ApprovedCorrectionRule& rule, const VocabularyScope& scope) {
    return canonicallyEqualTexts(rule.targetAppBundleId, scope.bundleIdentifier());
}

// Null when the application has no list. The pointer leads into the document, so it must not
// outlive it or a change to its lists.
const AppVocabularyList* appList(const VocabularyDocument& document, const QString& bundle) {
    const auto found =
        std::find_if(document.appVocabularies.cbegin(), document.appVocabularies.cend(),
                     [&](const AppVocabularyList& list) {
                         return canonicallyEqualTexts(list.bundleIdentifier, bundle);
                     });
    return found == document.appVocabularies.cend() ? nullptr : &*found;
}

bool hasInvisibleScalar(const QString& text) {
    return text::anyScalar(
        text, [](char32_t scalar) { return text::isControl(scalar) || text::isFormat(scalar); });
}

// Does not trim, so callers pass trimmed text. The limit is inclusive: 64 characters pass, 65 do
// not.
bool isUsableRuleText(const QString& text) {
    return !text.isEmpty() && text::characterCount(text) <= kMaximumRuleTextLength &&
           !hasInvisibleScalar(text);
}

// The origin of a row that still shows what it was loaded with.
const TermRowOrigin* unchangedOrigin(const TermEntry& row,
                                     const QHash<QUuid, TermRowOrigin>& origins) {
    // The texts are compared exactly, so even an added space makes a row count as edited, as does
    // an identifier without an origin, such as that of a new row. The result points into
    // `origins`.
    const auto found = origins.constFind(row.id);
    if (found == origins.constEnd() || found->term != row.term || found->misheard != row.misheard) {
        return nullptr;
    }
    return &*found;
}

// Rebuilds the scope's terms and rules from the rows, in row order.
class RowsToScope {
public:
    RowsToScope(QList<ApprovedCorrectionRule> reusableRules, const QDateTime& now,
                const VocabularyScope& scope)
        : reusableRules_(std::move(reusableRules)), now_(now), scope_(scope) {}

    void addUnchanged(const TermRowOrigin& origin) {
        // A rule identifier enters the result once, even if several rows carry it. The phrase is
        // claimed without asking whether it was free: two stored rules with one phrase both stay,
        // while a later edited row with that phrase gets no rule.
        if (origin.rule && !keptIds_.contains(origin.rule->id)) {
            keptIds_.insert(origin.rule->id);
            rules_.append(*origin.rule);
            claimedForms_.insert(text::trimmedHorizontalWhitespace(origin.rule->phrase));
        }
        if (origin.termIsStored) {
            terms_.append(origin.term);
        }
    }

    void addEdited(const TermEntry& row) {
        const QString term = text::trimmedHorizontalWhitespace(row.term);
        const QString misheard = text::trimmedHorizontalWhitespace(row.misheard);
        // The order matters: a row that makes no valid rule must not claim its misheard form, or a
        // later valid row would lose its rule.
        if (yieldsReplacement(term, misheard) && claimedForms_.insert(misheard)) {
            rules_.append(ruleFor(misheard, term));
        }
        if (!term.isEmpty()) {
            // Parsing splits at commas and line breaks, while the rule above keeps the text whole:
            // "Qt, QML" adds two terms but is one replacement.
            terms_.append(VocabularyParser::parse(term, kUncut));
        }
    }

    // Each edited row was cleaned on its own; this pass also removes repeats between rows, so two
    // rows giving "Qt" leave one term.
    QStringList terms() const { return VocabularyParser::sanitize(terms_, kUncut); }
    const QList<ApprovedCorrectionRule>& rules() const { return rules_; }

private:
    // A stored rule with the same texts that no unchanged row keeps, else a new one.
    ApprovedCorrectionRule ruleFor(const QString& phrase, const QString& replacement) {
        const auto reusable = std::find_if(
            reusableRules_.begin(), reusableRules_.end(), [&](const ApprovedCorrectionRule& rule) {
                return canonicallyEqualTexts(rule.phrase, phrase) &&
                       canonicallyEqualTexts(rule.replacement, replacement);
            });
        if (reusable != reusableRules_.end()) {
            // Copied before the erase, which invalidates the iterator. Erasing keeps a later row
            // from being given the same rule.
            const ApprovedCorrectionRule rule = *reusable;
            reusableRules_.erase(reusable);
            keptIds_.insert(rule.id);
            return rule;
        }
        return ApprovedCorrectionRule{QUuid::createUuid(),       phrase,    replacement, QString(),
                                      scope_.bundleIdentifier(), QString(), now_};
    }

    QList<ApprovedCorrectionRule> reusableRules_;
    QDateTime now_;
    VocabularyScope scope_;
    QStringList terms_;
    QList<ApprovedCorrectionRule> rules_;
    // Misheard forms already taken by a row, trimmed.
    CanonicalStringSet claimedForms_;
    // Identifiers of the stored rules already in rules_; newly created rules are not entered.
    QSet<QUuid> keptIds_;
};

} // namespace

QStringList scopeTerms(const VocabularyDocument& document, const VocabularyScope& scope) {
    if (scope.isGlobal()) {
        return document.globalVocabulary;
    }
    const AppVocabularyList* list = appList(document, scope.id());
    return list ? list->terms : QStringList();
}

QList<ApprovedCorrectionRule> scopeRules(const VocabularyDocument& document,
                                         const VocabularyScope& scope) {
    QList<ApprovedCorrectionRule> rules;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        if (isInScope(rule, scope)) {
            rules.append(rule);
        }
    }
    return rules;
}

ScopeRows load(const VocabularyDocument& document, const VocabularyScope& scope) {
    const QStringList terms = scopeTerms(document, scope);
    const QList<ApprovedCorrectionRule> rules = scopeRules(document, scope);
    QList<TermReplacement> replacements;
    for (const ApprovedCorrectionRule& rule : rules) {
        replacements.append(TermReplacement{rule.phrase, rule.replacement});
    }
    ScopeRows rows;
    rows.entries = TermListMapper::makeEntries(terms, replacements);
    const CanonicalStringSet storedTerms(terms);
    for (qsizetype i = 0; i < rows.entries.size(); ++i) {
        const TermEntry& entry = rows.entries.at(i);
        TermRowOrigin origin{entry.term, entry.misheard, std::nullopt, true};
        // Relies on makeEntries putting the rule rows first, in rule order. With the terms [Linux]
        // and a rule from "cute" to "Qt", row 0 gets the rule and termIsStored false, since "Qt"
        // is not in the list; row 1, "Linux", keeps true. Saving row 0 untouched therefore does
        // not add "Qt" to the list.
        if (i < rules.size()) {
            origin.rule = rules.at(i);
            origin.termIsStored = storedTerms.contains(entry.term);
        }
        rows.origins.insert(entry.id, origin);
    }
    return rows;
}

// Expects both texts already trimmed. The term "Qt Quick" with the misheard form "Quick" is
// refused, because the term contains that form.
bool yieldsReplacement(const QString& term, const QString& misheard) {
    return isUsableRuleText(term) && isUsableRuleText(misheard) &&
           !text::canonicallyEqual(term, misheard) && !containsCharacters(term, misheard);
}

std::optional<VocabularyDocument> withRows(const VocabularyDocument& document,
                                           const VocabularyScope& scope, const QString& appName,
                                           const QList<TermEntry>& rows,
                                           const QHash<QUuid, TermRowOrigin>& origins,
                                           const QDateTime& now) {
    // A pass of its own, before any row is rebuilt: otherwise an edited row could take over a rule
    // that an unchanged row further down still holds.
    QSet<QUuid> keptByUnchangedRows;
    for (const TermEntry& row : rows) {
        const TermRowOrigin* origin = unchangedOrigin(row, origins);
        if (origin && origin->rule) {
            keptByUnchangedRows.insert(origin->rule->id);
        }
    }
    QList<ApprovedCorrectionRule> reusable;
    QList<ApprovedCorrectionRule> otherRules;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        if (!isInScope(rule, scope)) {
            otherRules.append(rule);
        } else if (!keptByUnchangedRows.contains(rule.id)) {
            // Rules left here that no edited row takes up are missing from the result; this is how
            // deleting a row deletes its rule.
            reusable.append(rule);
        }
    }

    RowsToScope rebuilt(reusable, now, scope);
    for (const TermEntry& row : rows) {
        if (const TermRowOrigin* origin = unchangedOrigin(row, origins)) {
            rebuilt.addUnchanged(*origin);
        } else {
            rebuilt.addEdited(row);
        }
    }
    const QStringList terms = rebuilt.terms();
    // Counts cleaned terms, not rows: 101 rows of which two give the same term still fit, while
    // 101 distinct terms are refused.
    if (terms.size() > kMaximumTerms) {
        return std::nullopt;
    }

    // Starting from a copy carries over whatever the scope does not own, such as the lists of
    // other applications.
    VocabularyDocument result = document;
    if (scope.isGlobal()) {
        result.globalVocabulary = terms;
    } else {
        const auto list =
            std::find_if(result.appVocabularies.begin(), result.appVocabularies.end(),
                         [&](const AppVocabularyList& each) {
                             return canonicallyEqualTexts(each.bundleIdentifier, scope.id());
                         });
        // Only the first matching list is replaced, the same one that scopeTerms reads.
        if (list != result.appVocabularies.end()) {
            list->terms = terms;
        } else {
            result.appVocabularies.append(
                AppVocabularyList{scope.id(), appName.isEmpty() ? scope.id() : appName, terms});
        }
    }
    result.approvedCorrectionRules = otherRules + rebuilt.rules();
    return result;
}

bool holdsTerm(const VocabularyDocument& document, const VocabularyScope& scope,
               const QString& term) {
    // Empty when the term is blank or longer than the parser allows. Unlike parse, sanitize does
    // not split at commas, so the text is looked up as one term.
    const QStringList cleaned = VocabularyParser::sanitize({term}, 1);
    return !cleaned.isEmpty() &&
           CanonicalStringSet(scopeTerms(document, scope)).contains(cleaned.first());
}

bool hasRoomForTerm(const VocabularyDocument& document, const VocabularyScope& scope,
                    const QString& term) {
    if (VocabularyParser::sanitize({term}, 1).isEmpty()) {
        return false;
    }
    // Must come before the size checks, so that a term already held is accepted even when the list
    // is full.
    if (holdsTerm(document, scope, term)) {
        return true;
    }
    // An application without a list would need a new one, so the number of lists decides here:
    // with 99 there is room, with 100 there is none.
    if (!scope.isGlobal() && appList(document, scope.id()) == nullptr) {
        return document.appVocabularies.size() < VocabularyDocumentValidator::kMaximumAppLists;
    }
    return scopeTerms(document, scope).size() < kMaximumTerms;
}

} // namespace pemroy::VocabularyScopeEditor
