/*
 * Runs SettingsStore's vocabulary code against the user defaults of a scoped platform and checks
 * both what a read returns and which bytes are left under the stored keys. One document is the
 * source of truth, and three older keys mirror its parts: they are rewritten with it, and they are
 * read when no usable document is stored. Most tests build a table of cases, seed the defaults or
 * import a starting document, take a snapshot, make one edit and compare. Revisions are checked by
 * exact number, so an extra write in a test's setup shifts what it expects. An edit either stores
 * the document and its mirrors together and is then announced, or it throws and leaves everything
 * as it was.
 */
#include "core/coding/json_date_form.h"
#include "core/coding/settings_keys.h"
#include "core/coding/uuid_text.h"
#include "core/storage/settings_store.h"
#include "core/vocabulary/correction_pattern_candidate.h"
#include "core/vocabulary/vocabulary_import_preview.h"
#include "core/vocabulary/vocabulary_stored_form.h"
#include "core/vocabulary/vocabulary_sync_codec.h"
#include "core/vocabulary/vocabulary_sync_error.h"
#include "core/vocabulary/vocabulary_test_support.h"
#include "support/scoped_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;
using test::utcMilliseconds;

// Adding one to this value would overflow a signed 64-bit integer, so the tests use it to check
// that the store holds the revision here instead of raising it.
constexpr qint64 kLargestRevision = std::numeric_limits<qint64>::max();
// The migration test also spells this identifier out inside raw JSON text, so the two must be
// changed together.
const QString kEditor = QStringLiteral("com.example.editor");
const QString kMail = QStringLiteral("com.example.mail");

// Everything the vocabulary keeps in the user defaults, byte for byte.
struct StoredVocabulary {
    // The fields are optional because a missing key and a key holding an empty value are different
    // results: a refused migration must leave the document key absent, not empty.
    std::optional<QByteArray> document;
    std::optional<QStringList> globalVocabulary;
    std::optional<QByteArray> appVocabularies;
    std::optional<QByteArray> approvedCorrectionRules;
    std::optional<QStringList> dismissedPatterns;

    // The defaulted comparison covers every field, so a key added to this struct is compared by
    // all the snapshot tests at once.
    bool operator==(const StoredVocabulary&) const = default;
};

// The values are matched to the fields by position. Several fields share a type, so a swapped pair
// would still compile and would only mislabel the snapshot.
StoredVocabulary storedVocabulary(const UserDefaults& defaults) {
    return StoredVocabulary{
        defaults.dataForKey(settings_keys::vocabularyDocument),
        defaults.stringArrayForKey(settings_keys::globalVocabulary),
        defaults.dataForKey(settings_keys::appVocabularies),
        defaults.dataForKey(settings_keys::approvedCorrectionRules),
        defaults.stringArrayForKey(settings_keys::dismissedCorrectionPatterns),
    };
}

// Goes through the real decoder, for tests that care about values. A missing key reaches the
// decoder as empty bytes instead of dereferencing an empty optional.
VocabularyDocument storedDocument(const UserDefaults& defaults) {
    return VocabularyStoredForm::decodeDocument(
        defaults.dataForKey(settings_keys::vocabularyDocument).value_or(QByteArray()));
}

// Reads the bytes with Qt's parser alone, so a test can check member names and value forms that
// the vocabulary decoder would hide. Bytes that do not parse give an empty object, and the
// expectations on its members then fail without a crash.
QJsonObject storedDocumentJson(const UserDefaults& defaults) {
    return QJsonDocument::fromJson(
               defaults.dataForKey(settings_keys::vocabularyDocument).value_or(QByteArray()))
        .object();
}

// The document is stored compact and the three mirrors hold exactly its parts.
void expectStoredForms(const UserDefaults& defaults, const std::string& name) {
    const QByteArray data =
        defaults.dataForKey(settings_keys::vocabularyDocument).value_or(QByteArray());
    VocabularyDocument document;
    // A failed ASSERT returns from this helper only, and the calling test carries on with its next
    // line. The assertion is possible here because the helper returns void.
    ASSERT_NO_THROW(document = VocabularyStoredForm::decodeDocument(data)) << name;
    // Encoding the decoded document again must give the same bytes, so a difference in spacing,
    // member order or value form shows up even when the decoded values agree.
    EXPECT_EQ(data, VocabularyStoredForm::encodeDocument(document)) << name;
    EXPECT_EQ(defaults.stringArrayForKey(settings_keys::globalVocabulary),
              document.globalVocabulary)
        << name;
    EXPECT_EQ(defaults.dataForKey(settings_keys::appVocabularies),
              VocabularyStoredForm::encodeAppVocabularies(document.appVocabularies))
        << name;
    EXPECT_EQ(defaults.dataForKey(settings_keys::approvedCorrectionRules),
              VocabularyStoredForm::encodeApprovedCorrectionRules(document.approvedCorrectionRules))
        << name;
}

// Errors are compared by their description, which also makes a failed expectation readable. The
// text for an empty optional lets an edit that should have thrown, but did not, show up as a plain
// mismatch.
std::string describe(const std::optional<VocabularySyncError>& error) {
    return error ? error->errorDescription().toStdString() : std::string("no error");
}

// Catches only the vocabulary's own error type. Another exception passes through and fails the
// test under its own name instead of being taken for a refusal.
std::optional<VocabularySyncError> thrownError(const std::function<void()>& action) {
    try {
        action();
        return std::nullopt;
    } catch (const VocabularySyncError& error) {
        return error;
    }
}

CorrectionPatternCandidate candidate(const QString& phrase, const QString& replacement,
                                     const QString& profileKey, const std::optional<QString>& app,
                                     const QString& locale) {
    // The third field is the same for all candidates. The tests vary the other five, which are the
    // ones that make up a CorrectionPatternKey.
    return CorrectionPatternCandidate{phrase, replacement, 3, profileKey, app, locale};
}

