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

bool hasInvisibleScalar(const QString& text) {
    return text::anyScalar(
        text, [](char32_t scalar) { return text::isControl(scalar) || text::isFormat(scalar); });
}

bool isUsableRuleText(const QString& text) {
    return !text.isEmpty() && text::characterCount(text) <= kMaximumRuleTextLength &&
           !hasInvisibleScalar(text);
}

// A replacement that contains its phrase would match again in its own output.
std::optional<ApprovedCorrectionRule> normalizedRule(const ApprovedCorrectionRule& rule) {
    ApprovedCorrectionRule result = rule;
    result.phrase = text::trimmedWhitespaceAndNewlines(rule.phrase);
    result.replacement = text::trimmedWhitespaceAndNewlines(rule.replacement);
    if (!isUsableRuleText(result.phrase) || !isUsableRuleText(result.replacement) ||
        text::canonicallyEqual(result.phrase, result.replacement) ||
        containsCharacters(result.replacement, result.phrase)) {
        return std::nullopt;
    }
    return result;
}

bool hasDuplicateOrBlankBundleIdentifier(const QList<AppVocabularyList>& lists) {
    CanonicalStringSet identifiers;
    for (const AppVocabularyList& list : lists) {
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

AppVocabularyList normalizedList(const AppVocabularyList& list) {
    const bool blankName = text::trimmedWhitespaceAndNewlines(list.appName).isEmpty();
    return AppVocabularyList{
        list.bundleIdentifier,
        blankName ? list.bundleIdentifier : list.appName,
        VocabularyParser::sanitize(list.terms, kMaximumTermsPerList),
    };
}

} // namespace

VocabularyDocument validate(const VocabularyDocument& document) {
    if (document.schemaVersion != VocabularyDocument::kCurrentSchemaVersion) {
        throw VocabularySyncError::unsupportedSchema(document.schemaVersion);
    }
    if (document.revision < 0) {
        throw VocabularySyncError::invalidDocument(QStringLiteral("revision が不正です"));
    }
    if (document.appVocabularies.size() > kMaximumAppLists) {
        throw VocabularySyncError::invalidDocument(QStringLiteral("アプリ別リストが多すぎます"));
    }
    if (document.approvedCorrectionRules.size() > kMaximumRules) {
        throw VocabularySyncError::invalidDocument(QStringLiteral("訂正規則が多すぎます"));
    }
    if (hasDuplicateOrBlankBundleIdentifier(document.appVocabularies)) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("アプリ識別子が重複または空です"));
    }
    if (hasDuplicateRuleId(document.approvedCorrectionRules)) {
        throw VocabularySyncError::invalidDocument(QStringLiteral("訂正規則のIDが重複しています"));
    }

    VocabularyDocument result = document;
    result.schemaVersion = VocabularyDocument::kCurrentSchemaVersion;
    result.globalVocabulary =
        VocabularyParser::sanitize(document.globalVocabulary, kMaximumTermsPerList);
    result.appVocabularies.clear();
    for (const AppVocabularyList& list : document.appVocabularies) {
        result.appVocabularies.append(normalizedList(list));
    }
    result.approvedCorrectionRules.clear();
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        const std::optional<ApprovedCorrectionRule> normalized = normalizedRule(rule);
        if (!normalized) {
            throw VocabularySyncError::invalidDocument(
                QStringLiteral("訂正規則に空または長すぎる値があります"));
        }
        result.approvedCorrectionRules.append(*normalized);
    }
    if (hasTextThatIsNotUnicode(result)) {
        throw VocabularySyncError::invalidDocument(
            QStringLiteral("文字として読めない値があります"));
    }
    return result;
}

} // namespace pemroy::VocabularyDocumentValidator
