/*
 * Checks the vocabulary document and the types around it: the choice of correction rules for a
 * dictation, the stored JSON form, and the equality of documents, scopes and errors. Rule
 * selection filters by profile, locale and application, sorts what remains and keeps one rule per
 * phrase. The stored form is tested as a round trip from one richly filled document, then with
 * damaged copies of its JSON. Decoding reports unreadable data as DecodingError, whereas
 * VocabularySyncError carries the messages for documents that cannot be accepted.
 */
#include "core/coding/decoding_error.h"
#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_scope.h"
#include "core/vocabulary/vocabulary_stored_form.h"
#include "core/vocabulary/vocabulary_sync_error.h"
#include "core/vocabulary/vocabulary_test_support.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

TEST(VocabularyDocumentTest, SelectsTheRulesOfOneDictation) {
    // Stands for a rule for every application when passed to makeRule, and for a dictation without
    // a target application when used as the target.
    const std::optional<QString> noApp;
    const QString p1 = QStringLiteral("p1");
    const QString ja = QStringLiteral("ja-JP");
    struct Case {
        const char* name;
        QList<ApprovedCorrectionRule> rules;
        std::optional<QString> target;
        // The order counts: {1, 0} means that the second rule must come first in the result.
        QList<int> expected; // indexes into rules
    };
    // Rules are sorted by phrase length, longest first, then by whether they name the target
    // application, then by approval time, and finally by document order. Only the first rule of a
    // phrase survives, so the same ranking settles duplicates: a rule for x.y approved at 9 beats
    // a general one approved at 0. Length means user-perceived characters: the two decomposed kana
    // are four code units but count as two, which puts them behind "abc".
    const std::vector<Case> cases = {
        {"other profile, locale and application left out",
         {makeRule("a1", "x", noApp, 0, "p2", ja), makeRule("a2", "x", noApp, 0, p1, "en-US"),
          makeRule("a3", "x", "x.z", 0, p1, ja), makeRule("a4", "x", noApp, 0, p1, ja),
          makeRule("a5", "x", "x.y", 0, p1, ja)},
         QStringLiteral("x.y"),
         {4, 3}},
        {"empty profile key and locale apply everywhere",
         {makeRule("a1", "x", noApp, 0, "", ""), makeRule("a2", "x", noApp, 0, p1, "")},
         noApp,
         {0, 1}},
        {"without a target only rules without an application",
         {makeRule("a1", "x", "x.y"), makeRule("a2", "x", QString())},
         noApp,
         {}},
        {"longer phrase first whatever the approval time",
         {makeRule("ab", "x", noApp, 1), makeRule("abc", "x", noApp, 9)},
         noApp,
         {1, 0}},
        {"phrase length in user-perceived characters",
         {makeRule("abc", "x", noApp, 1),
          makeRule(QStringLiteral("か\u3099き\u3099"), "x", noApp, 0)},
         noApp,
         {0, 1}},
        {"equal length: target application first",
         {makeRule("ab", "x", noApp, 0), makeRule("cd", "x", "x.y", 9)},
         QStringLiteral("x.y"),
         {1, 0}},
        {"equal length, both general: earlier approved first",
         {makeRule("ab", "x", noApp, 9), makeRule("cd", "x", noApp, 1)},
         noApp,
         {1, 0}},
        {"same phrase: the target's rule wins",
         {makeRule("ab", "x", noApp, 0), makeRule("ab", "y", "x.y", 9)},
         QStringLiteral("x.y"),
         {1}},
        {"same phrase: the earlier approved wins",
         {makeRule("ab", "x", noApp, 9), makeRule("ab", "y", noApp, 1)},
         noApp,
         {1}},
        {"same phrase canonically",
         {makeRule(QStringLiteral("caf\u00E9"), "x", noApp, 1),
          makeRule(QStringLiteral("cafe\u0301"), "y", noApp, 2)},
         noApp,
         {0}},
        {"all keys equal: document order",
         {makeRule("ab", "x", noApp, 5), makeRule("cd", "x", noApp, 5),
          makeRule("ef", "x", noApp, 5)},
         noApp,
         {0, 1, 2}},
        {"no rules", {}, QStringLiteral("x.y"), {}},
    };
    for (const Case& c : cases) {
        VocabularyDocument document = makeDocument();
        document.approvedCorrectionRules = c.rules;
        QList<ApprovedCorrectionRule> expected;
        for (const int index : c.expected) {
            // Building the expected list from the inputs compares whole rules, so a changed id or
            // date would fail as well as a wrong order.
            expected.append(c.rules[index]);
        }
        EXPECT_EQ(approvedCorrectionRules(document, p1, c.target, ja), expected) << c.name;
    }
}