// Constructing the store is enough to write the first document, with no edit made. The test looks
// at the raw JSON, then at the mirrors, then checks that further constructions leave the defaults
// alone.
TEST(SettingsStoreVocabularyTest, FreshInstallationStoresTheEmptyDocumentOnce) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    UserDefaults& defaults = *platform->defaults;
    // The two clock readings bracket the constructor, because the store stamps the document with
    // the current time and no exact value can be expected.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const SettingsStore store(*platform->defaults, events);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QJsonObject json = storedDocumentJson(defaults);
    EXPECT_EQ(json.value("schemaVersion"), QJsonValue(1));
    EXPECT_EQ(json.value("revision"), QJsonValue(0));
    EXPECT_EQ(json.value("globalVocabulary"), QJsonValue(QJsonArray()));
    EXPECT_EQ(json.value("appVocabularies"), QJsonValue(QJsonArray()));
    EXPECT_EQ(json.value("approvedCorrectionRules"), QJsonValue(QJsonArray()));
    const QString id = json.value("documentID").toString();
    EXPECT_TRUE(uuidFromText(id).has_value());
    // Parsing accepts an identifier whatever its letter case, so the upper-case form needs this
    // separate check on the text.
    EXPECT_EQ(id, id.toUpper());
    const QDateTime updatedAt =
        dateFromJson(json.value("updatedAt"), JsonDateForm::secondsSince2001);
    // The time is stored as fractional seconds, so a millisecond of slack on both sides absorbs
    // rounding in the conversion.
    EXPECT_GE(updatedAt, before.addMSecs(-1));
    EXPECT_LE(updatedAt, after.addMSecs(1));

    EXPECT_EQ(defaults.stringArrayForKey(settings_keys::globalVocabulary), QStringList());
    // An empty part is written as an empty JSON array. The key is not left out.
    EXPECT_EQ(defaults.dataForKey(settings_keys::appVocabularies), QByteArray("[]"));
    EXPECT_EQ(defaults.dataForKey(settings_keys::approvedCorrectionRules), QByteArray("[]"));

    // A stored document is read as it is, the same identifier every time.
    EXPECT_EQ(store.vocabularyDocument(), storedDocument(defaults));
    EXPECT_EQ(store.vocabularyDocument().documentId, uuidFromText(id));

    // Later constructions write nothing: a mirror changed behind the store's back survives.
    defaults.setStringArray(settings_keys::globalVocabulary, {QStringLiteral("changed")});
    // The snapshot is taken after the mirror was changed. Had a later constructor rebuilt the
    // mirrors from the document, the changed value would be gone and the comparison would fail.
    const StoredVocabulary afterFirst = storedVocabulary(defaults);
    const SettingsStore second(*platform->defaults, events);
    const SettingsStore third(*platform->defaults, events);
    EXPECT_EQ(storedVocabulary(defaults), afterFirst);
}

// Seeds the older keys, constructs a store and looks at what it wrote. Migration is all or
// nothing: either a valid document is stored and the mirrors are rewritten from it, or no key
// changes.
TEST(SettingsStoreVocabularyTest, MigratesTheOlderKeysOnlyIntoAValidDocument) {
    const QString ruleId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // The rule expected from the JSON text in the second case. Its time is the same instant in
    // another form: 1700000000.123 seconds since 1970 less the 978307200 seconds between 1970 and
    // 2001 is the 721692800.123 in that text.
    const ApprovedCorrectionRule migratedRule{*uuidFromText(ruleId),
                                              QStringLiteral("git hub"),
                                              QStringLiteral("GitHub"),
                                              QString(),
                                              kEditor,
                                              QStringLiteral("ja-JP"),
                                              utcMilliseconds(1'700'000'000'123)};
    struct Case {
        const char* name;
        // A variant, because one case stores a plain string under the key that should hold a list
        // of strings.
        std::optional<QVariant> global;
        std::optional<QByteArray> lists;
        std::optional<QByteArray> rules;
        // None: the mirrors do not make a valid document, and nothing is migrated.
        std::optional<VocabularyDocument> expected;
    };
    // Fills in just the three migrated parts. The identifier and time differ on every run, so the
    // loop compares field by field and not whole documents.
    const auto document = [](QStringList global, QList<AppVocabularyList> lists,
                             QList<ApprovedCorrectionRule> rules) {
        VocabularyDocument d;
        d.globalVocabulary = std::move(global);
        d.appVocabularies = std::move(lists);
        d.approvedCorrectionRules = std::move(rules);
        return d;
    };
    // In the normalised case the duplicate "Kubernetes" is dropped, "  Rust  " is trimmed, and the
    // blank application name becomes the bundle identifier. A mirror that cannot be decoded counts
    // as empty and does not block migration, whereas one that decodes but breaks a rule does: 101
    // lists against a limit of 100, 65 characters against 64, or an application listed twice. In
    // the 65-character case even the valid term "kept" is not migrated. The byte array gives its
    // length because it starts with a zero byte.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, document({}, {}, {})},
        {"three mirrors, normalised", QStringList{"Kubernetes", "  Rust  ", "Kubernetes"},
         QByteArray(R"([{"bundleIdentifier":"com.example.editor","appName":" ","terms":["a"]}])"),
         QByteArray(R"([{"id":")") + ruleId.toUtf8() +
             R"(","phrase":" git hub ","replacement":"GitHub","profileKey":"",)"
             R"("targetAppBundleId":"com.example.editor","sttLocale":"ja-JP",)"
             R"("approvedAt":721692800.123}])",
         document({"Kubernetes", "Rust"}, {{kEditor, kEditor, {"a"}}}, {migratedRule})},
        {"undecodable mirrors read as empty", QStringLiteral("a,b"), QByteArray("\x00\xff[", 3),
         QByteArray(R"([{"id":")") + ruleId.toUtf8() + R"(","phrase":"a"}])", document({}, {}, {})},
        {"a 101st list", std::nullopt,
         VocabularyStoredForm::encodeAppVocabularies(test::numberedLists(101)), std::nullopt,
         std::nullopt},
        {"a misheard form of 65 characters", QStringList{"kept"}, std::nullopt,
         VocabularyStoredForm::encodeApprovedCorrectionRules(
             {makeRule(QString(65, QLatin1Char('m')), QStringLiteral("x"))}),
         std::nullopt},
        {"two lists of one application", std::nullopt,
         VocabularyStoredForm::encodeAppVocabularies({{kEditor, "A", {}}, {kEditor, "B", {}}}),
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that no stored key carries over from one case to the next.
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        if (c.global) {
            if (c.global->typeId() == QMetaType::QStringList) {
                defaults.setStringArray(settings_keys::globalVocabulary, c.global->toStringList());
            } else {
                defaults.setString(settings_keys::globalVocabulary, c.global->toString());
            }
        }
        if (c.lists) {
            defaults.setData(settings_keys::appVocabularies, *c.lists);
        }
        if (c.rules) {
            defaults.setData(settings_keys::approvedCorrectionRules, *c.rules);
        }
        // Taken after seeding and before construction. The document key is absent here, so
        // equality afterwards also proves that no document was written.
        const StoredVocabulary before = storedVocabulary(defaults);
        const SettingsStore store(*platform->defaults, events);

        if (!c.expected) {
            EXPECT_EQ(storedVocabulary(defaults), before) << c.name;
            const VocabularyDocument first = store.vocabularyDocument();
            EXPECT_EQ(first.revision, 0) << c.name;
            // With nothing stored, a read builds a document from the mirrors and gives it a new
            // identifier, so two reads differ. Code that needs a lasting identifier cannot rely on
            // one read in this state.
            EXPECT_NE(first.documentId, store.vocabularyDocument().documentId) << c.name;
            // A second store over the same defaults builds the same lists, so the invalid content
            // stays readable although it was not migrated.
            EXPECT_EQ(
                SettingsStore(*platform->defaults, events).vocabularyDocument().appVocabularies,
                first.appVocabularies)
                << c.name;
            continue;
        }
        const VocabularyDocument migrated = storedDocument(defaults);
        // Migration does not count as an edit, so the document starts at revision 0.
        EXPECT_EQ(migrated.revision, 0) << c.name;
        EXPECT_EQ(migrated.globalVocabulary, c.expected->globalVocabulary) << c.name;
        EXPECT_EQ(migrated.appVocabularies, c.expected->appVocabularies) << c.name;
        EXPECT_EQ(migrated.approvedCorrectionRules, c.expected->approvedCorrectionRules) << c.name;
        // This also shows that the mirrors were rewritten in normalised form, since they must
        // match the parts of the migrated document.
        expectStoredForms(defaults, c.name);
        EXPECT_EQ(store.vocabularyDocument(), migrated) << c.name;
    }
}

