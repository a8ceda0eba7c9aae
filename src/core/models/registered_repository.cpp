/*
 * Converts registered repositories to and from JSON, singly and as lists. The list functions hand
 * each element to the single-value ones, so both share one object form.
 */
#include "core/models/registered_repository.h"

#include "core/coding/json_array_coding.h"
#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"

namespace pemroy {
namespace {

constexpr const char* kRepositoryType = "RegisteredRepository";

} // namespace

QJsonObject toJson(const RegisteredRepository& value) {
    return QJsonObject{{QStringLiteral("id"), uuidText(value.id)},
                       {QStringLiteral("path"), value.path},
                       {QStringLiteral("name"), value.name}};
}

RegisteredRepository registeredRepositoryFromJson(const QJsonValue& value) {
    const JsonObjectReader object(value, QLatin1String(kRepositoryType));
    // The values fill the struct by position, so this order has to follow its fields. Swapping
    // path and name would still compile.
    return RegisteredRepository{
        object.requiredUuid(QLatin1String("id")),
        object.requiredString(QLatin1String("path")),
        object.requiredString(QLatin1String("name")),
    };
}

QJsonArray toJson(const QList<RegisteredRepository>& values) {
    // The lambda picks the single-value overload; the bare name toJson would be ambiguous as a
    // template argument.
    return json::arrayToJson(values, [](const RegisteredRepository& v) { return toJson(v); });
}

QList<RegisteredRepository> registeredRepositoriesFromJson(const QJsonValue& value) {
    return json::arrayFromJson(value, registeredRepositoryFromJson, kRepositoryType);
}

} // namespace pemroy
