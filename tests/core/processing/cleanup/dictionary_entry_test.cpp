/*
 * Checks how a dictionary entry is read from JSON and written back. Each case starts from one
 * complete object and applies a few changes to it, so a row shows only what differs. Decoding
 * accepts missing or null optional members and ignores unknown keys, but throws DecodingError for
 * a bad or missing required member or a wrong type. Encoding leaves unset members out, and
 * decoding the result must give an equal entry.
 */
#include "core/coding/decoding_error.h"
#include "core/processing/cleanup/dictionary_entry.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Upper case and without braces, the form the encoder is expected to write.
const QString kIdText = QStringLiteral("0E0B6D5C-1F7A-4C3B-9A2E-7D6F5E4C3B2A");

// Returns the complete object with the given keys replaced, added or removed, in list order.
QJsonObject entryJson(const QList<std::pair<const char*, QJsonValue>>& changes = {}) {
    QJsonObject object{
        {"id", kIdText},
        {"phrase", "くろーど"},
        {"replacement", "Claude"},
        {"pronunciationHint", "kuroudo"},
        {"category", "approved-correction"},
    };
    for (const auto& [key, value] : changes) {
        object.insert(QLatin1String(key), value); // Undefined removes the key
    }
    return object;
}

// Stands for a key that is not there at all, as opposed to QJsonValue::Null, which keeps the key
// with a null value.
const QJsonValue kAbsent(QJsonValue::Undefined);

TEST(DictionaryEntryTest, DecodesOptionalMembersAsNone) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QJsonValue>> changes;
        std::optional<QString> pronunciationHint;
        std::optional<QString> category;
    };
    // Missing and null both decode to no value, but an empty string is a value and must survive as
    // one.
    const std::vector<Case> cases = {
        {"all keys", {}, "kuroudo", "approved-correction"},
        {"optional keys missing",
         {{"pronunciationHint", kAbsent}, {"category", kAbsent}},
         std::nullopt,
         std::nullopt},
        {"optional keys null",
         {{"pronunciationHint", QJsonValue::Null}, {"category", QJsonValue::Null}},
         std::nullopt,
         std::nullopt},
        {"empty strings are kept", {{"category", ""}}, "kuroudo", ""},
        {"unknown keys", {{"weight", 2}}, "kuroudo", "approved-correction"},
    };
    for (const Case& c : cases) {
        const DictionaryEntry entry = dictionaryEntryFromJson(entryJson(c.changes));
        EXPECT_EQ(entry.id, QUuid::fromString(kIdText)) << c.name;
        EXPECT_EQ(entry.phrase, "くろーど") << c.name;
        EXPECT_EQ(entry.replacement, "Claude") << c.name;
        EXPECT_EQ(entry.pronunciationHint, c.pronunciationHint) << c.name;
        EXPECT_EQ(entry.category, c.category) << c.name;
    }
}

TEST(DictionaryEntryTest, RefusesMalformedInput) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QJsonValue>> changes;
    };
    // The short id matters because QUuid::fromString does not throw on bad text but returns a null
    // id, so the decoder has to check for that. An optional member may be absent or null, yet a
    // number or boolean in its place is still an error.
    const std::vector<Case> cases = {
        {"missing id", {{"id", kAbsent}}},
        {"bad id", {{"id", "0E0B6D5C"}}},
        {"missing phrase", {{"phrase", kAbsent}}},
        {"null replacement", {{"replacement", QJsonValue::Null}}},
        {"replacement is a list", {{"replacement", QJsonArray{"Claude"}}}},
        {"pronunciationHint is a number", {{"pronunciationHint", 1}}},
        {"category is a boolean", {{"category", false}}},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(dictionaryEntryFromJson(entryJson(c.changes)), DecodingError) << c.name;
    }
}

TEST(DictionaryEntryTest, EncodesOptionalMembersOnlyWhenPresent) {
    EXPECT_EQ(toJson(dictionaryEntryFromJson(entryJson())), entryJson());

    // Starts from a lower-case id to show that the input's letter case is not carried through.
    const DictionaryEntry bare = dictionaryEntryFromJson(entryJson(
        {{"id", kIdText.toLower()}, {"pronunciationHint", kAbsent}, {"category", kAbsent}}));
    const QJsonObject encoded = toJson(bare);
    // QJsonObject returns its keys sorted, so this list must be in alphabetical order. Null
    // members would appear here, so unset ones have to be left out entirely.
    EXPECT_EQ(encoded.keys(), QStringList({"id", "phrase", "replacement"}));
    // QUuid::toString() gives lower case with braces by default, so the encoder has to convert the
    // id to this form.
    EXPECT_EQ(encoded.value("id"), QJsonValue(kIdText));
    EXPECT_EQ(dictionaryEntryFromJson(encoded), bare);
}

} // namespace
} // namespace pemroy