// Follows the state a refused migration leaves behind. Validation looks at the whole document an
// edit would produce, so an edit unrelated to the fault is refused too.
TEST(SettingsStoreVocabularyTest, InvalidOlderKeysStayUntilAnEditMakesThemValid) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    UserDefaults& defaults = *platform->defaults;
    defaults.setData(settings_keys::appVocabularies,
                     VocabularyStoredForm::encodeAppVocabularies(test::numberedLists(101)));
    SettingsStore store(*platform->defaults, events);
    // The rest of the test has a point only if the constructor left the document key absent, hence
    // an assertion that stops the test.
    ASSERT_FALSE(defaults.hasStoredValue(settings_keys::vocabularyDocument));

    // An edit that leaves 101 lists is refused; one that removes a list is stored.
    const StoredVocabulary before = storedVocabulary(defaults);
    EXPECT_EQ(describe(thrownError([&] { store.addVocabularyTerm("x", std::nullopt); })),
              describe(VocabularySyncError::invalidDocument("more than 100 application lists")));
    EXPECT_EQ(storedVocabulary(defaults), before);

    // Removing one list brings 101 down to the limit of 100, so the result validates and is stored
    // for the first time, with revision 0 raised to 1.
    store.removeAppVocabulary(QStringLiteral("com.example.app0"));
    const VocabularyDocument stored = storedDocument(defaults);
    EXPECT_EQ(stored.revision, 1);
    // The list for app0 is the first of the numbered ones, so the expected remainder is everything
    // from index 1 on.
    EXPECT_EQ(stored.appVocabularies, test::numberedLists(101).mid(1));
    expectStoredForms(defaults, "after the edit");
}

// Covers a document key that is present but cannot be used. The constructor leaves its bytes in
// place, reads fall back to the mirrors, and the first successful edit overwrites it.
TEST(SettingsStoreVocabularyTest, UnusableStoredDocumentIsNotMigratedAndTheNextEditReplacesIt) {
    // A negative revision can be encoded and decoded but fails validation, which separates this
    // case from the ones that fail to decode.
    VocabularyDocument negative = makeDocument();
    negative.revision = -1;
    struct Case {
        const char* name;
        QByteArray stored;
    };
    const std::vector<Case> cases = {
        {"garbage bytes", QByteArray("\x00\xff{not json", 11)},
        {"a JSON array", QByteArray("[]")},
        {"a document without updatedAt", QJsonDocument([] {
                                             // Starts from a complete document and removes one
                                             // member, so the missing time is the sole reason it
                                             // cannot be used.
                                             QJsonObject json = toJson(
                                                 makeDocument(), JsonDateForm::secondsSince2001);
                                             json.remove("updatedAt");
                                             return json;
                                         }())
                                             .toJson(QJsonDocument::Compact)},
        {"a document that does not validate", VocabularyStoredForm::encodeDocument(negative)},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        defaults.setData(settings_keys::vocabularyDocument, c.stored);
        // The value differs from anything in the stored bytes, so seeing it in a read proves that
        // the read came from the mirror.
        defaults.setStringArray(settings_keys::globalVocabulary, {QStringLiteral("mirrored")});
        SettingsStore store(*platform->defaults, events);
        // Opening the store must not destroy the bytes it could not use. They stay until an edit
        // replaces them.
        EXPECT_EQ(defaults.dataForKey(settings_keys::vocabularyDocument), c.stored) << c.name;

        const VocabularyDocument first = store.vocabularyDocument();
        const VocabularyDocument second = store.vocabularyDocument();
        EXPECT_EQ(first.globalVocabulary, QStringList{"mirrored"}) << c.name;
        EXPECT_EQ(first.revision, 0) << c.name;
        // Differing identifiers show that reading builds a temporary document and does not store
        // it.
        EXPECT_NE(first.documentId, second.documentId) << c.name;

        store.addVocabularyTerm(QStringLiteral("added"), std::nullopt);
        const VocabularyDocument stored = storedDocument(defaults);
        // The edit starts from the document built out of the mirrors, at revision 0 with the term
        // "mirrored", so the result has revision 1 and keeps that term ahead of the new one.
        EXPECT_EQ(stored.revision, 1) << c.name;
        EXPECT_EQ(stored.globalVocabulary, (QStringList{"mirrored", "added"})) << c.name;
        // Once a document is stored, reads return its identifier and no longer make up a new one.
        EXPECT_EQ(store.vocabularyDocument().documentId, stored.documentId) << c.name;
        expectStoredForms(defaults, c.name);
    }
}

