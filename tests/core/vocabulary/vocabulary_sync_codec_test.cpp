/*
 * Checks how a vocabulary is written to and read from an exchange file, how an import is compared
 * with the current vocabulary, and how malformed JSON is refused. One small document is the common
 * input: its encoded text is compared literally, then changed in single members or bytes to see
 * which error decoding throws. A helper turns that exception into a value, so that tables can hold
 * it beside the expected one. Later tests take documents through the file and the stored form in
 * turn, and require that nothing is altered on the way and that a refused file leaves the settings
 * store as it was.
 */
#include "core/coding/decoding_error.h"
#include "core/coding/settings_keys.h"
#include "core/storage/settings_store.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_import_preview.h"
#include "core/vocabulary/vocabulary_stored_form.h"
#include "core/vocabulary/vocabulary_sync_codec.h"
#include "core/vocabulary/vocabulary_sync_error.h"
#include "core/vocabulary/vocabulary_test_support.h"
#include "support/scoped_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

// Untidy on purpose: spaces around "GitHub" and before the first phrase, and a blank application
// name. Encoding cleans these up, so a decoded copy is not equal to this document but to its
// validated form.
VocabularyDocument smallDocument() {
    VocabularyDocument document;
    document.documentId = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    document.revision = 3;
    document.globalVocabulary = {QStringLiteral("東京"), QStringLiteral(" GitHub ")};
    document.appVocabularies = {{"com.example.editor", " ", {"Kotlin"}}};
    // The two rules cover both shapes of a rule. The first has an application and a time with
    // milliseconds, written as 1700000000.123; the second has no application and a time in whole
    // seconds, written as 978307200 without a fraction.
    document.approvedCorrectionRules = {
        ApprovedCorrectionRule{
            QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001")),
            QStringLiteral(" ぎっと"), "git", "p", QStringLiteral("com.example.editor"), "ja-JP",
            test::utcMilliseconds(1'700'000'000'123)},
        ApprovedCorrectionRule{
            QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002")), "teh", "the",
            "", std::nullopt, "", test::utcMilliseconds(978'307'200'000)},
    };
    document.updatedAt = test::utcMilliseconds(1'733'011'199'999);
    return document;
}

TEST(VocabularySyncCodecTest, WritesTheNormalizedCopyIndentedWithSortedMembers) {
    // The blank app name becomes the bundle identifier, the phrase and the global term are
    // trimmed, times count from 1970 and a rule without an application has no member for it.
    const QByteArray expected = R"({
    "appVocabularies": [
        {
            "appName": "com.example.editor",
            "bundleIdentifier": "com.example.editor",
            "terms": [
                "Kotlin"
            ]
        }
    ],
    "approvedCorrectionRules": [
        {
            "approvedAt": 1700000000.123,
            "id": "0A1B2C3D-0000-4000-8000-000000000001",
            "phrase": "ぎっと",
            "profileKey": "p",
            "replacement": "git",
            "sttLocale": "ja-JP",
            "targetAppBundleId": "com.example.editor"
        },
        {
            "approvedAt": 978307200,
            "id": "0A1B2C3D-0000-4000-8000-000000000002",
            "phrase": "teh",
            "profileKey": "",
            "replacement": "the",
            "sttLocale": ""
        }
    ],
    "documentID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "globalVocabulary": [
        "東京",
        "GitHub"
    ],
    "revision": 3,
    "schemaVersion": 1,
    "updatedAt": 1733011199.999
}
)";
    // Both sides are turned into std::string, which GoogleTest prints as text, so a difference can
    // be found by its line.
    EXPECT_EQ(VocabularySyncCodec::encode(smallDocument()).toStdString(), expected.toStdString());
}

