#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Reading members of JSON objects for the fromJson functions: each throws DecodingError for
// a missing or mistyped member. Members not asked for are ignored.
namespace pemroy::jsonmembers {

QJsonObject object(const QJsonValue& value, const char* what);
QJsonValue required(const QJsonObject& object, const char* key);
QString string(const QJsonObject& object, const char* key);
// Missing or null reads as none.
std::optional<QString> optionalString(const QJsonObject& object, const char* key);
// A whole number in the signed 64-bit range.
qint64 integer(const QJsonObject& object, const char* key);
QJsonArray array(const QJsonObject& object, const char* key);
QStringList stringArray(const QJsonObject& object, const char* key);
// A UUID in its 36-character hyphenated form, either case.
QUuid uuid(const QJsonObject& object, const char* key);

// The 36-character hyphenated form in upper case.
QString uuidString(const QUuid& uuid);

} // namespace pemroy::jsonmembers
