/*
 * Builds a vocabulary document in memory that, for the same two bundles, differs between calls
 * only in its random ids. One helper makes the terms of both the global list and the app lists.
 */
#pragma once

#include "core/vocabulary/vocabulary_document.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pemroy {

// Numbers run from 0 to count - 1; a count of 0 or less gives an empty list.
inline QStringList numberedTerms(const QString& prefix, int count) {
    QStringList result;
    for (int i = 0; i < count; ++i) {
        result.append(QStringLiteral("%1 term %2").arg(prefix).arg(i));
    }
    return result;
}

// 100 lists of 100 terms (the first for firstListBundle), 100 global terms and 1,000 rules,
// every third of them for ruleBundle: the largest vocabulary the settings take.
inline VocabularyDocument largestVocabulary(const QString& firstListBundle,
                                            const QString& ruleBundle) {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.updatedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    document.globalVocabulary = numberedTerms(QStringLiteral("global"), 100);
    for (int list = 0; list < 100; ++list) {
        const QString bundle =
            list == 0 ? firstListBundle : QStringLiteral("org.example.app%1").arg(list);
        // The bundle also prefixes the terms, which keeps them distinct between lists: list 7
        // starts with "org.example.app7 term 0".
        document.appVocabularies.append({bundle, bundle, numberedTerms(bundle, 100)});
    }
    for (int rule = 0; rule < 1000; ++rule) {
        // 2, 3 and 5 share no factor, so the varying fields meet in every combination within 30
        // rules: rule 0 has an empty string, ruleBundle and "en-US", rule 7 has "general", no
        // bundle and an empty string. Each rule is dated one second before the last, so no two
        // times are equal.
        document.approvedCorrectionRules.append({
            QUuid::createUuid(),
            QStringLiteral("phrase %1").arg(rule),
            QStringLiteral("Replacement%1").arg(rule),
            rule % 2 == 0 ? QString() : QStringLiteral("general"),
            rule % 3 == 0 ? std::optional<QString>(ruleBundle) : std::nullopt,
            rule % 5 == 0 ? QStringLiteral("en-US") : QString(),
            document.updatedAt.addSecs(-rule),
        });
    }
    return document;
}

} // namespace pemroy
