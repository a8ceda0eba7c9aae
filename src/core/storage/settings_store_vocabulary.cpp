// The vocabulary half of SettingsStore: the stored document, its migration from the older
// keys and the edits of the settings window and of correction learning.

#include "core/coding/decoding_error.h"
#include "core/coding/settings_keys.h"
#include "core/storage/settings_store.h"
#include "core/text/canonical_text.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_parser.h"
#include "core/vocabulary/vocabulary_stored_form.h"
#include "core/vocabulary/vocabulary_sync_error.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace pemroy {
namespace {

QDateTime now() {
    return QDateTime::currentDateTimeUtc();
}

// The largest revision stays where it is: refusing the edit instead would lock the user out
// of a vocabulary that an imported file put at that revision, and wrapping would store a
// negative one.
qint64 raisedRevision(qint64 revision) {
    return revision == std::numeric_limits<qint64>::max() ? revision : revision + 1;
}

// The value stored as data under key in one of the vocabulary's stored forms. Absent data and
// data that does not decode both give nothing and are not reported.
template <typename Decode>
auto storedForm(const UserDefaults& defaults, const QString& key, Decode decode)
    -> std::optional<std::invoke_result_t<Decode, const QByteArray&>> {
    const std::optional<QByteArray> data = defaults.dataForKey(key);
    if (!data) {
        return std::nullopt;
    }
    try {
        return decode(*data);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// A value that cannot be encoded (an invalid time) keeps the key's previous data.
template <typename T, typename Encode>
void storeForm(UserDefaults& defaults, const QString& key, const T& value, Encode encode) {
    QByteArray data;
    try {
        data = encode(value);
    } catch (const std::exception&) {
        return;
    }
    defaults.setData(key, data);
}

bool isInScope(const ApprovedCorrectionRule& rule, const std::optional<QString>& scope) {
    return canonicallyEqualTexts(rule.targetAppBundleId, scope);
}

// The list of that application, or null.
AppVocabularyList* appList(VocabularyDocument& document, const QString& bundleIdentifier) {
    const auto found =
        std::find_if(document.appVocabularies.begin(), document.appVocabularies.end(),
                     [&](const AppVocabularyList& list) {
                         return canonicallyEqualTexts(list.bundleIdentifier, bundleIdentifier);
                     });
    return found == document.appVocabularies.end() ? nullptr : &*found;
}

void appendIfMissing(QStringList& terms, const QString& term) {
    const bool present = std::any_of(terms.cbegin(), terms.cend(), [&](const QString& existing) {
        return canonicallyEqualTexts(existing, term);
    });
    if (!present) {
        terms.append(term);
    }
}

// An application without a list gets one named by its bundle identifier.
void addTerm(VocabularyDocument& document, const QString& term, const std::optional<QString>& scope,
             const std::optional<QString>& newListName = {}) {
    if (!scope) {
        appendIfMissing(document.globalVocabulary, term);
    } else if (AppVocabularyList* list = appList(document, *scope)) {
        appendIfMissing(list->terms, term);
    } else {
        document.appVocabularies.append(
            AppVocabularyList{*scope, newListName.value_or(*scope), {term}});
    }
}

void setAppList(VocabularyDocument& document, const AppVocabularyList& replacement) {
    if (AppVocabularyList* list = appList(document, replacement.bundleIdentifier)) {
        *list = replacement;
    } else {
        document.appVocabularies.append(replacement);
    }
}

// Same phrase, profile, application and locale: rules that compete for the same text.
bool competesWith(const ApprovedCorrectionRule& rule, const CorrectionPatternCandidate& candidate) {
    return canonicallyEqualTexts(rule.phrase, candidate.phrase) &&
           canonicallyEqualTexts(rule.profileKey, candidate.profileKey) &&
           canonicallyEqualTexts(rule.targetAppBundleId, candidate.targetAppBundleId) &&
           canonicallyEqualTexts(rule.sttLocale, candidate.sttLocale);
}

} // namespace

VocabularyDocument SettingsStore::vocabularyDocument() const {
    const std::optional<QByteArray> data = defaults_.dataForKey(settings_keys::vocabularyDocument);
    if (!data) {
        return legacyVocabularyDocument();
    }
    // Keyed by the stored bytes rather than cleared by our own writes, so a write through any
    // store over the same defaults is seen at once.
    if (!decodedVocabulary_ || decodedVocabulary_->data != *data) {
        decodedVocabulary_ = DecodedVocabulary{*data, validatedDocument(*data)};
    }
    if (decodedVocabulary_->document) {
        return *decodedVocabulary_->document;
    }
    // An unusable stored document is never reported; the mirrors stand in for it.
    return legacyVocabularyDocument();
}

std::optional<VocabularyDocument> SettingsStore::validatedDocument(const QByteArray& data) {
    try {
        return VocabularyDocumentValidator::validate(VocabularyStoredForm::decodeDocument(data));
    } catch (const DecodingError&) {
        return std::nullopt;
    } catch (const VocabularySyncError&) {
        return std::nullopt;
    }
}

void SettingsStore::replaceVocabularyDocument(const VocabularyDocument& document) {
    VocabularyDocument incoming = VocabularyDocumentValidator::validate(document);
    incoming.revision = std::max(raisedRevision(vocabularyDocument().revision), incoming.revision);
    incoming.updatedAt = now();
    storeValidatedDocument(incoming);
}

QStringList SettingsStore::appVocabulary(const std::optional<QString>& bundleIdentifier) const {
    if (!bundleIdentifier) {
        return {};
    }
    VocabularyDocument document = vocabularyDocument();
    const AppVocabularyList* list = appList(document, *bundleIdentifier);
    return list ? list->terms : QStringList();
}

void SettingsStore::setAppVocabulary(const QString& bundleIdentifier, const QString& appName,
                                     const QStringList& terms) {
    editVocabularyDocument([&](VocabularyDocument& document) {
        setAppList(document, AppVocabularyList{bundleIdentifier, appName, terms});
    });
}

void SettingsStore::removeAppVocabulary(const QString& bundleIdentifier) {
    const std::optional<QString> scope = bundleIdentifier;
    editVocabularyDocument([&](VocabularyDocument& document) {
        document.appVocabularies.removeIf([&](const AppVocabularyList& list) {
            return canonicallyEqualTexts(list.bundleIdentifier, bundleIdentifier);
        });
        document.approvedCorrectionRules.removeIf(
            [&](const ApprovedCorrectionRule& rule) { return isInScope(rule, scope); });
    });
}

void SettingsStore::addVocabularyTerm(const QString& term, const std::optional<QString>& scope) {
    const QStringList cleaned = VocabularyParser::sanitize({term}, 1);
    if (cleaned.isEmpty()) {
        return;
    }
    editVocabularyDocument(
        [&](VocabularyDocument& document) { addTerm(document, cleaned.first(), scope); });
}

void SettingsStore::replaceVocabularyScope(const std::optional<QString>& scope,
                                           const std::optional<QString>& appName,
                                           const QStringList& vocabulary,
                                           const QList<TermReplacement>& replacements) {
    editVocabularyDocument([&](VocabularyDocument& document) {
        if (scope) {
            setAppList(document, AppVocabularyList{*scope, appName.value_or(*scope), vocabulary});
        } else {
            document.globalVocabulary = vocabulary;
        }

        QList<ApprovedCorrectionRule> rules;
        QList<ApprovedCorrectionRule> scopeRules;
        for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
            (isInScope(rule, scope) ? scopeRules : rules).append(rule);
        }
        const QDateTime approvedAt = now();
        for (const TermReplacement& pair : replacements) {
            const auto kept = std::find_if(
                scopeRules.begin(), scopeRules.end(), [&](const ApprovedCorrectionRule& rule) {
                    return canonicallyEqualTexts(rule.phrase, pair.phrase) &&
                           canonicallyEqualTexts(rule.replacement, pair.replacement);
                });
            if (kept != scopeRules.end()) {
                rules.append(*kept);
                // Kept once only: a repeated pair must not store one identifier twice.
                scopeRules.erase(kept);
            } else {
                rules.append(ApprovedCorrectionRule{QUuid::createUuid(), pair.phrase,
                                                    pair.replacement, QString(), scope, QString(),
                                                    approvedAt});
            }
        }
        document.approvedCorrectionRules = rules;
    });
}

ApprovedCorrectionRule SettingsStore::approveCorrectionCandidateAndAddVocabulary(
    const CorrectionPatternCandidate& candidate, const QDateTime& approvedAt,
    const std::optional<QString>& newListName) {
    ApprovedCorrectionRule result{QUuid::createUuid(),
                                  candidate.phrase,
                                  candidate.replacement,
                                  candidate.profileKey,
                                  candidate.targetAppBundleId,
                                  candidate.sttLocale,
                                  approvedAt};
    // The document, its mirrors and the dismissed patterns reach the disk together.
    const UserDefaults::WriteBatch batch(defaults_);
    const VocabularyDocument stored = editVocabularyDocument([&](VocabularyDocument& document) {
        // The learned replacement is the user's own text: it is added as it is, not cleaned.
        addTerm(document, candidate.replacement, candidate.targetAppBundleId, newListName);
        QList<ApprovedCorrectionRule>& rules = document.approvedCorrectionRules;
        const auto existing =
            std::find_if(rules.cbegin(), rules.cend(), [&](const ApprovedCorrectionRule& rule) {
                return competesWith(rule, candidate) &&
                       canonicallyEqualTexts(rule.replacement, candidate.replacement);
            });
        if (existing != rules.cend()) {
            result = *existing;
            return;
        }
        rules.removeIf(
            [&](const ApprovedCorrectionRule& rule) { return competesWith(rule, candidate); });
        rules.append(result);
    });

    QSet<QString> dismissed = dismissedCorrectionPatternIds();
    dismissed.remove(candidate.key().stableIdentifier());
    setDismissedCorrectionPatternIds(dismissed);

    // The rule as stored, its texts trimmed by validation.
    const auto storedRule =
        std::find_if(stored.approvedCorrectionRules.cbegin(), stored.approvedCorrectionRules.cend(),
                     [&](const ApprovedCorrectionRule& rule) { return rule.id == result.id; });
    return storedRule != stored.approvedCorrectionRules.cend() ? *storedRule : result;
}

void SettingsStore::migrateVocabularyDocumentIfNeeded() {
    if (defaults_.dataForKey(settings_keys::vocabularyDocument)) {
        // Even undecodable data stays: the mirrors stand in for it until the next edit.
        return;
    }
    try {
        writeVocabularyDocument(legacyVocabularyDocument());
    } catch (const VocabularySyncError&) {
        // Older keys that do not make a valid document are left as they are. Storing a mended
        // copy would drop the offending lists or rules from the mirrors for good; as it is,
        // reads keep showing them until an edit or an import stores a valid document.
    }
}

VocabularyDocument SettingsStore::legacyVocabularyDocument() const {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.revision = 0;
    document.globalVocabulary =
        defaults_.stringArrayForKey(settings_keys::globalVocabulary).value_or(QStringList());
    document.appVocabularies = storedForm(defaults_, settings_keys::appVocabularies,
                                          VocabularyStoredForm::decodeAppVocabularies)
                                   .value_or(QList<AppVocabularyList>());
    document.approvedCorrectionRules =
        storedForm(defaults_, settings_keys::approvedCorrectionRules,
                   VocabularyStoredForm::decodeApprovedCorrectionRules)
            .value_or(QList<ApprovedCorrectionRule>());
    document.updatedAt = now();
    return document;
}

VocabularyDocument SettingsStore::writeVocabularyDocument(const VocabularyDocument& document) {
    return storeValidatedDocument(VocabularyDocumentValidator::validate(document));
}

VocabularyDocument SettingsStore::storeValidatedDocument(const VocabularyDocument& valid) {
    {
        // Each key is written on its own: a value that cannot be encoded keeps that key's
        // previous data, and the others are still written.
        const UserDefaults::WriteBatch batch(defaults_);
        QByteArray data;
        try {
            data = VocabularyStoredForm::encodeDocument(valid);
            defaults_.setData(settings_keys::vocabularyDocument, data);
            // What was just stored need not be decoded and validated again by the next read.
            decodedVocabulary_ = DecodedVocabulary{data, valid};
        } catch (const std::exception&) {
        }
        defaults_.setStringArray(settings_keys::globalVocabulary, valid.globalVocabulary);
        storeForm(defaults_, settings_keys::appVocabularies, valid.appVocabularies,
                  VocabularyStoredForm::encodeAppVocabularies);
        storeForm(defaults_, settings_keys::approvedCorrectionRules, valid.approvedCorrectionRules,
                  VocabularyStoredForm::encodeApprovedCorrectionRules);
    }
    emit events_.vocabularyDidChange();
    return valid;
}

VocabularyDocument
SettingsStore::editVocabularyDocument(const std::function<void(VocabularyDocument&)>& change) {
    VocabularyDocument document = vocabularyDocument();
    change(document);
    document.revision = raisedRevision(document.revision);
    document.updatedAt = now();
    return writeVocabularyDocument(document);
}

} // namespace pemroy
