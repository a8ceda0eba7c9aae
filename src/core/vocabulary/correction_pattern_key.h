#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace pemroy {

// The identity of a learned replacement pattern.
struct CorrectionPatternKey {
    QString phrase;
    QString replacement;
    QString profileKey;
    std::optional<QString> targetAppBundleId;
    QString sttLocale;

    // 64 lowercase hexadecimal digits of a SHA-256 over the five fields. Dismissed patterns
    // are stored under this identifier, so its computation must never change.
    QString stableIdentifier() const;

    // Strings compare canonically; an absent application differs from an empty one.
    bool operator==(const CorrectionPatternKey& other) const;
};

size_t qHash(const CorrectionPatternKey& key, size_t seed = 0);

// "targetAppBundleId" is written only when present; the other four members are required.
QJsonObject toJson(const CorrectionPatternKey& key);
CorrectionPatternKey correctionPatternKeyFromJson(const QJsonValue& value);

} // namespace pemroy