VocabularyDocument fullDocument() {
    VocabularyDocument document = makeDocument();
    // The largest qint64 cannot be held exactly in a double, so the round trip fails if the
    // revision passes through floating point.
    document.revision = std::numeric_limits<qint64>::max();
    document.globalVocabulary = {QStringLiteral("東京"), "GitHub"};
    // The second list has neither name nor terms, to show that empty values survive storage.
    document.appVocabularies = {{"com.example.editor", "Editor", {"Kotlin", "Swift"}},
                                {"com.example.empty", "", {}}};
    // One rule fills every member and the other has no application, so both shapes of the optional
    // are stored.
    document.approvedCorrectionRules = {makeRule(QStringLiteral("ぎっと"), "git",
                                                 QStringLiteral("com.example.editor"),
                                                 1'700'000'000'123, "p", "ja-JP"),
                                        makeRule("teh", "the", std::nullopt, 978'307'200'001)};
    // The 999 ms show whether the fraction of a second is kept when dates are stored as seconds.
    document.updatedAt = test::utcMilliseconds(1'733'011'199'999);
    return document;
}

TEST(VocabularyDocumentTest, StoredFormKeepsEveryField) {
    const VocabularyDocument document = fullDocument();
    const QByteArray data = VocabularyStoredForm::encodeDocument(document);
    // The document is written in compact form on a single line.
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_EQ(VocabularyStoredForm::decodeDocument(data), document);

    const QJsonObject json = QJsonDocument::fromJson(data).object();
    // QUuid prints lower-case digits, so the expected text has to be raised to match the stored
    // upper-case form.
    EXPECT_EQ(json.value("documentID").toString(),
              document.documentId.toString(QUuid::WithoutBraces).toUpper());
    // Stored dates count from the start of 2001: 1,733,011,199.999 - 978,307,200 =
    // 754,703,999.999.
    EXPECT_DOUBLE_EQ(json.value("updatedAt").toDouble(), 754'703'999.999);
    EXPECT_EQ(json.value("revision").toInteger(), std::numeric_limits<qint64>::max());
    const QJsonArray rules = json.value("approvedCorrectionRules").toArray();
    // A missing application is left out of the object, not stored as null.
    EXPECT_FALSE(rules[1].toObject().contains("targetAppBundleId"));
    // The rule was approved 1 ms after the start of 2001, hence 0.001.
    EXPECT_DOUBLE_EQ(rules[1].toObject().value("approvedAt").toDouble(), 0.001);

    EXPECT_EQ(VocabularyStoredForm::decodeAppVocabularies(
                  VocabularyStoredForm::encodeAppVocabularies(document.appVocabularies)),
              document.appVocabularies);
    const QByteArray storedRules =
        VocabularyStoredForm::encodeApprovedCorrectionRules(document.approvedCorrectionRules);
    EXPECT_EQ(VocabularyStoredForm::decodeApprovedCorrectionRules(storedRules),
              document.approvedCorrectionRules);
    // Looks at the raw text, since parsing would hide a space after the colon or another spelling
    // of the number.
    EXPECT_TRUE(storedRules.contains("\"approvedAt\":0.001"));
}

TEST(VocabularyDocumentTest, StoredFormRejectsWhatItCannotRead) {
    const QByteArray valid = VocabularyStoredForm::encodeDocument(fullDocument());
    // Each damaged document starts from a valid one and differs in one member, so the result can
    // be put down to that member.
    QJsonObject withoutMember = QJsonDocument::fromJson(valid).object();
    withoutMember.remove("updatedAt");
    QJsonObject fractionalRevision = QJsonDocument::fromJson(valid).object();
    // A revision has to be a whole number, and 1.5 is refused instead of being rounded.
    fractionalRevision.insert("revision", 1.5);
    QJsonObject extraMembers = QJsonDocument::fromJson(valid).object();
    extraMembers.insert("comment", "ignored");
    struct Case {
        const char* name;
        QByteArray data;
        bool decodes;
    };
    // Only unknown members are tolerated. The garbage case gives its length of 9 explicitly,
    // because its first byte is zero and would otherwise end the string.
    const std::vector<Case> cases = {
        {"garbage", QByteArray("\x00\x01garbage", 9), false},
        {"an array", "[]", false},
        {"missing member", QJsonDocument(withoutMember).toJson(), false},
        {"fractional revision", QJsonDocument(fractionalRevision).toJson(), false},
        {"extra members", QJsonDocument(extraMembers).toJson(), true},
    };
    for (const Case& c : cases) {
        if (c.decodes) {
            EXPECT_NO_THROW(VocabularyStoredForm::decodeDocument(c.data)) << c.name;
        } else {
            EXPECT_THROW(VocabularyStoredForm::decodeDocument(c.data), DecodingError) << c.name;
        }
    }
    // Lists and rules are stored as arrays, so an object at the top is refused.
    EXPECT_THROW(VocabularyStoredForm::decodeAppVocabularies("{}"), DecodingError);
    // The array itself is fine here, but its element is a number and not a rule object. An empty
    // array, in contrast, is a valid list without rules.
    EXPECT_THROW(VocabularyStoredForm::decodeApprovedCorrectionRules("[1]"), DecodingError);
    EXPECT_TRUE(VocabularyStoredForm::decodeApprovedCorrectionRules("[]").isEmpty());
}

TEST(VocabularyDocumentTest, EqualityIsCanonical) {
    VocabularyDocument a = fullDocument();
    VocabularyDocument b = a;
    b.globalVocabulary[0] = QStringLiteral("東京").normalized(QString::NormalizationForm_D);
    b.appVocabularies[0].appName = QStringLiteral("Editor");
    EXPECT_EQ(a, b);
    // The same terms in another order make another document, because lists are compared by
    // position.
    b.appVocabularies[0].terms = {"Swift", "Kotlin"};
    EXPECT_NE(a, b);
    VocabularyDocument c = a;
    // Equality includes the update time down to the millisecond.
    c.updatedAt = c.updatedAt.addMSecs(1);
    EXPECT_NE(a, c);
}

TEST(VocabularyScopeTest, IdentityAndEquality) {
    EXPECT_EQ(VocabularyScope::global().id(), QString());
    EXPECT_TRUE(VocabularyScope::global().isGlobal());
    EXPECT_EQ(VocabularyScope::app("com.a").id(), QStringLiteral("com.a"));
    EXPECT_EQ(VocabularyScope::app("com.a").bundleIdentifier(), QStringLiteral("com.a"));
    EXPECT_EQ(VocabularyScope::global(), VocabularyScope::global());
    // An application scope with an empty identifier is still not the global scope, so comparing
    // must take the kind of scope into account and not only the text.
    EXPECT_NE(VocabularyScope::global(), VocabularyScope::app(QString()));
    EXPECT_NE(VocabularyScope::app("com.a"), VocabularyScope::app("com.b"));
    // Identifiers are compared by canonical equivalence, so the precomposed and decomposed é name
    // one scope.
    EXPECT_EQ(VocabularyScope::app(QStringLiteral("caf\u00E9")),
              VocabularyScope::app(QStringLiteral("cafe\u0301")));
    const QSet<VocabularyScope> scopes = {VocabularyScope::global(), VocabularyScope::app("com.a"),
                                          VocabularyScope::app("com.a"),
                                          VocabularyScope::app(QString())};
    // Only the repeated com.a collapses; the global scope and the application scope without an
    // identifier stay apart in the hash set too.
    EXPECT_EQ(scopes.size(), 3);
}

TEST(VocabularySyncErrorTest, FixedMessagesAndEquality) {
    struct Case {
        const char* name;
        VocabularySyncError error;
        QString message;
    };
    // The texts are compared literally, so a change of wording has to be made here as well. The
    // negative version shows that the number is printed with its sign.
    const std::vector<Case> cases = {
        {"schema 2", VocabularySyncError::unsupportedSchema(2),
         QStringLiteral("unsupported vocabulary file version 2")},
        {"negative schema", VocabularySyncError::unsupportedSchema(-3),
         QStringLiteral("unsupported vocabulary file version -3")},
        {"invalid document",
         VocabularySyncError::invalidDocument(QStringLiteral("more than 1000 correction rules")),
         QStringLiteral("invalid vocabulary: more than 1000 correction rules")},
        {"invalid JSON", VocabularySyncError::invalidJSON(),
         QStringLiteral("not a vocabulary file (not JSON of the vocabulary's form)")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.message) << c.name;
        // what() has to carry the same text in UTF-8, which fromStdString assumes.
        EXPECT_EQ(QString::fromStdString(c.error.what()), c.message) << c.name;
    }
    EXPECT_EQ(VocabularySyncError::unsupportedSchema(2), VocabularySyncError::unsupportedSchema(2));
    // Errors of one kind are equal only if their version or reason matches as well.
    EXPECT_NE(VocabularySyncError::unsupportedSchema(2), VocabularySyncError::unsupportedSchema(0));
    EXPECT_NE(VocabularySyncError::invalidDocument("a"), VocabularySyncError::invalidDocument("b"));
    // The kind counts even when the reason is empty.
    EXPECT_NE(VocabularySyncError::invalidJSON(), VocabularySyncError::invalidDocument(QString()));
}

} // namespace
} // namespace pemroy