TEST(VocabularySyncCodecTest, EncodingRefusesAnInvalidDocument) {
    VocabularyDocument unsupported = smallDocument();
    unsupported.schemaVersion = 2;
    VocabularyDocument badRule = smallDocument();
    // The phrase is "ぎっと" once its leading space is trimmed, and the new replacement begins with
    // it. The expected message counts rules from one, so index 0 is "correction rule 1".
    badRule.approvedCorrectionRules[0].replacement = QStringLiteral("ぎっとgit");
    struct Case {
        const char* name;
        VocabularyDocument document;
        VocabularySyncError expected;
    };
    const std::vector<Case> cases = {
        {"schema 2", unsupported, VocabularySyncError::unsupportedSchema(2)},
        {"replacement containing its phrase", badRule,
         VocabularySyncError::invalidDocument(
             QStringLiteral("correction rule 1: its replacement contains its phrase"))},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its value matters, not only its type: both rows
        // throw the same type with different contents. ADD_FAILURE covers an encode that returns
        // normally, which would otherwise pass unnoticed.
        try {
            VocabularySyncCodec::encode(c.document);
            ADD_FAILURE() << c.name << ": encoded";
        } catch (const VocabularySyncError& error) {
            EXPECT_EQ(error, c.expected) << c.name << ": " << error.what();
        }
    }
}

TEST(VocabularySyncCodecTest, DecodesWhatItEncodes) {
    // Validated first, because encoding writes the cleaned copy; compared with smallDocument()
    // itself, " GitHub " would already differ from "GitHub".
    const VocabularyDocument valid = VocabularyDocumentValidator::validate(smallDocument());
    EXPECT_EQ(VocabularySyncCodec::decode(VocabularySyncCodec::encode(valid)), valid);
}

// An empty result means that the data was decoded. Exceptions of other types are not caught and
// fail the calling test.
std::optional<VocabularySyncError> decodingError(const QByteArray& data) {
    try {
        VocabularySyncCodec::decode(data);
        return std::nullopt;
    } catch (const VocabularySyncError& error) {
        return error;
    }
}

TEST(VocabularySyncCodecTest, TellsUnreadableFilesFromInvalidDocuments) {
    const QJsonObject valid =
        QJsonDocument::fromJson(VocabularySyncCodec::encode(smallDocument())).object();
    // Works on a copy of the valid object, so one row's change cannot reach the next and each row
    // differs from a good file only by what it names.
    const auto changed = [&valid](const std::function<void(QJsonObject&)>& change) {
        QJsonObject object = valid;
        change(object);
        return QJsonDocument(object).toJson();
    };
    // Changes the second rule, which has no application, so inserting "targetAppBundleId" adds a
    // member instead of replacing one.
    const auto changedRule = [&changed](const char* key, const QJsonValue& value) {
        return changed([key, value](QJsonObject& o) {
            QJsonArray rules = o.value("approvedCorrectionRules").toArray();
            QJsonObject rule = rules[1].toObject();
            rule.insert(QLatin1String(key), value);
            rules[1] = rule;
            o.insert("approvedCorrectionRules", rules);
        });
    };
    // One rule more than the 1000 allowed, with times in the form the file uses, so that the
    // number of rules is what gets refused.
    QJsonArray manyRules;
    for (const ApprovedCorrectionRule& rule : test::numberedRules(1001)) {
        manyRules.append(toJson(rule, JsonDateForm::secondsSince1970));
    }
    const VocabularySyncError invalidJSON = VocabularySyncError::invalidJSON();
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<VocabularySyncError> expected;
    };
    // There are three outcomes. A file whose members are absent or of the wrong type is unreadable
    // and gives invalidJSON, even for a well-formed date string, since times are numbers here. A
    // readable file that breaks a rule of the vocabulary gives an error naming that rule. An empty
    // expectation means that the file must decode: unknown members are ignored, and a null
    // application counts as none.
    const std::vector<Case> cases = {
        {"not JSON", "vocabulary", invalidJSON},
        {"empty file", "", invalidJSON},
        {"top-level array", "[]", invalidJSON},
        {"without updatedAt", changed([](QJsonObject& o) { o.remove("updatedAt"); }), invalidJSON},
        {"updatedAt as a date string",
         changed([](QJsonObject& o) { o.insert("updatedAt", "2024-12-01T00:00:00Z"); }),
         invalidJSON},
        {"malformed document identifier",
         changed([](QJsonObject& o) { o.insert("documentID", "not-a-uuid"); }), invalidJSON},
        {"terms holding a number", changed([](QJsonObject& o) {
             // The list is complete apart from its terms, so the number among them is the only
             // reason to refuse it.
             o.insert("appVocabularies",
                      QJsonArray{QJsonObject{
                          {"bundleIdentifier", "a"}, {"appName", "A"}, {"terms", QJsonArray{1}}}});
         }),
         invalidJSON},
        {"rule without replacement", changed([](QJsonObject& o) {
             QJsonArray rules = o.value("approvedCorrectionRules").toArray();
             QJsonObject rule = rules[0].toObject();
             rule.remove("replacement");
             rules[0] = rule;
             o.insert("approvedCorrectionRules", rules);
         }),
         invalidJSON},
        {"schema version 2", changed([](QJsonObject& o) { o.insert("schemaVersion", 2); }),
         VocabularySyncError::unsupportedSchema(2)},
        {"1001 rules",
         changed([&manyRules](QJsonObject& o) { o.insert("approvedCorrectionRules", manyRules); }),
         VocabularySyncError::invalidDocument(QStringLiteral("more than 1000 correction rules"))},
        {"negative revision", changed([](QJsonObject& o) { o.insert("revision", -1); }),
         VocabularySyncError::invalidDocument(QStringLiteral("the revision is negative"))},
        {"extra members at every level", changed([](QJsonObject& o) {
             o.insert("exportedBy", "someone");
             QJsonArray lists = o.value("appVocabularies").toArray();
             QJsonObject list = lists[0].toObject();
             list.insert("icon", QJsonObject{});
             lists[0] = list;
             o.insert("appVocabularies", lists);
         }),
         std::nullopt},
        {"null application", changedRule("targetAppBundleId", QJsonValue::Null), std::nullopt},
        {"application as a number", changedRule("targetAppBundleId", 5), invalidJSON},
    };
    for (const Case& c : cases) {
        const std::optional<VocabularySyncError> error = decodingError(c.data);
        // Whether there is an error is compared first; the errors themselves are compared only
        // when both exist, as dereferencing an empty optional is undefined.
        EXPECT_EQ(error.has_value(), c.expected.has_value()) << c.name;
        if (error && c.expected) {
            EXPECT_EQ(*error, *c.expected) << c.name << ": " << error->what();
        }
    }
    // The table shows only that null is accepted. This checks what it becomes: no application, not
    // an empty identifier.
    const VocabularyDocument nullApp =
        VocabularySyncCodec::decode(changedRule("targetAppBundleId", QJsonValue::Null));
    EXPECT_EQ(nullApp.approvedCorrectionRules[1].targetAppBundleId, std::nullopt);
}

