#include "core/models/registered_repository.h"

#include "core/models/json_members.h"
#include "core/models/uuid_text.h"

namespace pemroy {
namespace {

constexpr const char* kType = "RegisteredRepository";

} // namespace

QJsonObject toJson(const RegisteredRepository& value) {
    return QJsonObject{{QStringLiteral("id"), uuidText(value.id)},
                       {QStringLiteral("path"), value.path},
                       {QStringLiteral("name"), value.name}};
}

RegisteredRepository registeredRepositoryFromJson(const QJsonValue& value) {
    const QJsonObject object = json::requireObject(value, kType);
    const QString idText = json::requireStringMember(object, "id", kType);
    const std::optional<QUuid> id = uuidFromText(idText);
    if (!id) {
        throw DecodingError(
            QStringLiteral("RegisteredRepository: malformed id \"%1\"").arg(idText));
    }
    return RegisteredRepository{
        *id,
        json::requireStringMember(object, "path", kType),
        json::requireStringMember(object, "name", kType),
    };
}

QJsonArray toJson(const QList<RegisteredRepository>& values) {
    return json::arrayToJson(values, [](const RegisteredRepository& v) { return toJson(v); });
}

QList<RegisteredRepository> registeredRepositoriesFromJson(const QJsonValue& value) {
    return json::arrayFromJson(value, registeredRepositoryFromJson, kType);
}

} // namespace pemroy
