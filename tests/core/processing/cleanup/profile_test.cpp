/*
 * Checks how a profile is read from JSON, written back, and read as a list. The tests start from
 * one valid object and apply small changes to it, so a row shows just what differs. Decoding
 * either yields a complete profile or throws an error whose text names the key at fault. The
 * encoding tests feed the output back into the decoder to show that both directions agree.
 */
#include "core/coding/decoding_error.h"
#include "core/processing/cleanup/profile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The upper-case spelling matters: the fallback profile key and the encoded id are both compared
// with it, while QUuid::toString writes lower case.
const QString kIdText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

QJsonObject validProfileJson() {
    return QJsonObject{
        {"id", kIdText},
        {"profileKey", "mail"},
        {"name", "Mail"},
        {"bundleIdentifiers", QJsonArray{"org.gnome.Evolution", "thunderbird"}},
        {"prompt", "Write a polite email."},
        {"autoPaste", true},
        {"preserveLineBreaks", false},
        {"maxLength", 500},
    };
}

// A JSON value standing for "remove this key".
const QJsonValue kAbsent(QJsonValue::Undefined);

// Works on a copy, so the caller's object stays as it was. Changes apply in list order.
QJsonObject changed(QJsonObject object, const QList<std::pair<const char*, QJsonValue>>& changes) {
    for (const auto& [key, value] : changes) {
        object.insert(QLatin1String(key), value); // Undefined removes the key
    }
    return object;
}

TEST(ProfileTest, DecodesWithDefaultsAndIgnoresUnknownKeys) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QJsonValue>> changes;
        QString profileKey;
        std::optional<int> maxLength;
    };
    // Only a missing or null profileKey falls back to the id; an empty string is a value and
    // stays. The fallback does not copy the input text, since a lower-case id gives the upper-case
    // key. JSON has a single number type, so 12.0 is accepted as the integer 12.
    const std::vector<Case> cases = {
        {"all keys", {}, "mail", 500},
        {"missing profileKey takes the id text", {{"profileKey", kAbsent}}, kIdText, 500},
        {"null profileKey takes the id text", {{"profileKey", QJsonValue::Null}}, kIdText, 500},
        {"lower-case id still gives an upper-case key",
         {{"id", kIdText.toLower()}, {"profileKey", kAbsent}},
         kIdText,
         500},
        {"empty profileKey is kept", {{"profileKey", ""}}, "", 500},
        {"missing maxLength", {{"maxLength", kAbsent}}, "mail", std::nullopt},
        {"null maxLength", {{"maxLength", QJsonValue::Null}}, "mail", std::nullopt},
        {"integral number maxLength", {{"maxLength", 12.0}}, "mail", 12},
        {"unknown keys", {{"color", "blue"}, {"version", 3}}, "mail", 500},
    };
    for (const Case& c : cases) {
        const Profile profile = profileFromJson(changed(validProfileJson(), c.changes));
        EXPECT_EQ(profile.id, QUuid::fromString(kIdText)) << c.name;
        EXPECT_EQ(profile.profileKey, c.profileKey) << c.name;
        EXPECT_EQ(profile.maxLength, c.maxLength) << c.name;
        EXPECT_EQ(profile.name, "Mail") << c.name;
        EXPECT_EQ(profile.bundleIdentifiers, QStringList({"org.gnome.Evolution", "thunderbird"}))
            << c.name;
        EXPECT_EQ(profile.prompt, "Write a polite email.") << c.name;
        EXPECT_TRUE(profile.autoPaste) << c.name;
        EXPECT_FALSE(profile.preserveLineBreaks) << c.name;
    }
}

