#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace pemroy {

// A phrase and its replacement.
struct DictionaryEntry {
    QUuid id{};
    QString phrase{};
    QString replacement{};
    std::optional<QString> pronunciationHint{};
    std::optional<QString> category{};

    bool operator==(const DictionaryEntry& other) const;
};

// Coded as an object keyed by the field names; the optional members only when present.
QJsonObject toJson(const DictionaryEntry& entry);
// Throws DecodingError; absent or null optional members give none, other keys are ignored.
DictionaryEntry dictionaryEntryFromJson(const QJsonValue& json);

} // namespace pemroy
