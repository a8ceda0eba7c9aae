/*
 * Tests the text form of ids and the JSON form of registered repositories that contains them. Ids
 * are written in upper case but read in either case, and repositories must survive a round trip.
 * Decoding is all or nothing: bad input throws a DecodingError.
 */
#include "core/coding/uuid_text.h"
#include "core/models/registered_repository.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Given in lower case, so the upper-case output below has to come from uuidText.
const QUuid kId = QUuid::fromString(u"6f1c2a4e-9b3d-4e7a-8c21-0d5f6e7a8b9c");

// Text that is not valid JSON would yield an empty object here, not a failure, so the literals
// must be well formed.
QJsonValue parse(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

TEST(UuidTextTest, WritesUpperCaseAndParsesOnlyTheHyphenatedForm) {
    EXPECT_EQ(uuidText(kId), QStringLiteral("6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C"));
    struct Case {
        const char* name;
        const char* text;
        bool parses;
    };
    // The misplaced hyphen and the non-hex digit keep the usual 36 characters, so a length check
    // alone would not reject them.
    const std::vector<Case> cases = {
        {"upper case", "6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C", true},
        {"lower case", "6f1c2a4e-9b3d-4e7a-8c21-0d5f6e7a8b9c", true},
        {"braces", "{6f1c2a4e-9b3d-4e7a-8c21-0d5f6e7a8b9c}", false},
        {"no hyphens", "6f1c2a4e9b3d4e7a8c210d5f6e7a8b9c", false},
        {"surrounding space", " 6f1c2a4e-9b3d-4e7a-8c21-0d5f6e7a8b9c", false},
        {"non-hex digit", "6f1c2a4e-9b3d-4e7a-8c21-0d5f6e7a8b9g", false},
        {"hyphen misplaced", "6f1c2a4e9-b3d-4e7a-8c21-0d5f6e7a8b9c", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::optional<QUuid> parsed = uuidFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
        // EXPECT_EQ does not stop the test, so parsed is checked again before it is dereferenced.
        if (c.parses && parsed) {
            EXPECT_EQ(*parsed, kId) << c.name;
        }
    }
}

TEST(RegisteredRepositoryTest, EncodesTheThreeMembersAndRoundTrips) {
    // The second entry covers an empty name and a path with a space and non-ASCII characters.
    const QList<RegisteredRepository> repositories = {
        {kId, QStringLiteral("/home/me/src/app"), QStringLiteral("app")},
        {QUuid::createUuid(), QStringLiteral("/srv/日本語 repo"), QString()},
    };
    // Compared as JSON objects, so the order of members does not matter but an extra member would
    // fail.
    EXPECT_EQ(toJson(repositories.first()),
              parse(R"({"id":"6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C","path":"/home/me/src/app",)"
                    R"("name":"app"})")
                  .toObject());
    EXPECT_EQ(registeredRepositoriesFromJson(toJson(repositories)), repositories);
    // An empty array is valid and gives an empty list.
    EXPECT_TRUE(registeredRepositoriesFromJson(QJsonArray()).isEmpty());
}

TEST(RegisteredRepositoryTest, DecodingErrors) {
    struct Case {
        const char* name;
        const char* json;
    };
    // In the two-element case the first entry is valid, yet no partial list is returned.
    const std::vector<Case> cases = {
        {"missing id", R"([{"path":"/a","name":"a"}])"},
        {"malformed id", R"([{"id":"not-a-uuid","path":"/a","name":"a"}])"},
        {"missing name", R"([{"id":"6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C","path":"/a"}])"},
        {"path not a string",
         R"([{"id":"6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C","path":1,"name":"a"}])"},
        {"one bad element fails all",
         R"([{"id":"6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C","path":"/a","name":"a"},{"path":"/b"}])"},
        {"object instead of array",
         R"({"id":"6F1C2A4E-9B3D-4E7A-8C21-0D5F6E7A8B9C","path":"/a","name":"a"})"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(registeredRepositoriesFromJson(parse(c.json)), DecodingError) << c.name;
    }
}

} // namespace
} // namespace pemroy