TEST(VocabularyImportPreviewTest, CountsWhatAnImportWouldChange) {
    // The rows below change a copy of this document. It has two global terms, two lists and two
    // rules, so the last row, which clears them all, must report 2 removed of each kind.
    const VocabularyDocument base = [] {
        VocabularyDocument document = makeDocument();
        document.globalVocabulary = {"b", "d"};
        document.appVocabularies = {{"com.a", "A", {"x", "y"}}, {"com.b", "B", {"z"}}};
        document.approvedCorrectionRules = {makeRule("ab", "AB"), makeRule("cd", "CD")};
        return document;
    }();
    using Change = std::function<void(VocabularyDocument&)>;
    struct Case {
        const char* name;
        Change change;
        VocabularyImportPreview expected;
    };
    // The eight numbers are global terms added and removed, then lists added, removed and changed,
    // then rules added, removed and changed. For a, b, c against b, d, the terms a and c are new
    // and d is gone, which gives 2 and 1. Lists are matched by bundle identifier and rules by id:
    // a new identifier counts as one removed and one added, any other difference as a change.
    const std::vector<Case> cases = {
        {"identical", [](VocabularyDocument&) {}, {}},
        {"only order, identity, revision and time differ",
         [](VocabularyDocument& d) {
             // Order is ignored among global terms, lists and rules, but not among the terms
             // inside one list, as a later row shows.
             std::reverse(d.globalVocabulary.begin(), d.globalVocabulary.end());
             std::reverse(d.appVocabularies.begin(), d.appVocabularies.end());
             std::reverse(d.approvedCorrectionRules.begin(), d.approvedCorrectionRules.end());
             d.documentId = QUuid::createUuid();
             d.revision = 99;
             d.updatedAt = d.updatedAt.addDays(3);
         },
         {}},
        {"global terms a, b, c against b, d",
         [](VocabularyDocument& d) {
             d.globalVocabulary = {"a", "b", "c"};
         },
         {2, 1, 0, 0, 0, 0, 0, 0}},
        {"repeated and canonically equal terms count once",
         [](VocabularyDocument& d) {
             // Only é is new here. Its composed and decomposed forms are one term, and the second
             // "d" repeats one that is already there, so the count of added terms is 1.
             d.globalVocabulary = {"b", "d", "d", QStringLiteral("\u00E9"),
                                   QStringLiteral("e\u0301")};
         },
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"list terms reordered is a change",
         [](VocabularyDocument& d) {
             d.appVocabularies[0].terms = {"y", "x"};
         },
         {0, 0, 0, 0, 1, 0, 0, 0}},
        {"list renamed is a change",
         [](VocabularyDocument& d) { d.appVocabularies[1].appName = "Bee"; },
         {0, 0, 0, 0, 1, 0, 0, 0}},
        {"list added and list removed",
         [](VocabularyDocument& d) { d.appVocabularies[1].bundleIdentifier = "com.c"; },
         {0, 0, 1, 1, 0, 0, 0, 0}},
        {"rule with a new replacement is a change",
         [](VocabularyDocument& d) { d.approvedCorrectionRules[0].replacement = "Ab"; },
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"rule approved a millisecond later is a change",
         [](VocabularyDocument& d) {
             d.approvedCorrectionRules[0].approvedAt =
                 d.approvedCorrectionRules[0].approvedAt.addMSecs(1);
         },
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"rule deleted and approved again",
         [](VocabularyDocument& d) { d.approvedCorrectionRules[1].id = QUuid::createUuid(); },
         {0, 0, 0, 0, 0, 1, 1, 0}},
        {"everything gone",
         [](VocabularyDocument& d) {
             d.globalVocabulary.clear();
             d.appVocabularies.clear();
             d.approvedCorrectionRules.clear();
         },
         {0, 2, 0, 2, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        VocabularyDocument incoming = base;
        c.change(incoming);
        const VocabularyImportPreview preview = VocabularyImportPreview::compare(base, incoming);
        EXPECT_EQ(preview, c.expected)
            << c.name << ": " << preview.addedGlobalTerms << preview.removedGlobalTerms
            << preview.addedAppLists << preview.removedAppLists << preview.changedAppLists
            << preview.addedRules << preview.removedRules << preview.changedRules;
    }
}

TEST(VocabularyImportPreviewTest, CompletesWithRepeatedIdentifiersInTheCurrentDocument) {
    VocabularyDocument current = makeDocument();
    const ApprovedCorrectionRule rule = makeRule("ab", "AB");
    // The current document holds one rule twice and two lists for one application, so looking up
    // by identifier finds more than one match. The comparison must still finish, and it must not
    // report the repeats as removed.
    current.approvedCorrectionRules = {rule, rule};
    // The first list is the one that equals the incoming list. Comparing with the second, which
    // holds "x", would report a changed list instead of none.
    current.appVocabularies = {{"com.a", "A", {}}, {"com.a", "A", {"x"}}};
    VocabularyDocument incoming = makeDocument();
    incoming.approvedCorrectionRules = {rule};
    incoming.appVocabularies = {{"com.a", "A", {}}};
    EXPECT_EQ(VocabularyImportPreview::compare(current, incoming), VocabularyImportPreview{});
}

// Times pass between the stored form (since 2001) and the file (since 1970); an export and
// import of an unchanged vocabulary must show nothing to import.
TEST(VocabularySyncCodecTest, ExportAndImportOfAnUnchangedVocabularyChangesNothing) {
    VocabularyDocument document = makeDocument();
    // One millisecond after the start of 2001, which is where the stored form begins to count, so
    // the times below are all positive in both forms.
    qint64 milliseconds = 978'307'200'001;
    for (int i = 0; i < 500; ++i) {
        // The steps are a little over 14 days and reach across more than 19 years in 500 rounds.
        // As 891 and 1000 have no common factor, the 500 times all end in different milliseconds.
        milliseconds += 1'234'567'891; // fractional seconds of every kind across the years
        document.approvedCorrectionRules.append(makeRule(QStringLiteral("p%1").arg(i),
                                                         QStringLiteral("r%1").arg(i), std::nullopt,
                                                         milliseconds));
    }
    document.updatedAt = test::utcMilliseconds(milliseconds + 7);

    // Most millisecond fractions have no exact binary value, so a reader has to round to the
    // nearest millisecond. If it cut off the rest instead, a time could end up one millisecond
    // early, and the preview counts even that as a changed rule.
    const VocabularyDocument stored =
        VocabularyStoredForm::decodeDocument(VocabularyStoredForm::encodeDocument(document));
    const VocabularyDocument imported =
        VocabularySyncCodec::decode(VocabularySyncCodec::encode(stored));
    EXPECT_EQ(VocabularyImportPreview::compare(stored, imported), VocabularyImportPreview{});
    // Stricter than the preview, which ignores the document's identifier, revision and time of
    // update.
    EXPECT_EQ(imported, document);

    // And back into the stored form after the import.
    const VocabularyDocument restored =
        VocabularyStoredForm::decodeDocument(VocabularyStoredForm::encodeDocument(imported));
    EXPECT_EQ(restored, document);
}

// One defect of the JSON text, made at the same place of the file and of the stored form.
struct JsonDefect {
    const char* name;
    std::function<QByteArray(QByteArray)> apply;
};

// Replaces every occurrence; an application identifier, for instance, stands in several members of
// the file. The check comes first because a text that does not occur would leave the data valid,
// and the test would then blame the decoder for accepting it.
QByteArray replacedText(QByteArray data, const QByteArray& from, const QByteArray& to) {
    EXPECT_TRUE(data.contains(from)) << from.toStdString();
    return data.replace(from, to);
}

// The first value of the member named key, written as `value`.
QByteArray replacedNumber(const QByteArray& data, const char* key, const char* value) {
    // Group 1 holds the key, the colon and an optional space, so the pattern fits both indented
    // and compact JSON. The rest takes in the whole number with sign, fraction and exponent.
    const QRegularExpression member(QStringLiteral("(\"%1\": ?)[-0-9.eE+]+").arg(key));
    // The match gives positions in UTF-16 units, so the replacement is made in the QString. In the
    // UTF-8 bytes the same positions would be wrong after text such as "東京".
    QString text = QString::fromUtf8(data);
    const QRegularExpressionMatch match = member.match(text);
    EXPECT_TRUE(match.hasMatch()) << key;
    // Group 1 is written back in front of the new value, so only the number changes. A key that
    // occurs twice, such as "approvedAt", is changed at its first place only, and one bad number
    // is enough to spoil the text.
    text.replace(match.capturedStart(), match.capturedLength(),
                 match.captured(1) + QString::fromLatin1(value));
    return text.toUtf8();
}

std::vector<JsonDefect> jsonDefects() {
    const auto text = [](const QByteArray& from, const QByteArray& to) {
        return [from, to](const QByteArray& data) { return replacedText(data, from, to); };
    };
    // The lambda keeps the two pointers, not copies of the text. That works because the callers
    // below pass string literals, which outlive this function; a pointer into a temporary would
    // dangle by the time the defect is applied.
    const auto number = [](const char* key, const char* value) {
        return [key, value](const QByteArray& data) { return replacedNumber(data, key, value); };
    };
    // The row with the NUL gives its length, 6, because a QByteArray made from a plain C string
    // would end at that byte. The number rows hold forms that JSON's grammar does not allow,
    // although many number parsers accept them. In the last two rows, C0 AF is an overlong form
    // and ED A0 80 an encoded surrogate, neither of which is valid UTF-8.
    return {
        {"raw tab in a global term", text("\"GitHub\"", "\"Git\tHub\"")},
        {"raw line feed in a list term", text("\"Kotlin\"", "\"Kot\nlin\"")},
        {"raw U+0001 in a rule phrase", text("ぎっと", "ぎっ\x01と")},
        {"raw NUL in a rule replacement", text("\"git\"", QByteArray("\"g\0it\"", 6))},
        {"escape \\x", text("\"Kotlin\"", "\"Kot\\x6cin\"")},
        {"unpaired high surrogate in a global term", text("\"GitHub\"", "\"Git\\ud800Hub\"")},
        {"unpaired high surrogate in a rule phrase", text("ぎっと", "ぎっ\\ud800と")},
        {"unpaired low surrogate in an application identifier",
         text("\"com.example.editor\"", "\"com.example.\\udfffeditor\"")},
        {"high surrogate before a letter", text("\"GitHub\"", "\"\\ud800\\u0041\"")},
        {"number .5", number("approvedAt", ".5")},
        {"number 1.", number("approvedAt", "1.")},
        {"number 3. as the revision", number("revision", "3.")},
        {"number +3", number("revision", "+3")},
        {"number 03", number("revision", "03")},
        {"trailing comma", text("\"GitHub\"", "\"GitHub\",")},
        {"invalid UTF-8", text("ぎっと", "\xC0\xAF")},
        {"encoded surrogate", text("ぎっと", "\xED\xA0\x80")},
    };
}

// Bytes that are not JSON are refused by every reader of the vocabulary, whatever Qt's
// lenient parser would make of them; an import of such a file leaves the stored vocabulary
// as it was, byte for byte.
TEST(VocabularySyncCodecTest, RefusesBytesThatAreNotJson) {
    test::ScopedPlatform platform;
    const UserDefaults& defaults = *platform->defaults;
    ApplicationEvents events;
    // Declared after the platform and the events it is built from, so it is destroyed before them.
    SettingsStore store(*platform->defaults, events);
    store.replaceVocabularyDocument(smallDocument());
    // Encoded from what the store gives back, not from smallDocument(), so the file describes the
    // vocabulary that is stored.
    const QByteArray file = VocabularySyncCodec::encode(store.vocabularyDocument());
    const QByteArray storedDocument =
        defaults.dataForKey(settings_keys::vocabularyDocument).value_or(QByteArray());
    // Reads the document and the three older values kept beside it, so an import that changed any
    // one of the four would be noticed.
    const auto storedBytes = [&defaults] {
        return std::make_tuple(defaults.dataForKey(settings_keys::vocabularyDocument),
                               defaults.stringArrayForKey(settings_keys::globalVocabulary),
                               defaults.dataForKey(settings_keys::appVocabularies),
                               defaults.dataForKey(settings_keys::approvedCorrectionRules));
    };
    const auto before = storedBytes();
    // The undamaged file and stored form have to decode first. Otherwise a refusal below could
    // come from the starting data and say nothing about the defect.
    ASSERT_NO_THROW(VocabularySyncCodec::decode(file));
    ASSERT_NO_THROW(VocabularyStoredForm::decodeDocument(storedDocument));

    for (const JsonDefect& defect : jsonDefects()) {
        const std::optional<VocabularySyncError> error = decodingError(defect.apply(file));
        EXPECT_EQ(error, VocabularySyncError::invalidJSON()) << defect.name << " in the file";
        // Reached only when the file was wrongly accepted. The comparison after it then shows
        // whether importing that file would have changed the stored bytes.
        if (!error) {
            // What an import of the file would have stored.
            store.replaceVocabularyDocument(VocabularySyncCodec::decode(defect.apply(file)));
        }
        EXPECT_TRUE(storedBytes() == before) << defect.name << " in the file";

        // The same defect in the stored form is reported as DecodingError, while the file's reader
        // reports it as a VocabularySyncError.
        EXPECT_THROW(VocabularyStoredForm::decodeDocument(defect.apply(storedDocument)),
                     DecodingError)
            << defect.name << " in the stored form";
    }
    // The older stored arrays beside the document.
    const VocabularyDocument document = store.vocabularyDocument();
    // These arrays have decoders of their own, so the document's refusals do not cover them. Each
    // is tried with one defect from the table: here a raw tab inside a string, below an unpaired
    // high surrogate.
    EXPECT_THROW(VocabularyStoredForm::decodeAppVocabularies(replacedText(
                     VocabularyStoredForm::encodeAppVocabularies(document.appVocabularies),
                     "\"Kotlin\"", "\"Kot\tlin\"")),
                 DecodingError);
    EXPECT_THROW(
        VocabularyStoredForm::decodeApprovedCorrectionRules(replacedText(
            VocabularyStoredForm::encodeApprovedCorrectionRules(document.approvedCorrectionRules),
            "ぎっと", "ぎっ\\ud800と")),
        DecodingError);
}

} // namespace
} // namespace pemroy
