/*
 * Builds vocabulary values for tests: a document with a fresh id and a fixed time, and lists whose
 * entries are numbered from zero so that a test can tell them apart. Times pass through
 * utcMilliseconds, which keeps them independent of the machine's time zone, and numberedRules
 * fills its list through makeRule.
 */
#pragma once

#include "core/vocabulary/vocabulary_document.h"

#include <QTimeZone>

namespace pemroy::test {

inline QDateTime utcMilliseconds(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

inline ApprovedCorrectionRule makeRule(const QString& phrase, const QString& replacement,
                                       std::optional<QString> app = std::nullopt,
                                       qint64 approvedAtMs = 1'700'000'000'000,
                                       const QString& profileKey = QString(),
                                       const QString& sttLocale = QString()) {
    // Each call draws a new id, so two rules made from the same arguments still differ in it.
    return ApprovedCorrectionRule{
        QUuid::createUuid(),          phrase, replacement, profileKey, std::move(app), sttLocale,
        utcMilliseconds(approvedAtMs)};
}

inline VocabularyDocument makeDocument() {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.updatedAt = utcMilliseconds(1'700'000'000'000);
    return document;
}

// A count of 2 gives com.example.app0 with term0 and com.example.app1 with term1; zero or less
// gives an empty list.
inline QList<AppVocabularyList> numberedLists(int count) {
    QList<AppVocabularyList> lists;
    for (int i = 0; i < count; ++i) {
        lists.append({QStringLiteral("com.example.app%1").arg(i),
                      QStringLiteral("App %1").arg(i),
                      {QStringLiteral("term%1").arg(i)}});
    }
    return lists;
}

inline QList<ApprovedCorrectionRule> numberedRules(int count) {
    QList<ApprovedCorrectionRule> rules;
    for (int i = 0; i < count; ++i) {
        rules.append(makeRule(QStringLiteral("p%1").arg(i), QStringLiteral("r%1").arg(i)));
    }
    return rules;
}

} // namespace pemroy::test