// The store keeps the document it decoded last; every write of the stored key, through this
// store, another store over the same defaults or the defaults themselves, must show at the
// next read.
TEST(SettingsStoreVocabularyTest, EveryWriteOfTheStoredDocumentShowsAtTheNextRead) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    UserDefaults& defaults = *platform->defaults;
    SettingsStore store(defaults, events);
    SettingsStore other(defaults, events);
    // This value is expected in none of the steps. If it appeared, a read would have preferred a
    // mirror to a valid document.
    defaults.setStringArray(settings_keys::globalVocabulary, {QStringLiteral("mirrored")});
    VocabularyDocument written = makeDocument();
    written.globalVocabulary = {QStringLiteral("first")};
    defaults.setData(settings_keys::vocabularyDocument,
                     VocabularyStoredForm::encodeDocument(written));
    // The steps run in order over the same defaults, and each one builds on what the previous
    // left. Reordering or inserting a step changes the expected lists after it.
    struct Step {
        const char* name;
        std::function<void()> write;
        QStringList expectedGlobal;
    };
    VocabularyDocument invalid = makeDocument();
    invalid.revision = -1;
    const std::vector<Step> steps = {
        {"stored before the first read", [] {}, {QStringLiteral("first")}},
        {"an edit through this store",
         [&] { store.addVocabularyTerm(QStringLiteral("second"), std::nullopt); },
         {QStringLiteral("first"), QStringLiteral("second")}},
        {"an edit through another store",
         [&] { other.addVocabularyTerm(QStringLiteral("third"), std::nullopt); },
         {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}},
        {"the defaults written directly",
         [&] {
             // Puts back the document that holds just "first", so the terms added by the two edits
             // must vanish from both stores.
             defaults.setData(settings_keys::vocabularyDocument,
                              VocabularyStoredForm::encodeDocument(written));
         },
         {QStringLiteral("first")}},
        {"a document that does not validate",
         [&] {
             defaults.setData(settings_keys::vocabularyDocument,
                              VocabularyStoredForm::encodeDocument(invalid));
             // Writing the document key directly does not touch the mirrors, which still hold the
             // three terms from the last edit. The mirror gets its own value so that the fallback
             // can be told apart from an old document that was kept.
             defaults.setStringArray(settings_keys::globalVocabulary, {QStringLiteral("mirror")});
         },
         {QStringLiteral("mirror")}},
        {"the valid document again",
         [&] {
             // The mirror keeps "mirror" through this step, and the last step depends on that:
             // once the document key is removed, it is the value that must be read.
             defaults.setData(settings_keys::vocabularyDocument,
                              VocabularyStoredForm::encodeDocument(written));
         },
         {QStringLiteral("first")}},
        {"the key removed",
         [&] { defaults.remove(settings_keys::vocabularyDocument); },
         {QStringLiteral("mirror")}},
    };
    for (const Step& step : steps) {
        step.write();
        // Both stores read after each write, so both hold a decoded document when the next write
        // comes. The store that did not make the change is the one that would show an outdated
        // result.
        EXPECT_EQ(store.vocabularyDocument().globalVocabulary, step.expectedGlobal) << step.name;
        EXPECT_EQ(other.vocabularyDocument().globalVocabulary, step.expectedGlobal) << step.name;
    }
}

// All cases run on one store, so the contents add up, and the JSON checks after the loop describe
// the result of the whole sequence.
TEST(SettingsStoreVocabularyTest, EveryEditRaisesTheRevisionAndRewritesTheStoredForms) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    UserDefaults& defaults = *platform->defaults;
    SettingsStore store(*platform->defaults, events);
    // Construction has already stored a document, so this identifier is a lasting one, and the
    // edits below must keep it.
    const QUuid documentId = store.vocabularyDocument().documentId;
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"global term", [&] { store.addVocabularyTerm("Kubernetes", std::nullopt); }},
        {"application term", [&] { store.addVocabularyTerm("Rust", kEditor); }},
        {"application list",
         [&] {
             store.setAppVocabulary(kMail, "Mail", {"inbox", "draft"});
         }},
        {"scope rules",
         [&] {
             store.replaceVocabularyScope(kMail, "Mail", {"inbox"}, {{"in box", "inbox"}});
         }},
        {"approved candidate",
         [&] {
             store.approveCorrectionCandidateAndAddVocabulary(
                 candidate("jason", "JSON", "p", std::nullopt, "ja-JP"),
                 utcMilliseconds(1'700'000'000'123));
         }},
        {"removed application", [&] { store.removeAppVocabulary(kEditor); }},
    };
    // A new store is at revision 0. Raising the expected number inside the comparison means an
    // edit that writes twice, or not at all, fails at its own case.
    qint64 revision = 0;
    for (const Case& c : cases) {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        c.edit();
        const VocabularyDocument stored = storedDocument(defaults);
        EXPECT_EQ(stored.revision, ++revision) << c.name;
        EXPECT_EQ(stored.documentId, documentId) << c.name;
        // Only a lower bound is checked: the edit must have set the time anew, allowing a
        // millisecond for rounding.
        EXPECT_GE(stored.updatedAt, before.addMSecs(-1)) << c.name;
        expectStoredForms(defaults, c.name);
    }

    // The stored document is compact JSON, times in seconds since 2001, a rule without an
    // application has no member for it; the rule mirror has the same objects.
    const QByteArray data = *defaults.dataForKey(settings_keys::vocabularyDocument);
    // Qt's indented output has line breaks and a space after the colon. These two checks work
    // because no term or rule in this test contains either sequence.
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_FALSE(data.contains(": "));
    const QJsonObject json = storedDocumentJson(defaults);
    EXPECT_EQ(json.value("documentID").toString(), uuidText(documentId).toUpper());
    // "Kubernetes" came from the first case and "JSON" from the approval, which adds the
    // replacement as a term of the candidate's scope, here the global one.
    EXPECT_EQ(json.value("globalVocabulary"), QJsonValue(QJsonArray{"Kubernetes", "JSON"}));
    const QJsonArray rules = json.value("approvedCorrectionRules").toArray();
    // Two rules remain: "in box" for the mail application, then "jason" without an application.
    // Removing the editor's list took neither. The assertion protects the indexing below.
    ASSERT_EQ(rules.size(), 2);
    const QJsonObject approved = rules.at(1).toObject();
    // Compared exactly, so the conversion from 1700000000123 milliseconds must arrive at the same
    // double as this literal.
    EXPECT_EQ(approved.value("approvedAt").toDouble(), 721692800.123);
    EXPECT_FALSE(approved.contains("targetAppBundleId"));
    EXPECT_EQ(rules.at(0).toObject().value("targetAppBundleId"), QJsonValue(kMail));
    // Compares parsed arrays, so this checks the members and values of the mirror's rules, while
    // the byte form is left to expectStoredForms.
    EXPECT_EQ(QJsonDocument::fromJson(*defaults.dataForKey(settings_keys::approvedCorrectionRules))
                  .array(),
              rules);
}

