#pragma once

#include "core/coding/json_date_form.h"
#include "core/vocabulary/app_vocabulary_list.h"
#include "core/vocabulary/approved_correction_rule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pemroy {

// The user's whole vocabulary as one versioned value: global terms, per-application term
// lists and approved correction rules.
struct VocabularyDocument {
    // The only format version this program reads and writes.
    static constexpr qint64 kCurrentSchemaVersion = 1;

    qint64 schemaVersion = kCurrentSchemaVersion;
    QUuid documentId;
    // Raised by every edit; never negative in a valid document.
    qint64 revision = 0;
    QStringList globalVocabulary;
    QList<AppVocabularyList> appVocabularies;
    QList<ApprovedCorrectionRule> approvedCorrectionRules;
    QDateTime updatedAt;

    // Strings compare canonically, lists element by element, times to the millisecond.
    bool operator==(const VocabularyDocument& other) const;
};

// The rules that apply to one dictation, in the order they are to be applied: longer
// phrases first, then rules of the target application, then the earlier approved; one rule
// per phrase. A rule limited to an application is taken only when that application is the
// target. `sttLocale` is the stored value of the speech-recognition locale ("system",
// "ja-JP", ...).
QList<ApprovedCorrectionRule>
approvedCorrectionRules(const VocabularyDocument& document, const QString& profileKey,
                        const std::optional<QString>& targetAppBundleId, const QString& sttLocale);

// The document as one JSON object with seven members; identifiers in upper case. Throws
// std::invalid_argument for an invalid time.
QJsonObject toJson(const VocabularyDocument& document, JsonDateForm form);
// All seven members are required; others are ignored. Throws DecodingError.
VocabularyDocument vocabularyDocumentFromJson(const QJsonValue& value, JsonDateForm form);

} // namespace pemroy
