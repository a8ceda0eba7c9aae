/*
 * Checks a vocabulary document against the limits of the stored form and returns a cleaned copy,
 * leaving its argument unchanged. A broken rule of the format throws a `VocabularySyncError`,
 * while terms are cleaned and cut by the vocabulary parser, with those left out summed over the
 * global and the application lists. Version, revision, sizes and identifiers are checked first on
 * the document as given; then terms and rules are rebuilt, and the Unicode check comes last, on
 * the result. `validate` takes the same path and drops the sum.
 */
#include "core/vocabulary/vocabulary_document_validator.h"

#include "core/text/canonical_string_set.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"
#include "core/vocabulary/vocabulary_parser.h"
#include "core/vocabulary/vocabulary_sync_error.h"

#include <QSet>

#include <optional>

namespace pemroy::VocabularyDocumentValidator {
namespace {

// Rule texts arrive here already trimmed, so a line break at either end is gone and only one
// inside the text counts.
bool hasInvisibleScalar(const QString& text) {
    return text::anyScalar(
        text, [](char32_t scalar) { return text::isControl(scalar) || text::isFormat(scalar); });
}

// What is wrong with one text of a rule (its phrase or its replacement), if anything.
std::optional<QString> ruleTextProblem(const QString& text, const char* part) {
    const QString name = QString::fromLatin1(part);
    if (text.isEmpty()) {
        return QStringLiteral("its %1 is empty").arg(name);
    }
    // A text of exactly `kMaximumRuleTextLength` characters still passes.
    if (text::characterCount(text) > kMaximumRuleTextLength) {
        return QStringLiteral("its %1 is longer than %2 characters")
            .arg(name)
            .arg(kMaximumRuleTextLength);
    }
    if (hasInvisibleScalar(text)) {
        return QStringLiteral("its %1 contains a control or invisible formatting character")
            .arg(name);
    }
    return std::nullopt;
}

// Why the rule, once trimmed, cannot be kept, if it can't. A replacement that contains its
// phrase would match again in its own output.
std::optional<QString> ruleProblem(const ApprovedCorrectionRule& rule) {
    // Only the first problem is reported, the phrase's before the replacement's. Both texts are
    // known to be non-empty by the time they are compared with each other.
    if (std::optional<QString> problem = ruleTextProblem(rule.phrase, "phrase")) {
        return problem;
    }
    if (std::optional<QString> problem = ruleTextProblem(rule.replacement, "replacement")) {
        return problem;
    }
    // Tested before containment so that equal texts get the more exact message.
    if (text::canonicallyEqual(rule.phrase, rule.replacement)) {
        return QStringLiteral("its replacement is the same as its phrase");
    }
    // Only this direction is refused: "York" to "New York" fails, "New York" to "York" passes.
    if (containsCharacters(rule.replacement, rule.phrase)) {
        return QStringLiteral("its replacement contains its phrase");
    }
    return std::nullopt;
}

// Trims the two texts alone; profile key, locale and application identifier stay as given.
ApprovedCorrectionRule trimmedRule(const ApprovedCorrectionRule& rule) {
    ApprovedCorrectionRule result = rule;
    result.phrase = text::trimmedWhitespaceAndNewlines(rule.phrase);
    result.replacement = text::trimmedWhitespaceAndNewlines(rule.replacement);
    return result;
}

bool hasDuplicateOrBlankBundleIdentifier(const QList<AppVocabularyList>& lists) {
    CanonicalStringSet identifiers;
    for (const AppVocabularyList& list : lists) {
        // The set sees the identifiers as given; trimming serves only to find the blank ones.
        if (!identifiers.insert(list.bundleIdentifier) ||
            text::trimmedWhitespaceAndNewlines(list.bundleIdentifier).isEmpty()) {
            return true;
        }
    }
    return false;
}

bool hasDuplicateRuleId(const QList<ApprovedCorrectionRule>& rules) {
    QSet<QUuid> ids;
    for (const ApprovedCorrectionRule& rule : rules) {
        if (ids.contains(rule.id)) {
            return true;
        }
        ids.insert(rule.id);
    }
    return false;
}

// Steps over a high surrogate and its low one as a unit; a surrogate met otherwise stands alone.
// The pair D83D DE00 passes, while DE00 D83D fails at its first unit. A high surrogate at the very
// end fails too, since the bound is tested before `text[i + 1]` is read.
bool hasUnpairedSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

// Text that is not Unicode cannot be written as JSON that reads back: the stored form and the
// file would hold an unpaired surrogate escape, which no reader of the vocabulary takes. Terms
// are not asked: cleaning turns such a unit into U+FFFD.
bool hasTextThatIsNotUnicode(const VocabularyDocument& document) {
    for (const AppVocabularyList& list : document.appVocabularies) {
        if (hasUnpairedSurrogate(list.bundleIdentifier) || hasUnpairedSurrogate(list.appName)) {
            return true;
        }
    }
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        if (hasUnpairedSurrogate(rule.phrase) || hasUnpairedSurrogate(rule.replacement) ||
            hasUnpairedSurrogate(rule.profileKey) || hasUnpairedSurrogate(rule.sttLocale) ||
            hasUnpairedSurrogate(rule.targetAppBundleId.value_or(QString()))) {
            return true;
        }
    }
    return false;
}

AppVocabularyList normalizedList(const AppVocabularyList& list, LeftOutTerms& leftOut) {
    // A blank name gives way to the bundle identifier, which the caller has already found not to
    // be blank, so the name in the result isn't blank either.
    const bool blankName = text::trimmedWhitespaceAndNewlines(list.appName).isEmpty();
    VocabularyParser::SanitizedTerms terms =
        VocabularyParser::sanitizeCounting(list.terms, kMaximumTermsPerList);
    // Added to, not assigned, because the caller passes the same sum for each list.
    leftOut += terms.leftOut;
    return AppVocabularyList{
        list.bundleIdentifier,
        blankName ? list.bundleIdentifier : list.appName,
        std::move(terms.kept),
    };
}

} // namespace

