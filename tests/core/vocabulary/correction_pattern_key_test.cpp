/*
 * Checks the key that identifies a correction pattern: its stable hash, its equality, its place in
 * a QSet and its JSON form. The tests vary one example key, and a candidate with an occurrence
 * count shows that its key leaves the count out. Equality and the stable identifier treat the
 * application differently: a missing and an empty one are unequal keys with the same identifier.
 */
#include "core/coding/decoding_error.h"
#include "core/vocabulary/correction_pattern_candidate.h"
#include "core/vocabulary/correction_pattern_key.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

CorrectionPatternKey exampleKey() {
    return CorrectionPatternKey{QStringLiteral("ぎっと"), QStringLiteral("git"),
                                QStringLiteral("p"), std::nullopt, QStringLiteral("ja-JP")};
}

// The hashed text joins phrase, replacement, profile key, application and locale with a bar, each
// preceded by its length in UTF-8 bytes. Three kana of three bytes each give the 9 in front of the
// phrase. Any change to order, separator or length unit changes every identifier.
TEST(CorrectionPatternKeyTest, StableIdentifierHashesLengthPrefixedFields) {
    struct Case {
        const char* name;
        CorrectionPatternKey key;
        const char* expected;
    };
    CorrectionPatternKey withApp = exampleKey();
    withApp.targetAppBundleId = QStringLiteral("x");
    CorrectionPatternKey withEmptyApp = exampleKey();
    // The optional holds a value of length 0, which is written as "0:" just like a missing
    // application.
    withEmptyApp.targetAppBundleId = QString();
    const std::vector<Case> cases = {
        // SHA-256 of the UTF-8 text "9:ぎっと|3:git|1:p|0:|5:ja-JP".
        {"no application", exampleKey(),
         "9c7a30c992aefa40b315559681e5563255b4ebcfa646777d022a60c772e455c6"},
        {"empty application hashes like none", withEmptyApp,
         "9c7a30c992aefa40b315559681e5563255b4ebcfa646777d022a60c772e455c6"},
        // SHA-256 of "9:ぎっと|3:git|1:p|1:x|5:ja-JP".
        {"with application", withApp,
         "518ebeff53a5b9f6398498e1a4d3bdbf9d24cc2228bfca35ae1d40cc80defa32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.stableIdentifier(), QLatin1String(c.expected)) << c.name;
    }

    // Separators inside fields cannot make two keys collide.
    const CorrectionPatternKey a{"a|b", "c", "", std::nullopt, ""};
    // Joined without lengths, both keys would read "a|b|c" at the start. With them, one begins
    // "3:a|b|1:c" and the other "1:a|3:b|c".
    const CorrectionPatternKey b{"a", "b|c", "", std::nullopt, ""};
    EXPECT_NE(a.stableIdentifier(), b.stableIdentifier());
}

TEST(CorrectionPatternKeyTest, EqualityHashingAndCandidateKey) {
    CorrectionPatternKey emptyApp = exampleKey();
    emptyApp.targetAppBundleId = QString();
    EXPECT_NE(exampleKey(), emptyApp);

    CorrectionPatternKey decomposed = exampleKey();
    decomposed.phrase = QStringLiteral("き\u3099っと");
    EXPECT_EQ(exampleKey(), decomposed);
    // Three keys go in and two stay, because the composed and decomposed phrases are equal. qHash
    // must therefore give canonically equal phrases the same value, or the set would keep both.
    EXPECT_EQ(QSet<CorrectionPatternKey>({exampleKey(), decomposed, emptyApp}).size(), 2);

    const CorrectionPatternCandidate candidate{
        QStringLiteral("ぎっと"), QStringLiteral("git"), 4,
        QStringLiteral("p"),      std::nullopt,          QStringLiteral("ja-JP")};
    EXPECT_EQ(candidate.key(), exampleKey());
    CorrectionPatternCandidate counted = candidate;
    counted.occurrenceCount = 5;
    EXPECT_NE(candidate, counted);
    // Candidates that differ only in how often they were seen share one key.
    EXPECT_EQ(candidate.key(), counted.key());
}

TEST(CorrectionPatternKeyTest, JsonCoding) {
    CorrectionPatternKey withApp = exampleKey();
    withApp.targetAppBundleId = QStringLiteral("com.example.editor");
    for (const CorrectionPatternKey& key : {exampleKey(), withApp}) {
        const QJsonObject json = toJson(key);
        // The member is present exactly when the optional holds a value; null is accepted when
        // reading but not written.
        EXPECT_EQ(json.contains(QStringLiteral("targetAppBundleId")),
                  key.targetAppBundleId.has_value());
        EXPECT_EQ(correctionPatternKeyFromJson(json), key);
    }

    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"null application",
         R"({"phrase":"a","replacement":"b","profileKey":"","sttLocale":"","targetAppBundleId":null})",
         true},
        {"missing locale", R"({"phrase":"a","replacement":"b","profileKey":""})", false},
        {"numeric phrase", R"({"phrase":1,"replacement":"b","profileKey":"","sttLocale":""})",
         false},
        {"not an object", R"(["a"])", false},
    };
    for (const Case& c : cases) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(c.json));
        // The reader takes any QJsonValue, so the array has to be wrapped as one to reach its
        // check for an object.
        const QJsonValue value =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        if (c.decodes) {
            EXPECT_NO_THROW(correctionPatternKeyFromJson(value)) << c.name;
        } else {
            EXPECT_THROW(correctionPatternKeyFromJson(value), DecodingError) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