// The stored revision is the larger of the current one plus one and the imported one. From 10,
// importing 3 gives 11 and importing 50 gives 50. At the largest value the raise stops, so the
// result does not wrap to a negative number.
TEST(SettingsStoreVocabularyTest, ImportTakesTheLargerOfTheRaisedAndTheImportedRevision) {
    struct Case {
        const char* name;
        qint64 current;
        qint64 imported;
        qint64 expected;
    };
    const std::vector<Case> cases = {
        {"older import", 10, 3, 11},
        {"newer import", 10, 50, 50},
        {"next revision", 10, 11, 11},
        {"both fresh", 0, 0, 1},
        {"current at the largest", kLargestRevision, 3, kLargestRevision},
        {"import at the largest", 10, kLargestRevision, kLargestRevision},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        SettingsStore store(*platform->defaults, events);
        // A new store is already at revision 0. Other starting points are set by an import, which
        // works because a starting revision of 1 or more is at least the raised 0.
        if (c.current > 0) {
            VocabularyDocument current = makeDocument();
            current.revision = c.current;
            // The incoming document has no lists, so if this one were still there afterwards, the
            // import would have merged instead of replaced.
            current.appVocabularies = {{kEditor, "Editor", {"old"}}};
            store.replaceVocabularyDocument(current);
        }
        ASSERT_EQ(store.vocabularyDocument().revision, c.current) << c.name;

        VocabularyDocument incoming = makeDocument();
        incoming.revision = c.imported;
        // The padding in this term and in the rule below shows that an import is normalised before
        // it is stored, not copied as it came.
        incoming.globalVocabulary = {" spaced ", "plain"};
        incoming.approvedCorrectionRules = {makeRule(" ab ", "cd")};
        const QDateTime before = QDateTime::currentDateTimeUtc();
        store.replaceVocabularyDocument(incoming);

        const VocabularyDocument stored = storedDocument(defaults);
        EXPECT_EQ(stored.revision, c.expected) << c.name;
        // An import takes over the identifier of the incoming document, unlike an edit, which
        // keeps the current one.
        EXPECT_EQ(stored.documentId, incoming.documentId) << c.name;
        EXPECT_GE(stored.updatedAt, before.addMSecs(-1)) << c.name;
        EXPECT_EQ(stored.globalVocabulary, (QStringList{"spaced", "plain"})) << c.name;
        EXPECT_TRUE(stored.appVocabularies.isEmpty()) << c.name;
        ASSERT_EQ(stored.approvedCorrectionRules.size(), 1) << c.name;
        EXPECT_EQ(stored.approvedCorrectionRules.first().phrase, "ab") << c.name;
        expectStoredForms(defaults, c.name);
    }

    // An edit at the largest revision is stored and keeps that revision.
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    VocabularyDocument largest = makeDocument();
    largest.revision = kLargestRevision;
    store.replaceVocabularyDocument(largest);
    // The raise has no room left here. The edit must neither fail nor wrap round, so the new
    // content is stored under an unchanged revision.
    store.addVocabularyTerm("after", std::nullopt);
    const QJsonObject json = storedDocumentJson(*platform->defaults);
    // Read as an integer because a double cannot represent the largest 64-bit value exactly.
    EXPECT_EQ(json.value("revision").toInteger(), kLargestRevision);
    EXPECT_EQ(json.value("globalVocabulary"), QJsonValue(QJsonArray{"after"}));
}

// A term is cleaned, checked and compared with those already in its scope. A term that is blank or
// too long after cleaning is ignored without an error or a write, whereas one already present
// still causes a write.
TEST(SettingsStoreVocabularyTest, AddVocabularyTermCleansTheTermAndAddsItOnce) {
    // Two spellings of the same word: one with a single accented character, the other with a plain
    // letter and a combining accent. They differ as plain strings, so a simple comparison would
    // add the word twice.
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    struct Case {
        const char* name;
        QString term;
        std::optional<QString> scope;
        // False means that all five stored values stay byte for byte the same, including the
        // revision inside the document.
        bool writes;
        QStringList expectedGlobal;
        QList<AppVocabularyList> expectedLists;
    };
    const QStringList global = {"Beta", composed};
    const AppVocabularyList editor{kEditor, "Editor", {"Alpha"}};
    // Cleaning trims the ends and turns each run of white space into one space, so "  Delta \t
    // Force \n" becomes "Delta Force". When the application has no list yet, one is added at the
    // end with the bundle identifier as its name.
    const std::vector<Case> cases = {
        {"new global term", "Gamma", std::nullopt, true, {"Beta", composed, "Gamma"}, {editor}},
        {"present global term", "Beta", std::nullopt, true, global, {editor}},
        {"canonically equal term", decomposed, std::nullopt, true, global, {editor}},
        {"cleaned term",
         "  Delta \t  Force \n",
         std::nullopt,
         true,
         {"Beta", composed, "Delta Force"},
         {editor}},
        {"new term of a list",
         "Gamma",
         kEditor,
         true,
         global,
         {{kEditor, "Editor", {"Alpha", "Gamma"}}}},
        {"present term of a list", "Alpha", kEditor, true, global, {editor}},
        {"application without a list",
         "Gamma",
         kMail,
         true,
         global,
         {editor, {kMail, kMail, {"Gamma"}}}},
        {"blank term", " \t ", std::nullopt, false, global, {editor}},
        {"over-long term", QString(51, QLatin1Char('x')), kEditor, false, global, {editor}},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        SettingsStore store(*platform->defaults, events);
        // These two setup edits bring a new store to revision 2, which is why the edit under test
        // is expected to give 3.
        store.setAppVocabulary(kEditor, "Editor", {"Alpha"});
        store.replaceVocabularyScope(std::nullopt, std::nullopt, global, {});
        const StoredVocabulary before = storedVocabulary(defaults);

        store.addVocabularyTerm(c.term, c.scope);
        if (!c.writes) {
            EXPECT_EQ(storedVocabulary(defaults), before) << c.name;
            continue;
        }
        const VocabularyDocument stored = storedDocument(defaults);
        EXPECT_EQ(stored.revision, 3) << c.name;
        EXPECT_EQ(stored.globalVocabulary, c.expectedGlobal) << c.name;
        EXPECT_EQ(stored.appVocabularies, c.expectedLists) << c.name;
    }
}

