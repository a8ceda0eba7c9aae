#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pemroy {

// A per-application formatting profile.
struct Profile {
    QUuid id{};
    // The stable key that approved correction rules and history entries are scoped by.
    QString profileKey{};
    QString name{};
    // The applications the profile is for.
    QStringList bundleIdentifiers{};
    // The profile's formatting instruction.
    QString prompt{};
    // Paste automatically into these applications (the global setting must allow it too).
    bool autoPaste = false;
    bool preserveLineBreaks = false;
    std::optional<int> maxLength{};

    bool operator==(const Profile& other) const;

    // The key of a profile that was given none: the UUID's standard text.
    static QString defaultProfileKey(const QUuid& id);
};

// Coded as an object keyed by the field names; "maxLength" only when present.
QJsonObject toJson(const Profile& profile);
// Throws DecodingError. An absent or null "profileKey" gives defaultProfileKey(id); an absent
// or null "maxLength" gives none; other keys are ignored.
Profile profileFromJson(const QJsonValue& json);
// A JSON array of profiles; one bad element fails the whole list.
QList<Profile> profilesFromJson(const QJsonValue& json);

} // namespace pemroy
