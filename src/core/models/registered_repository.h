#pragma once

#include "core/coding/decoding_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace pemroy {

// A local git repository whose files can be mentioned while dictating.
struct RegisteredRepository {
    QUuid id;
    // The repository's directory.
    QString path;
    // The name shown to the user.
    QString name;

    bool operator==(const RegisteredRepository&) const = default;
};

// {"id": "<UUID>", "path": "...", "name": "..."}; every member is required.
QJsonObject toJson(const RegisteredRepository& value);
RegisteredRepository registeredRepositoryFromJson(const QJsonValue& value);

// An array of repositories; one element that does not decode fails the whole array.
QJsonArray toJson(const QList<RegisteredRepository>& values);
QList<RegisteredRepository> registeredRepositoriesFromJson(const QJsonValue& value);

} // namespace pemroy