// Checks the order of the lists as well as their contents, and that the rules of an application go
// when its list is removed.
TEST(SettingsStoreVocabularyTest, AppListsAreSetInPlaceAndRemovedWithTheirRules) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    const QString chat = QStringLiteral("com.example.chat");
    store.setAppVocabulary(kEditor, "Editor", {"a"});
    store.setAppVocabulary(chat, "Chat", {"b"});
    store.setAppVocabulary(kMail, "Mail", {"c"});
    // Setting an existing list changes its name and terms but keeps its position, so chat stays
    // between the editor and mail.
    store.setAppVocabulary(chat, "Chat 2", {"d", "e"});
    EXPECT_EQ(store.vocabularyDocument().appVocabularies,
              (QList<AppVocabularyList>{{kEditor, "Editor", {"a"}},
                                        {chat, "Chat 2", {"d", "e"}},
                                        {kMail, "Mail", {"c"}}}));
    EXPECT_EQ(store.appVocabulary(chat), (QStringList{"d", "e"}));
    // No application and an unknown application both give an empty list, not an error.
    EXPECT_TRUE(store.appVocabulary(std::nullopt).isEmpty());
    EXPECT_TRUE(store.appVocabulary(QStringLiteral("org.example.none")).isEmpty());

    store.replaceVocabularyScope(std::nullopt, std::nullopt, {}, {{"g1", "G"}});
    // The name and terms are passed again because replacing a scope overwrites them along with the
    // rules.
    store.replaceVocabularyScope(chat, "Chat 2", {"d", "e"}, {{"c1", "C"}});
    store.replaceVocabularyScope(kMail, "Mail", {"c"}, {{"m1", "M"}});
    store.removeAppVocabulary(chat);
    VocabularyDocument document = store.vocabularyDocument();
    EXPECT_EQ(document.appVocabularies,
              (QList<AppVocabularyList>{{kEditor, "Editor", {"a"}}, {kMail, "Mail", {"c"}}}));
    QStringList phrases;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        phrases.append(rule.phrase);
    }
    // Of the three rules, one per scope, only the chat rule "c1" goes. The rule without an
    // application and the mail rule keep their order.
    EXPECT_EQ(phrases, (QStringList{"g1", "m1"}));

    // Nothing to remove: only the revision and time change.
    const qint64 revision = document.revision;
    // Removing an application that has no list still counts as a stored edit.
    store.removeAppVocabulary(QStringLiteral("org.example.none"));
    VocabularyDocument after = store.vocabularyDocument();
    EXPECT_EQ(after.revision, revision + 1);
    // With the two expected changes undone, a single comparison covers all the other fields.
    after.revision = document.revision;
    after.updatedAt = document.updatedAt;
    EXPECT_EQ(after, document);
}

// Rules of other scopes come first in their old order, followed by the rules of the replaced scope
// in the order given. A given pair that already exists keeps its old rule with its identifier,
// profile, locale and time, and an existing rule that was not given is dropped.
TEST(SettingsStoreVocabularyTest, ReplaceVocabularyScopeKeepsMatchingRulesAndOrdersOthersFirst) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    const QString chat = QStringLiteral("com.example.chat");
    // The time, profile and locale are set explicitly so that a rule rebuilt from its phrase and
    // replacement alone would differ from this one.
    const ApprovedCorrectionRule chatAB = makeRule("A", "B", chat, 1'600'000'000'000, "p", "ja-JP");
    const ApprovedCorrectionRule global = makeRule("x", "y");
    const ApprovedCorrectionRule mail = makeRule("M", "N", kMail);
    const ApprovedCorrectionRule chatEF = makeRule("E", "F", chat);
    VocabularyDocument document = makeDocument();
    document.appVocabularies = {{kEditor, "Editor", {}}, {chat, "Chat", {"old"}}};
    document.approvedCorrectionRules = {chatAB, global, mail, chatEF};
    store.replaceVocabularyDocument(document);

    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The starting order is A-B, x-y, M-N, E-F. The two rules outside chat move to the front, A-B
    // is kept after them, C-D is created last, and E-F is dropped. Without a name, the list takes
    // the bundle identifier in place of "Chat".
    store.replaceVocabularyScope(chat, std::nullopt, {"B", "D"}, {{"A", "B"}, {"C", "D"}});
    VocabularyDocument stored = store.vocabularyDocument();
    EXPECT_EQ(stored.appVocabularies,
              (QList<AppVocabularyList>{{kEditor, "Editor", {}}, {chat, chat, {"B", "D"}}}));
    ASSERT_EQ(stored.approvedCorrectionRules.size(), 4);
    // The fourth rule is left out here because its identifier and time are made during the call,
    // so its fields are checked one by one.
    EXPECT_EQ(stored.approvedCorrectionRules.mid(0, 3),
              (QList<ApprovedCorrectionRule>{global, mail, chatAB}));
    const ApprovedCorrectionRule created = stored.approvedCorrectionRules.at(3);
    EXPECT_EQ(created.phrase, "C");
    EXPECT_EQ(created.replacement, "D");
    EXPECT_TRUE(created.profileKey.isEmpty());
    EXPECT_TRUE(created.sttLocale.isEmpty());
    EXPECT_EQ(created.targetAppBundleId, chat);
    EXPECT_GE(created.approvedAt, before.addMSecs(-1));
    EXPECT_FALSE(created.id.isNull());

    // The global scope holds the rules without an application; a named list takes the name.
    store.replaceVocabularyScope(std::nullopt, std::nullopt, {"g"}, {{"x", "y"}});
    store.replaceVocabularyScope(kEditor, "Editor 2", {"e"}, {});
    stored = store.vocabularyDocument();
    EXPECT_EQ(stored.globalVocabulary, QStringList{"g"});
    EXPECT_EQ(stored.appVocabularies.first(), (AppVocabularyList{kEditor, "Editor 2", {"e"}}));
    // Replacing the global scope moved x-y behind the others. The editor has no rules, so the
    // second call leaves the order unchanged.
    EXPECT_EQ(stored.approvedCorrectionRules,
              (QList<ApprovedCorrectionRule>{mail, chatAB, created, global}));
}