VocabularyDocument validate(const VocabularyDocument& document) {
    return validateCounting(document).document;
}

ValidatedDocument validateCounting(const VocabularyDocument& document) {
    if (document.schemaVersion != VocabularyDocument::kCurrentSchemaVersion) {
        throw VocabularySyncError::unsupportedSchema(document.schemaVersion);
    }
    if (document.revision < 0) {
        throw VocabularySyncError::invalidDocument(QStringLiteral("the revision is negative"));
    }
    // The size checks come before the passes over both lists, so an oversized document is refused
    // without walking through them.
    if (document.appVocabularies.size() > kMaximumAppLists) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("more than %1 application lists").arg(kMaximumAppLists));
    }
    if (document.approvedCorrectionRules.size() > kMaximumRules) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("more than %1 correction rules").arg(kMaximumRules));
    }
    if (hasDuplicateOrBlankBundleIdentifier(document.appVocabularies)) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("an application identifier is blank or appears twice"));
    }
    if (hasDuplicateRuleId(document.approvedCorrectionRules)) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("two correction rules have the same identifier"));
    }

    VocabularyDocument result = document;
    result.schemaVersion = VocabularyDocument::kCurrentSchemaVersion;
    VocabularyParser::SanitizedTerms global =
        VocabularyParser::sanitizeCounting(document.globalVocabulary, kMaximumTermsPerList);
    // Only `kept` is moved from, so `leftOut` can still be read on the next line.
    result.globalVocabulary = std::move(global.kept);
    LeftOutTerms leftOut = global.leftOut;
    result.appVocabularies.clear();
    for (const AppVocabularyList& list : document.appVocabularies) {
        result.appVocabularies.append(normalizedList(list, leftOut));
    }
    result.approvedCorrectionRules.clear();
    for (qsizetype index = 0; index < document.approvedCorrectionRules.size(); ++index) {
        // The trimmed rule is both tested and stored, so a phrase of spaces alone is refused as
        // empty. The message counts from 1: a fault at index 0 reads "correction rule 1: its
        // phrase is empty".
        const ApprovedCorrectionRule rule = trimmedRule(document.approvedCorrectionRules.at(index));
        if (const std::optional<QString> problem = ruleProblem(rule)) {
            throw VocabularySyncError::invalidDocument(
                QStringLiteral("correction rule %1: %2").arg(index + 1).arg(*problem));
        }
        result.approvedCorrectionRules.append(rule);
    }
    // One bad name, identifier or rule text refuses the whole document, since these values, unlike
    // terms, are not repaired.
    if (hasTextThatIsNotUnicode(result)) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("a value holds text that is not valid Unicode"));
    }
    return ValidatedDocument{std::move(result), leftOut};
}

} // namespace pemroy::VocabularyDocumentValidator
