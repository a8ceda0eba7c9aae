/*
 * Looks up members of one JSON object and checks their type before converting them. Lookups pass
 * through required() or optional(), which both treat null like an absent key. Whatever does not
 * fit ends in fail(), which throws.
 */
#include "core/coding/json_object_reader.h"

#include "core/coding/decoding_error.h"
#include "core/coding/uuid_text.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace pemroy {

// toObject() gives an empty object for any other kind of value, so the body has to test the value
// itself; an empty object_ alone could also come from a valid {}.
JsonObjectReader::JsonObjectReader(const QJsonValue& value, QString typeName)
    : object_(value.toObject()), typeName_(std::move(typeName)) {
    if (!value.isObject()) {
        throw DecodingError(QStringLiteral("%1: expected an object").arg(typeName_));
    }
}

QString JsonObjectReader::requiredString(QLatin1String key) const {
    const QJsonValue value = required(key);
    if (!value.isString()) {
        fail(key, "is not a string");
    }
    return value.toString();
}

bool JsonObjectReader::requiredBool(QLatin1String key) const {
    const QJsonValue value = required(key);
    if (!value.isBool()) {
        fail(key, "is not a boolean");
    }
    return value.toBool();
}

QStringList JsonObjectReader::requiredStringList(QLatin1String key) const {
    const QJsonArray array = requiredArray(key);
    QStringList result;
    result.reserve(array.size());
    // By reference into the array: a copied QJsonValue per element costs more than its string
    // in a vocabulary file of a million terms.
    for (const auto element : array) {
        // One wrong element fails the whole list; toString() would otherwise turn it into a null
        // string unnoticed.
        if (!element.isString()) {
            fail(key, "has an element that is not a string");
        }
        result.append(element.toString());
    }
    return result;
}

// A member that is no string already fails in requiredString, so the message below is kept for
// strings of the wrong form.
QUuid JsonObjectReader::requiredUuid(QLatin1String key) const {
    const std::optional<QUuid> uuid = uuidFromText(requiredString(key));
    if (!uuid) {
        fail(key, "is not a UUID");
    }
    return *uuid;
}

qint64 JsonObjectReader::requiredInteger(QLatin1String key) const {
    const QJsonValue value = required(key);
    // toInteger answers its default for anything but a whole number in range; two different
    // defaults tell that case apart from a stored 0 or 1.
    const qint64 asZero = value.toInteger(0);
    // For 2.5 the two calls answer 0 and 1, which differ, so it is refused; for 7 both answer 7.
    if (!value.isDouble() || asZero != value.toInteger(1)) {
        fail(key, "is not an integer");
    }
    return asZero;
}

QJsonArray JsonObjectReader::requiredArray(QLatin1String key) const {
    const QJsonValue value = required(key);
    if (!value.isArray()) {
        fail(key, "is not an array");
    }
    return value.toArray();
}

std::optional<QString> JsonObjectReader::optionalString(QLatin1String key) const {
    const std::optional<QJsonValue> value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        fail(key, "is not a string");
    }
    return value->toString();
}

std::optional<int> JsonObjectReader::optionalInt(QLatin1String key) const {
    const std::optional<QJsonValue> value = optional(key);
    if (!value) {
        return std::nullopt;
    }
    // Kept apart from the integer test for a clearer message: "3" in quotes is not a number, while
    // 2.5 is not an integer.
    if (!value->isDouble()) {
        fail(key, "is not a number");
    }
    const double number = value->toDouble();
    const bool integral = std::isfinite(number) && std::trunc(number) == number;
    const bool inRange =
        number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
    // The range is checked before the cast, since converting a double beyond int is undefined. 3.0
    // passes as 3.
    if (!integral || !inRange) {
        fail(key, "is not an integer");
    }
    return static_cast<int>(number);
}

QJsonValue JsonObjectReader::required(QLatin1String key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        fail(key, "is missing");
    }
    return value;
}

std::optional<QJsonValue> JsonObjectReader::optional(QLatin1String key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return value;
}

// The three texts go into a single arg() call, so a percent sign inside the type name or key is
// not taken for a placeholder. A result looks like: Rule: "id" is missing.
void JsonObjectReader::fail(QLatin1String key, const char* problem) const {
    throw DecodingError(
        QStringLiteral("%1: \"%2\" %3").arg(typeName_, key, QString::fromLatin1(problem)));
}

} // namespace pemroy
