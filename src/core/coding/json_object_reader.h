#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pemroy {

// Reads the members of one JSON object for a fromJson function. Every accessor throws
// DecodingError naming the type and the key: a required member that is absent or null, a member
// of the wrong type, or a malformed UUID. Optional members read as none when absent or null;
// members nobody asks for are ignored.
class JsonObjectReader {
public:
    // Throws when the value is not an object.
    JsonObjectReader(const QJsonValue& value, QString typeName);

    QString requiredString(QLatin1String key) const;
    bool requiredBool(QLatin1String key) const;
    QStringList requiredStringList(QLatin1String key) const;
    // The standard textual form (see uuid_text.h).
    QUuid requiredUuid(QLatin1String key) const;
    // A whole number in the signed 64-bit range.
    qint64 requiredInteger(QLatin1String key) const;
    QJsonArray requiredArray(QLatin1String key) const;
    // Any value but null.
    QJsonValue requiredValue(QLatin1String key) const { return required(key); }

    std::optional<QString> optionalString(QLatin1String key) const;
    // A JSON number with an integral value within the range of int.
    std::optional<int> optionalInt(QLatin1String key) const;

private:
    QJsonValue required(QLatin1String key) const;
    std::optional<QJsonValue> optional(QLatin1String key) const;
    [[noreturn]] void fail(QLatin1String key, const char* problem) const;

    QJsonObject object_;
    QString typeName_;
};

} // namespace pemroy
