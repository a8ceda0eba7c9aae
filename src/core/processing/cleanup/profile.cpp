/*
 * Compares profiles and converts them to and from JSON. Both directions use one set of key
 * constants, and both write or derive UUID text through uuidText, so a default key has the same
 * form as the coded id. Decoding goes through JsonObjectReader, and a list is decoded by applying
 * profileFromJson to its elements.
 */
#include "core/processing/cleanup/profile.h"

#include "core/coding/json_array_coding.h"

#include "core/coding/decoding_error.h"
#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_text.h"

#include <QJsonArray>

namespace pemroy {

namespace {
// These names are the stored format: renaming a required one makes objects written under the old
// name fail to decode.
const QLatin1String kId("id");
const QLatin1String kProfileKey("profileKey");
const QLatin1String kName("name");
const QLatin1String kBundleIdentifiers("bundleIdentifiers");
const QLatin1String kPrompt("prompt");
const QLatin1String kAutoPaste("autoPaste");
const QLatin1String kPreserveLineBreaks("preserveLineBreaks");
const QLatin1String kMaxLength("maxLength");
} // namespace

bool Profile::operator==(const Profile& other) const {
    return id == other.id && canonicallyEqualTexts(profileKey, other.profileKey) &&
           canonicallyEqualTexts(name, other.name) &&
           canonicallyEqualTexts(bundleIdentifiers, other.bundleIdentifiers) &&
           canonicallyEqualTexts(prompt, other.prompt) && autoPaste == other.autoPaste &&
           preserveLineBreaks == other.preserveLineBreaks && maxLength == other.maxLength;
}

QString Profile::defaultProfileKey(const QUuid& id) {
    return uuidText(id);
}

QJsonObject toJson(const Profile& profile) {
    QJsonObject object{
        {kId, uuidText(profile.id)},
        {kProfileKey, profile.profileKey},
        {kName, profile.name},
        {kBundleIdentifiers, QJsonArray::fromStringList(profile.bundleIdentifiers)},
        {kPrompt, profile.prompt},
        {kAutoPaste, profile.autoPaste},
        {kPreserveLineBreaks, profile.preserveLineBreaks},
    };
    // Without a limit the key is left out instead of being written as null; decoding accepts both.
    if (profile.maxLength) {
        object.insert(kMaxLength, *profile.maxLength);
    }
    return object;
}

Profile profileFromJson(const QJsonValue& json) {
    // Members are read in a fixed order, so the error names the first problem found.
    const JsonObjectReader reader(json, QStringLiteral("Profile"));
    Profile profile;
    profile.id = reader.requiredUuid(kId);
    profile.name = reader.requiredString(kName);
    profile.bundleIdentifiers = reader.requiredStringList(kBundleIdentifiers);
    profile.prompt = reader.requiredString(kPrompt);
    profile.autoPaste = reader.requiredBool(kAutoPaste);
    profile.preserveLineBreaks = reader.requiredBool(kPreserveLineBreaks);
    profile.maxLength = reader.optionalInt(kMaxLength);
    // Comes after the id because the fallback is derived from it. value_or evaluates its argument
    // even when a key is present, so reading this before the id would derive the fallback from a
    // null UUID.
    profile.profileKey =
        reader.optionalString(kProfileKey).value_or(Profile::defaultProfileKey(profile.id));
    return profile;
}

QList<Profile> profilesFromJson(const QJsonValue& json) {
    return json::arrayFromJson(json, profileFromJson, "Profile list");
}

} // namespace pemroy
