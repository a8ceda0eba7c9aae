/*
 * Reads typed members out of JSON objects and turns a missing or mistyped one into a
 * DecodingError. Mandatory members are looked up through required; the typed readers then check
 * the JSON type before converting, because Qt's own conversions answer a default instead of
 * failing.
 */
#include "core/models/json_member_reading.h"

#include "core/models/decoding_error.h"

#include <QRegularExpression>

namespace pemroy::jsonmembers {
namespace {

// Marked noreturn, so callers can convert the value right after their check. The message names the
// member, for example "id": missing.
[[noreturn]] void fail(const char* key, const char* problem) {
    throw DecodingError(
        QStringLiteral("\"%1\": %2").arg(QLatin1String(key), QLatin1String(problem)));
}

} // namespace

QJsonObject object(const QJsonValue& value, const char* what) {
    if (!value.isObject()) {
        fail(what, "expected an object");
    }
    return value.toObject();
}

QJsonValue required(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // An explicit JSON null is not undefined, so it passes here and is left to the caller's type
    // check.
    if (value.isUndefined()) {
        fail(key, "missing");
    }
    return value;
}

QString string(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isString()) {
        fail(key, "expected a string");
    }
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, "expected a string or null");
    }
    return value.toString();
}

qint64 integer(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    // toInteger answers its default for anything but a whole number in range; two different
    // defaults tell that case apart from a stored 0 or 1.
    const qint64 asZero = value.toInteger(0);
    // A stored 1.5 gives 0 and then 1, so the answers differ and it is refused; a stored 7 gives 7
    // both times.
    if (!value.isDouble() || asZero != value.toInteger(1)) {
        fail(key, "expected an integer");
    }
    return asZero;
}

QJsonArray array(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isArray()) {
        fail(key, "expected an array");
    }
    return value.toArray();
}

QStringList stringArray(const QJsonObject& object, const char* key) {
    QStringList strings;
    for (const QJsonValue& element : array(object, key)) {
        if (!element.isString()) {
            fail(key, "expected an array of strings");
        }
        strings.append(element.toString());
    }
    return strings;
}

QUuid uuid(const QJsonObject& object, const char* key) {
    // QUuid::fromString also takes braces and answers a null UUID for malformed text, so the form
    // is checked first. The pattern is built once and kept.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = string(object, key);
    if (!form.match(text).hasMatch()) {
        fail(key, "expected a UUID");
    }
    return QUuid::fromString(text);
}

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace pemroy::jsonmembers