// Approval does three things in one edit: it finds or creates the rule, adds the replacement as a
// term in the candidate's scope, and takes the pattern off the dismissed list.
TEST(SettingsStoreVocabularyTest, ApprovingACandidateAddsItsRuleTermAndUndismissesIt) {
    const ApprovedCorrectionRule exact =
        makeRule("jason", "JSON", kEditor, 1'600'000'000'000, "p", "ja-JP");
    // Has the same phrase and profile as the exact rule but belongs to another application. The
    // next rule differs in locale instead. Both must survive when the exact rule is replaced.
    const ApprovedCorrectionRule otherApp =
        makeRule("jason", "Jason", kMail, 1'600'000'000'000, "p", "ja-JP");
    const ApprovedCorrectionRule otherLocale =
        makeRule("jason", "Jason", kEditor, 1'600'000'000'000, "p", "en-US");
    const QList<ApprovedCorrectionRule> setupRules = {exact, otherApp, otherLocale};
    const AppVocabularyList editor{kEditor, "Editor", {"Alpha"}};
    struct Case {
        const char* name;
        CorrectionPatternCandidate candidate;
        // True when a rule with the same phrase, replacement, profile, application and locale
        // exists. That rule is then returned with its old identifier and time, but the term is
        // still added and the revision still rises.
        bool returnsExisting;
        // Indices into setupRules; a new rule follows them.
        std::vector<int> keptRules;
        QStringList expectedGlobal;
        QList<AppVocabularyList> expectedLists;
    };
    // A new replacement displaces an old rule only if phrase, profile, application and locale all
    // match. Approving "JSON5" under profile "p" therefore removes rule 0 and keeps 1 and 2, while
    // the same approval under "q" keeps all three.
    const std::vector<Case> cases = {
        {"exact rule exists",
         candidate("jason", "JSON", "p", kEditor, "ja-JP"),
         true,
         {0, 1, 2},
         {},
         {{kEditor, "Editor", {"Alpha", "JSON"}}}},
        {"same phrase, another replacement",
         candidate("jason", "JSON5", "p", kEditor, "ja-JP"),
         false,
         {1, 2},
         {},
         {{kEditor, "Editor", {"Alpha", "JSON5"}}}},
        {"another profile",
         candidate("jason", "JSON5", "q", kEditor, "ja-JP"),
         false,
         {0, 1, 2},
         {},
         {{kEditor, "Editor", {"Alpha", "JSON5"}}}},
        {"application without a list",
         candidate("teh", "the", "", kMail, ""),
         false,
         {0, 1, 2},
         {},
         {editor, {kMail, kMail, {"the"}}}},
        {"global candidate",
         candidate("pie thon", "Python", "", std::nullopt, "ja-JP"),
         false,
         {0, 1, 2},
         {"Python"},
         {editor}},
    };
    const QDateTime approvedAt = utcMilliseconds(1'700'000'000'123);
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        SettingsStore store(*platform->defaults, events);
        VocabularyDocument document = makeDocument();
        // A new store is at 0, so importing 5 gives 5, and the approval must then give 6. A
        // separate revision for the rule and for the term would show as 7.
        document.revision = 5;
        document.appVocabularies = {editor};
        document.approvedCorrectionRules = setupRules;
        store.replaceVocabularyDocument(document);
        const QString patternId = c.candidate.key().stableIdentifier();
        // The second identifier shows that approval removes its own pattern and leaves the rest of
        // the dismissed set alone.
        store.setDismissedCorrectionPatternIds({patternId, QStringLiteral("other")});

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const ApprovedCorrectionRule result =
            store.approveCorrectionCandidateAndAddVocabulary(c.candidate, approvedAt);
        const VocabularyDocument stored = storedDocument(defaults);

        QList<ApprovedCorrectionRule> expectedRules;
        for (int index : c.keptRules) {
            expectedRules.append(setupRules.at(index));
        }
        if (c.returnsExisting) {
            EXPECT_EQ(result, exact) << c.name;
        } else {
            EXPECT_NE(result.id, exact.id) << c.name;
            // The rule carries the time passed by the caller, while the document's time comes from
            // the clock and is checked separately below.
            EXPECT_EQ(result.approvedAt, approvedAt) << c.name;
            EXPECT_EQ((CorrectionPatternKey{result.phrase, result.replacement, result.profileKey,
                                            result.targetAppBundleId, result.sttLocale}),
                      c.candidate.key())
                << c.name;
            // A new rule goes after the ones that were kept, so its place in the order is checked
            // as well.
            expectedRules.append(result);
        }
        EXPECT_EQ(stored.approvedCorrectionRules, expectedRules) << c.name;
        EXPECT_EQ(stored.globalVocabulary, c.expectedGlobal) << c.name;
        EXPECT_EQ(stored.appVocabularies, c.expectedLists) << c.name;
        EXPECT_EQ(stored.revision, 6) << c.name;
        EXPECT_GE(stored.updatedAt, before.addMSecs(-1)) << c.name;
        EXPECT_EQ(store.dismissedCorrectionPatternIds(), QSet<QString>{"other"}) << c.name;
        expectStoredForms(defaults, c.name);
    }
}

// Each case ends in an error. Besides the message, the test checks that no stored value changed,
// that the dismissed patterns stayed and that nothing was announced.
TEST(SettingsStoreVocabularyTest, RefusedEditsLeaveEverythingStoredAsItWas) {
    const auto invalid = [](const char* reason) {
        return VocabularySyncError::invalidDocument(QString::fromUtf8(reason));
    };
    const QString newApp = QStringLiteral("org.example.new");
    // Valid by itself, so its refusal can only come from a limit. It names an application without
    // a list, which means approving it would add both a list and a rule.
    const CorrectionPatternCandidate fine = candidate("teh", "the", "", newApp, "");
    struct Case {
        const char* name;
        QList<AppVocabularyList> lists;
        QList<ApprovedCorrectionRule> rules;
        std::function<void(SettingsStore&)> edit;
        VocabularySyncError expected;
    };
    // These counts sit exactly on the limits. The setup import must accept them, and the edit
    // under test then goes one over.
    const auto lists100 = test::numberedLists(100);
    const auto rules1000 = test::numberedRules(1000);
    // The rule cases start from an empty store, so the faulty rule is the first, and the messages
    // count from 1. The list cases have no rules and the rule cases no lists, so only one limit
    // can be reached at a time.
    const std::vector<Case> cases = {
        {"101st list by setting it",
         lists100,
         {},
         [&](SettingsStore& s) { s.setAppVocabulary(newApp, "New", {}); },
         invalid("more than 100 application lists")},
        {"101st list by adding a term",
         lists100,
         {},
         [&](SettingsStore& s) { s.addVocabularyTerm("x", newApp); },
         invalid("more than 100 application lists")},
        {"101st list by replacing a scope",
         lists100,
         {},
         [&](SettingsStore& s) { s.replaceVocabularyScope(newApp, std::nullopt, {"x"}, {}); },
         invalid("more than 100 application lists")},
        {"101st list by approving",
         lists100,
         {},
         [&](SettingsStore& s) {
             s.approveCorrectionCandidateAndAddVocabulary(fine, utcMilliseconds(0));
         },
         invalid("more than 100 application lists")},
        {"1001st rule by replacing a scope",
         {},
         rules1000,
         [&](SettingsStore& s) {
             s.replaceVocabularyScope(newApp, std::nullopt, {}, {{"a", "b"}});
         },
         invalid("more than 1000 correction rules")},
        {"1001st rule by approving",
         {},
         rules1000,
         [&](SettingsStore& s) {
             s.approveCorrectionCandidateAndAddVocabulary(fine, utcMilliseconds(0));
         },
         invalid("more than 1000 correction rules")},
        {"misheard form of 65 characters",
         {},
         {},
         [&](SettingsStore& s) {
             // The term "x" is valid and would be stored if the parts were written one after the
             // other. The unchanged snapshot shows that the rule is checked before anything is
             // written.
             s.replaceVocabularyScope(std::nullopt, std::nullopt, {"x"},
                                      {{QString(65, QLatin1Char('m')), "x"}});
         },
         invalid("correction rule 1: its phrase is longer than 64 characters")},
        {"misheard form with a zero-width space",
         {},
         {},
         [&](SettingsStore& s) {
             s.replaceVocabularyScope(kEditor, "Editor", {"ac"}, {{"a\u200Bc", "ac"}});
         },
         invalid("correction rule 1: its phrase contains a control or invisible formatting "
                 "character")},
        {"candidate whose replacement contains its phrase",
         {},
         {},
         [&](SettingsStore& s) {
             // The replacement "xaby" has the phrase "ab" inside it, which validation does not
             // allow.
             s.approveCorrectionCandidateAndAddVocabulary(candidate("ab", "xaby", "", {}, ""),
                                                          utcMilliseconds(0));
         },
         invalid("correction rule 1: its replacement contains its phrase")},
        {"import of schema 2",
         {},
         {},
         [&](SettingsStore& s) {
             VocabularyDocument d = makeDocument();
             // An unknown schema has an error of its own, carrying the number found, and is not
             // reported as an invalid document.
             d.schemaVersion = 2;
             s.replaceVocabularyDocument(d);
         },
         VocabularySyncError::unsupportedSchema(2)},
        {"import of a negative revision",
         {},
         {},
         [&](SettingsStore& s) {
             VocabularyDocument d = makeDocument();
             d.revision = -1;
             s.replaceVocabularyDocument(d);
         },
         invalid("the revision is negative")},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        UserDefaults& defaults = *platform->defaults;
        SettingsStore store(*platform->defaults, events);
        VocabularyDocument document = makeDocument();
        document.appVocabularies = c.lists;
        document.approvedCorrectionRules = c.rules;
        store.replaceVocabularyDocument(document);
        // Dismisses the pattern that two kinds of case try to approve. Approval normally takes it
        // off this list, so the snapshot would show a refusal that came too late.
        store.setDismissedCorrectionPatternIds({fine.key().stableIdentifier()});
        const StoredVocabulary before = storedVocabulary(defaults);
        int announced = 0;
        // Connected after the setup import, so the announcement of that write is not counted.
        QObject::connect(&events, &ApplicationEvents::vocabularyDidChange,
                         [&announced] { ++announced; });

        EXPECT_EQ(describe(thrownError([&] { c.edit(store); })), describe(c.expected)) << c.name;
        EXPECT_EQ(storedVocabulary(defaults), before) << c.name;
        EXPECT_EQ(announced, 0) << c.name;
    }
}

