/*
 * Checks the shape of JSON values and converts them, with errors that name the type being decoded.
 * An object is opened with requireObject, its members are fetched with requireMember and narrowed
 * with requireString, and lists pass through the two array templates, which leave the coding of a
 * single element to the callable they are given.
 */
#pragma once

#include "core/models/decoding_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <type_traits>

namespace pemroy::json {

// Reading helpers for the fromJson functions: each throws DecodingError naming the type and
// member when the JSON does not have the expected shape.

inline QJsonObject requireObject(const QJsonValue& value, const char* type) {
    if (!value.isObject()) {
        throw DecodingError(QStringLiteral("%1: expected an object").arg(QLatin1String(type)));
    }
    return value.toObject();
}

inline QJsonValue requireMember(const QJsonObject& object, const char* member, const char* type) {
    const QJsonValue value = object.value(QLatin1String(member));
    // Undefined is what QJsonObject::value answers for an absent key; a member holding null is
    // returned and fails later if a string is asked for.
    if (value.isUndefined()) {
        throw DecodingError(QStringLiteral("%1: missing member \"%2\"")
                                .arg(QLatin1String(type), QLatin1String(member)));
    }
    return value;
}

// Works on a value already fetched; member serves the error message alone.
inline QString requireString(const QJsonValue& value, const char* member, const char* type) {
    if (!value.isString()) {
        throw DecodingError(QStringLiteral("%1: member \"%2\" is not a string")
                                .arg(QLatin1String(type), QLatin1String(member)));
    }
    return value.toString();
}

inline QString requireStringMember(const QJsonObject& object, const char* member,
                                   const char* type) {
    return requireString(requireMember(object, member, type), member, type);
}

// An array whose every element decodes; one element that does not fails the whole array.
template <typename ElementFromJson>
auto arrayFromJson(const QJsonValue& value, ElementFromJson&& elementFromJson, const char* type)
    -> QList<std::invoke_result_t<ElementFromJson, const QJsonValue&>> {
    if (!value.isArray()) {
        throw DecodingError(QStringLiteral("%1: expected an array").arg(QLatin1String(type)));
    }
    QList<std::invoke_result_t<ElementFromJson, const QJsonValue&>> result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        // An exception from elementFromJson leaves the function here, so a partly filled list is
        // never returned.
        result.append(elementFromJson(element));
    }
    return result;
}

// Keeps the order of the list; an empty list gives an empty array.
template <typename T, typename ElementToJson>
QJsonArray arrayToJson(const QList<T>& values, ElementToJson&& elementToJson) {
    QJsonArray array;
    for (const T& value : values) {
        array.append(elementToJson(value));
    }
    return array;
}

} // namespace pemroy::json