TEST(ProfileTest, RefusesMalformedInputNamingTheFirstProblem) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QJsonValue>> changes;
        // The quotes are part of the searched text, so a word such as "invalid" in the message
        // cannot pass for the key id.
        const char* reportedKey;
    };
    // QUuid would parse an id in braces, so the decoder has to be stricter than the class. There
    // is no conversion between types: 1 and "true" are no booleans, and "10" is no number. A value
    // of 1e12 is integral but exceeds a 32-bit int. The last two rows break two keys at once to
    // fix which one is reported.
    const std::vector<Case> cases = {
        {"missing id", {{"id", kAbsent}}, "\"id\""},
        {"id is a number", {{"id", 7}}, "\"id\""},
        {"id is no UUID", {{"id", "not-a-uuid"}}, "\"id\""},
        {"id in braces", {{"id", "{" + kIdText + "}"}}, "\"id\""},
        {"id without hyphens", {{"id", QString(kIdText).remove(u'-')}}, "\"id\""},
        {"missing name", {{"name", kAbsent}}, "\"name\""},
        {"null name", {{"name", QJsonValue::Null}}, "\"name\""},
        {"bundleIdentifiers is a string",
         {{"bundleIdentifiers", "thunderbird"}},
         "\"bundleIdentifiers\""},
        {"bundleIdentifiers holds a number",
         {{"bundleIdentifiers", QJsonArray{"a", 1}}},
         "\"bundleIdentifiers\""},
        {"missing prompt", {{"prompt", kAbsent}}, "\"prompt\""},
        {"autoPaste is a number", {{"autoPaste", 1}}, "\"autoPaste\""},
        {"autoPaste is a string", {{"autoPaste", "true"}}, "\"autoPaste\""},
        {"missing preserveLineBreaks", {{"preserveLineBreaks", kAbsent}}, "\"preserveLineBreaks\""},
        {"maxLength is a string", {{"maxLength", "10"}}, "\"maxLength\""},
        {"maxLength is fractional", {{"maxLength", 2.5}}, "\"maxLength\""},
        {"maxLength beyond int", {{"maxLength", 1e12}}, "\"maxLength\""},
        {"profileKey is a number", {{"profileKey", 3}}, "\"profileKey\""},
        {"id is checked before the rest", {{"prompt", kAbsent}, {"id", "x"}}, "\"id\""},
        {"prompt is checked before maxLength",
         {{"maxLength", "x"}, {"prompt", kAbsent}},
         "\"prompt\""},
    };
    for (const Case& c : cases) {
        try {
            profileFromJson(changed(validProfileJson(), c.changes));
            // Reached only when nothing was thrown; without it a row that decodes would pass
            // unnoticed.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reportedKey), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(profileFromJson(QJsonArray{validProfileJson()}), DecodingError);
    EXPECT_THROW(profileFromJson(QJsonValue("profile")), DecodingError);
}

TEST(ProfileTest, EncodesEveryKeyAndMaxLengthOnlyWhenPresent) {
    // Combines the lenient inputs: the lower-case id, the missing key and the null length have to
    // come out in their normal written form.
    const Profile withoutKey = profileFromJson(changed(
        validProfileJson(),
        {{"id", kIdText.toLower()}, {"profileKey", kAbsent}, {"maxLength", QJsonValue::Null}}));
    const QJsonObject encoded = toJson(withoutKey);

    EXPECT_EQ(encoded.value("id"), QJsonValue(kIdText));
    EXPECT_EQ(encoded.value("profileKey"), QJsonValue(kIdText));
    EXPECT_FALSE(encoded.contains("maxLength"));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(encoded.keys(), QStringList({"autoPaste", "bundleIdentifiers", "id", "name",
                                           "preserveLineBreaks", "profileKey", "prompt"}));
    EXPECT_EQ(toJson(profileFromJson(validProfileJson())), validProfileJson());
}

TEST(ProfileTest, RoundTripsThroughJsonText) {
    // Uses values that are easily confused with absent ones: an empty list, false, and a length of
    // 0, which must not come back as no length. The line feed and the Japanese text also pass
    // through JSON escaping and UTF-8.
    const Profile profile{
        .id = QUuid::createUuid(),
        .profileKey = "chat",
        .name = "チャット",
        .bundleIdentifiers = {},
        .prompt = "改行を保つ\n",
        .autoPaste = false,
        .preserveLineBreaks = true,
        .maxLength = 0,
    };
    const QByteArray text = QJsonDocument(toJson(profile)).toJson();
    EXPECT_EQ(profileFromJson(QJsonDocument::fromJson(text).object()), profile);
}

TEST(ProfileTest, ListFailsAsAWhole) {
    // The braces are left off because the decoder refuses an id that has them.
    const QJsonObject second =
        changed(validProfileJson(), {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    EXPECT_EQ(profilesFromJson(QJsonArray{validProfileJson(), second}).size(), 2);
    EXPECT_TRUE(profilesFromJson(QJsonArray{}).isEmpty());

    const QJsonObject broken = changed(validProfileJson(), {{"prompt", kAbsent}});
    // The valid first entry does not rescue the list: one bad entry throws, and no partial list is
    // returned.
    EXPECT_THROW(profilesFromJson(QJsonArray{validProfileJson(), broken}), DecodingError);
    EXPECT_THROW(profilesFromJson(validProfileJson()), DecodingError);
}

} // namespace
} // namespace pemroy