// The recogniser's terms follow the stored vocabulary: every write is announced once, after
// the document is stored, so that a listener reads the new terms.
TEST(SettingsStoreVocabularyTest, EveryStoredWriteIsAnnouncedOnceItIsStored) {
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> edit;
        QStringList expectedGlobal;
    };
    // The second case changes no term, yet the stored revision rises, so it is announced like the
    // others. Edits to an application's list are announced too, although the global terms recorded
    // here stay the same.
    const std::vector<Case> cases = {
        {"a term added",
         [](SettingsStore& s) { s.addVocabularyTerm("Kubernetes", {}); },
         {"base", "Kubernetes"}},
        {"a term already there (the revision still rises)",
         [](SettingsStore& s) { s.addVocabularyTerm("base", {}); },
         {"base"}},
        {"an application's list set",
         [](SettingsStore& s) { s.setAppVocabulary(kEditor, "Editor", {"Redis"}); },
         {"base"}},
        {"an application's list removed",
         [](SettingsStore& s) { s.removeAppVocabulary(kMail); },
         {"base"}},
        {"a scope replaced",
         [](SettingsStore& s) { s.replaceVocabularyScope({}, {}, {"Nginx"}, {}); },
         {"Nginx"}},
        {"a candidate approved",
         [](SettingsStore& s) {
             s.approveCorrectionCandidateAndAddVocabulary(
                 candidate("jason", "JSON", "p", std::nullopt, "ja-JP"), utcMilliseconds(0));
         },
         {"base", "JSON"}},
        {"an import",
         [](SettingsStore& s) {
             VocabularyDocument d = makeDocument();
             d.globalVocabulary = {"imported"};
             s.replaceVocabularyDocument(d);
         },
         {"imported"}},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        SettingsStore store(*platform->defaults, events);
        VocabularyDocument document = makeDocument();
        document.globalVocabulary = {"base"};
        document.appVocabularies = {AppVocabularyList{kMail, "Mail", {"Kafka"}}};
        // The import happens before the listener is connected, so the recorded list holds nothing
        // but the edit under test.
        store.replaceVocabularyDocument(document);
        QList<QStringList> heard;
        QObject::connect(&events, &ApplicationEvents::vocabularyDidChange, [&] {
            // The listener opens a new store, so it reads what is in the defaults and not what the
            // editing store holds in memory. An announcement sent before the write would record
            // the old terms. Constructing a store over a valid document writes nothing, so this
            // does not trigger another announcement.
            heard.append(
                SettingsStore(*platform->defaults, events).vocabularyDocument().globalVocabulary);
        });

        c.edit(store);
        // The listener runs during the edit, so the record is complete here. Comparing with a list
        // of one entry checks the number of announcements and the terms read at the same time.
        EXPECT_EQ(heard, QList<QStringList>{c.expectedGlobal}) << c.name;
    }
}

TEST(SettingsStoreVocabularyTest, ExportedVocabularyImportsBackWithoutChange) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    // The inputs are deliberately untidy: a combining accent here, then a blank name and a padded
    // term below. They are normalised when stored, and the export and import must not alter the
    // result any further.
    store.addVocabularyTerm(QStringLiteral("Cafe\u0301"), std::nullopt);
    store.addVocabularyTerm("Rust", kEditor);
    store.setAppVocabulary(kMail, " ", {"inbox", "  draft  "});
    store.replaceVocabularyScope(kEditor, "Editor", {"Rust", "GitHub"}, {{"git hub", "GitHub"}});
    store.approveCorrectionCandidateAndAddVocabulary(
        candidate("jason", "JSON", "p", kMail, "ja-JP"), utcMilliseconds(1'700'000'000'123));

    const VocabularyDocument current = store.vocabularyDocument();
    // The exchange form is written and read by its own codec, separate from the stored form, so
    // this checks that the two agree on the same document.
    const VocabularyDocument incoming =
        VocabularySyncCodec::decode(VocabularySyncCodec::encode(current));
    // A default-constructed preview stands for no differences.
    EXPECT_EQ(VocabularyImportPreview::compare(current, incoming), VocabularyImportPreview{});

    store.replaceVocabularyDocument(incoming);
    const VocabularyDocument imported = store.vocabularyDocument();
    // The revision rises with the import, yet the preview is still expected to be empty, because
    // it reports changes of content.
    EXPECT_EQ(VocabularyImportPreview::compare(current, imported), VocabularyImportPreview{});
    // The incoming revision equals the current one, so the raised value is the larger: the five
    // edits above give 5, and the import gives 6.
    EXPECT_EQ(imported.revision, current.revision + 1);
    EXPECT_EQ(imported.documentId, current.documentId);
}

} // namespace
} // namespace pemroy
