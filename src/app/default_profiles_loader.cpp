/*
 * Reads a JSON list of profiles for each speech language and picks the general one among them. A
 * load goes from the locale to a resource name, to a path in the bundle, to the parsed list.
 * Problems in reading are raised as DecodingError and end in load, so its callers get an empty
 * list. generalProfile accepts such a list, which lets dictation go on without the file.
 */
#include "app/default_profiles_loader.h"

#include "core/coding/decoding_error.h"
#include "core/coding/uuid_text.h"
#include "platform/support/logger.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace pemroy {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("DefaultProfilesLoader"));
    return logger;
}

// Fixed namespace of the identifiers of built general profiles.
const QUuid kBuiltProfileNamespace(QStringLiteral("6f0c1a52-31a4-4c5e-9d0b-6a3c2f7e8b41"));

QList<Profile> readProfiles(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DecodingError(file.errorString());
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DecodingError(parseError.errorString());
    }
    // Anything but a top-level array is passed on as a null value, so profilesFromJson alone
    // decides how a wrong shape is treated.
    return profilesFromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue());
}

} // namespace

QString DefaultProfilesLoader::resourceName(SpeechRecognitionLocale locale) {
    // Each case returns and there is no default, so a compiler that checks switches can point out
    // a locale added later. A value outside the enumeration gives an empty name.
    switch (locale) {
    case SpeechRecognitionLocale::automatic:
    case SpeechRecognitionLocale::english:
        return QStringLiteral("DefaultProfiles_en");
    case SpeechRecognitionLocale::japanese:
        return QStringLiteral("DefaultProfiles_ja");
    case SpeechRecognitionLocale::simplifiedChinese:
        return QStringLiteral("DefaultProfiles_zh-Hans");
    case SpeechRecognitionLocale::traditionalChinese:
        return QStringLiteral("DefaultProfiles_zh-Hant");
    case SpeechRecognitionLocale::korean:
        return QStringLiteral("DefaultProfiles_ko");
    case SpeechRecognitionLocale::spanish:
        return QStringLiteral("DefaultProfiles_es");
    }
    return QString();
}

DefaultProfilesLoader::ProfilesByLocale
DefaultProfilesLoader::loadAll(const ResourceBundle& bundle) {
    ProfilesByLocale result;
    for (const SpeechRecognitionLocale locale : allSpeechRecognitionLocales()) {
        result.insert(locale, load(locale, bundle));
    }
    return result;
}

QList<Profile> DefaultProfilesLoader::load(SpeechRecognitionLocale locale,
                                           const ResourceBundle& bundle) {
    const QString name = resourceName(locale);
    const std::optional<QString> path = bundle.pathForResource(name, QStringLiteral("json"));
    if (!path) {
        log().error(
            QStringLiteral("%{public}s.json is missing; running without per-application profiles"),
            name);
        return {};
    }
    try {
        return readProfiles(*path);
    } catch (const DecodingError& error) {
        log().error(QStringLiteral("%{public}s.json could not be read: %{public}s"), name,
                    QString::fromUtf8(error.what()));
        return {};
    }
}

Profile DefaultProfilesLoader::generalProfile(const QList<Profile>& profiles,
                                              SpeechRecognitionLocale locale) {
    for (const Profile& profile : profiles) {
        if (profile.bundleIdentifiers.isEmpty()) {
            return profile;
        }
    }
    const QString localeRaw = toRaw(locale);
    Profile built;
    // A version 5 UUID is computed from the namespace and the name, so a locale gets the same id
    // and key in every run. The prefixes keep the two apart. Changing them, the namespace or the
    // raw locale text gives new keys, and what is scoped by the old ones no longer matches.
    built.id = QUuid::createUuidV5(kBuiltProfileNamespace, QStringLiteral("id:") + localeRaw);
    built.profileKey =
        uuidText(QUuid::createUuidV5(kBuiltProfileNamespace, QStringLiteral("key:") + localeRaw));
    built.name = QStringLiteral("Default");
    built.prompt = QString();
    built.autoPaste = true;
    built.preserveLineBreaks = false;
    built.maxLength = std::nullopt;
    return built;
}

} // namespace pemroy
