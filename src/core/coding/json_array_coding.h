/*
 * Converts between JSON arrays and lists in element order, leaving each element to a function the
 * caller supplies.
 */
#pragma once

#include "core/coding/decoding_error.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

#include <type_traits>

namespace pemroy::json {

// An array whose every element decodes; one element that does not fails the whole array.
template <typename ElementFromJson>
auto arrayFromJson(const QJsonValue& value, ElementFromJson&& elementFromJson, const char* type)
    -> QList<std::invoke_result_t<ElementFromJson, const QJsonValue&>> {
    // Tested before converting, because toArray() answers an empty array for any other kind of
    // value and a mistyped member would pass as an empty list.
    if (!value.isArray()) {
        throw DecodingError(QStringLiteral("%1: expected an array").arg(QLatin1String(type)));
    }
    QList<std::invoke_result_t<ElementFromJson, const QJsonValue&>> result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        result.append(elementFromJson(element));
    }
    return result;
}

// An empty list gives an empty array, not null, so arrayFromJson reads it back.
template <typename T, typename ElementToJson>
QJsonArray arrayToJson(const QList<T>& values, ElementToJson&& elementToJson) {
    QJsonArray array;
    for (const T& value : values) {
        array.append(elementToJson(value));
    }
    return array;
}

} // namespace pemroy::json
