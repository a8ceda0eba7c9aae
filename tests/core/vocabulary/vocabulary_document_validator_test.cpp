/*
 * Checks the validator that a vocabulary document passes before it is accepted. It either throws a
 * VocabularySyncError for the first fault it meets or returns a normalised copy. The tests fix the
 * order of the checks, the limits and the exact messages, then what the copy changes and what it
 * leaves alone. Terms are repaired or dropped, whereas identifiers, names and rules with bad text
 * make the whole document fail.
 */
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_sync_error.h"
#include "core/vocabulary/vocabulary_test_support.h"
#include "support/scoped_platform.h"

#include <functional>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

// Turns the exception into a value that a table can compare, with nullopt meaning accepted. Any
// other type of exception passes through and fails the test.
std::optional<VocabularySyncError> validationError(const VocabularyDocument& document) {
    try {
        VocabularyDocumentValidator::validate(document);
        return std::nullopt;
    } catch (const VocabularySyncError& error) {
        return error;
    }
}

// Reasons are part of an error's equality, so each expected text below must match the validator's
// wording exactly.
VocabularySyncError invalid(const char* reason) {
    return VocabularySyncError::invalidDocument(QString::fromUtf8(reason));
}

TEST(VocabularyDocumentValidatorTest, RejectsInTheDocumentedOrder) {
    // Builds a change that gives the document a single rule, which is why the messages for these
    // cases speak of rule 1. The strings are captured by value because the change runs after this
    // call has returned.
    const auto withRule = [](QString phrase, QString replacement) {
        return [phrase, replacement](VocabularyDocument& d) {
            d.approvedCorrectionRules = {makeRule(phrase, replacement)};
        };
    };
    struct Case {
        const char* name;
        std::function<void(VocabularyDocument&)> change;
        std::optional<VocabularySyncError> expected;
    };
    // The early cases combine faults to show which is reported first: schema, revision, number of
    // lists, number of rules. Further down, a rule's phrase and replacement are trimmed before
    // they are judged, so a tab at the ends passes while one inside is refused. Length counts
    // user-perceived characters: 64 decomposed kana are 128 code units and still pass. The
    // zero-width joiner is refused even inside an emoji.
    const std::vector<Case> cases = {
        {"empty document", [](VocabularyDocument&) {}, std::nullopt},
        {"schema 2", [](VocabularyDocument& d) { d.schemaVersion = 2; },
         VocabularySyncError::unsupportedSchema(2)},
        {"schema 0 even with a negative revision",
         [](VocabularyDocument& d) {
             d.schemaVersion = 0;
             // The version is checked first, since the meaning of other members depends on it; the
             // negative revision must not be what gets reported.
             d.revision = -1;
         },
         VocabularySyncError::unsupportedSchema(0)},
        {"revision 0", [](VocabularyDocument& d) { d.revision = 0; }, std::nullopt},
        {"largest revision",
         [](VocabularyDocument& d) { d.revision = std::numeric_limits<qint64>::max(); },
         std::nullopt},
        {"revision -1 before every other fault",
         [](VocabularyDocument& d) {
             // All three values are out of bounds, and only the revision may be named.
             d.revision = -1;
             d.appVocabularies = test::numberedLists(101);
             d.approvedCorrectionRules = test::numberedRules(1001);
         },
         invalid("the revision is negative")},
        {"100 lists and 1000 rules",
         [](VocabularyDocument& d) {
             // Both limits are inclusive, so exactly 100 lists and 1000 rules pass together.
             d.appVocabularies = test::numberedLists(100);
             d.approvedCorrectionRules = test::numberedRules(1000);
         },
         std::nullopt},
        {"101 lists before 1001 rules",
         [](VocabularyDocument& d) {
             d.appVocabularies = test::numberedLists(101);
             d.approvedCorrectionRules = test::numberedRules(1001);
         },
         invalid("more than 100 application lists")},
        {"1001 rules",
         [](VocabularyDocument& d) { d.approvedCorrectionRules = test::numberedRules(1001); },
         invalid("more than 1000 correction rules")},
        {"same bundle identifier twice",
         [](VocabularyDocument& d) {
             d.appVocabularies = {{"com.a", "A", {}}, {"com.a", "A2", {}}};
         },
         invalid("an application identifier is blank or appears twice")},
        {"canonically equal bundle identifiers",
         [](VocabularyDocument& d) {
             // The two identifiers differ in code points but are canonically equivalent, so they
             // count as the same application.
             d.appVocabularies = {{QStringLiteral("caf\u00E9"), "A", {}},
                                  {QStringLiteral("cafe\u0301"), "B", {}}};
         },
         invalid("an application identifier is blank or appears twice")},
        {"identifiers differing by a leading space",
         [](VocabularyDocument& d) {
             // Identifiers are compared as they stand, without trimming, so the leading space
             // makes a second application.
             d.appVocabularies = {{"com.a", "A", {}}, {" com.a", "A", {}}};
         },
         std::nullopt},
        {"bundle identifier of spaces",
         [](VocabularyDocument& d) {
             // Ideographic space and line break count as blank too, so nothing of this identifier
             // remains.
             d.appVocabularies = {{" \u3000\n", "A", {}}};
         },
         invalid("an application identifier is blank or appears twice")},
        {"duplicate rule identifiers before a bad rule",
         [](VocabularyDocument& d) {
             // The empty phrase and replacement would be refused on their own, so the expected
             // message proves that identifiers are compared before any rule's content.
             ApprovedCorrectionRule rule = makeRule("", "");
             // Copies share the id of the original, which is what makes them duplicates.
             d.approvedCorrectionRules = {rule, rule};
         },
         invalid("two correction rules have the same identifier")},
        {"empty profile key and locale pass", withRule("ab", "ba"), std::nullopt},
        {"phrase equal to replacement once trimmed", withRule(" git", "git\t"),
         invalid("correction rule 1: its replacement is the same as its phrase")},
        {"blank phrase", withRule(" ", "x"), invalid("correction rule 1: its phrase is empty")},
        {"empty replacement", withRule("x", ""),
         invalid("correction rule 1: its replacement is empty")},
        {"replacement contains the phrase", withRule("ab", "xaby"),
         invalid("correction rule 1: its replacement contains its phrase")},
        {"phrase of 64 characters", withRule(QString(64, QChar(0x3042)), "x"), std::nullopt},
        {"phrase of 65 characters", withRule(QString(65, QChar(0x3042)), "x"),
         invalid("correction rule 1: its phrase is longer than 64 characters")},
        {"replacement of 65 characters", withRule("x", QString(65, QLatin1Char('y'))),
         invalid("correction rule 1: its replacement is longer than 64 characters")},
        {"64 characters of decomposed kana", withRule(QStringLiteral("か\u3099").repeated(64), "x"),
         std::nullopt},
        {"zero-width space inside", withRule(QStringLiteral("a\u200Bb"), "x"),
         invalid("correction rule 1: its phrase contains a control or invisible formatting "
                 "character")},
        {"tab inside", withRule(QStringLiteral("a\tb"), "x"),
         invalid("correction rule 1: its phrase contains a control or invisible formatting "
                 "character")},
        {"tabs at the ends", withRule(QStringLiteral("\tab\t"), "x"), std::nullopt},
        // The log names the rule and says what is wrong with it.
        {"control character in the second rule's replacement",
         [](VocabularyDocument& d) {
             // The first rule is valid, and the message must say 2 because rules are counted from
             // 1. The bell character stands between two letters, where trimming cannot remove it.
             d.approvedCorrectionRules = {makeRule("ab", "ba"),
                                          makeRule("cd", QStringLiteral("d\ac"))};
         },
         invalid("correction rule 2: its replacement contains a control or invisible formatting "
                 "character")},
        {"emoji joined with ZWJ",
         withRule(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), "family"),
         invalid("correction rule 1: its phrase contains a control or invisible formatting "
                 "character")},
        {"canonically equal phrase and replacement",
         withRule(QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301")),
         invalid("correction rule 1: its replacement is the same as its phrase")},
    };
    for (const Case& c : cases) {
        VocabularyDocument document = makeDocument();
        c.change(document);
        const std::optional<VocabularySyncError> error = validationError(document);
        // A mismatch here is either a missing or an unexpected error. The texts are compared only
        // if both sides hold one, so an empty optional is not dereferenced.
        EXPECT_EQ(error.has_value(), c.expected.has_value()) << c.name;
        if (error && c.expected) {
            EXPECT_EQ(*error, *c.expected) << c.name << ": " << error->what();
        }
    }
}

TEST(VocabularyDocumentValidatorTest, ReturnsTheNormalizedCopy) {
    test::ScopedPlatform platform;
    VocabularyDocument document = makeDocument();
    document.revision = 7;
    for (int i = 0; i < 150; ++i) {
        document.globalVocabulary.append(QStringLiteral("term %1").arg(i));
    }
    // This term takes the first of the 100 places, so 99 remain for the numbered ones and the last
    // kept is "term 98". Its ends are trimmed and the inner run of spaces and tab becomes one
    // space.
    document.globalVocabulary.prepend(QStringLiteral("  spaced \t out "));
    // In the first list, the repeat, the empty term and the term of 51 characters are dropped,
    // leaving only "a". Its blank name is replaced by the identifier, leading space included,
    // whereas a name with some text keeps its outer spaces.
    document.appVocabularies = {
        {" com.spaced", QStringLiteral(" \u3000 "), {"a", "a", "", QString(51, 'x')}},
        {"com.named", QStringLiteral(" Named App "), {"b"}},
    };
    ApprovedCorrectionRule rule =
        makeRule(QStringLiteral("\t ぎっと \n"), QStringLiteral(" git "),
                 QStringLiteral(" com.app "), 5, QStringLiteral(" p "), QStringLiteral(" ja-JP "));
    document.approvedCorrectionRules = {rule};

    const VocabularyDocument valid = VocabularyDocumentValidator::validate(document);
    ASSERT_EQ(valid.globalVocabulary.size(), 100);
    EXPECT_EQ(valid.globalVocabulary.first(), QStringLiteral("spaced out"));
    EXPECT_EQ(valid.globalVocabulary.last(), QStringLiteral("term 98"));
    EXPECT_EQ(valid.appVocabularies,
              (QList<AppVocabularyList>{{" com.spaced", " com.spaced", {"a"}},
                                        {"com.named", " Named App ", {"b"}}}));
    // Only phrase and replacement are trimmed. Application, profile key and locale keep their
    // spaces, so the expected rule starts as a copy of the input.
    ApprovedCorrectionRule trimmed = rule;
    trimmed.phrase = QStringLiteral("ぎっと");
    trimmed.replacement = QStringLiteral("git");
    EXPECT_EQ(valid.approvedCorrectionRules, QList<ApprovedCorrectionRule>{trimmed});
    EXPECT_EQ(valid.documentId, document.documentId);
    EXPECT_EQ(valid.revision, 7);
    EXPECT_EQ(valid.updatedAt, document.updatedAt);
    // Validation is idempotent: a valid copy comes back unchanged.
    EXPECT_EQ(VocabularyDocumentValidator::validate(valid), valid);
}

// What validation passes is written as JSON that every reader of the vocabulary takes back, and
// those readers refuse unpaired surrogates.
TEST(VocabularyDocumentValidatorTest, RefusesTextThatIsNotUnicode) {
    test::ScopedPlatform platform;
    // A high surrogate needs a low one after it, and here the string ends instead.
    const QString lone = QStringLiteral("a") + QChar(0xD800);
    // Both halves are present but in the wrong order, so counting surrogates would not be enough
    // to find the fault.
    const QString reversed = QString(QChar(0xDC00)) + QChar(0xD800);
    using Change = std::function<void(VocabularyDocument&)>;
    struct Case {
        const char* name;
        Change change;
    };
    // One case for each kind of text other than terms. The expected message is the same for all of
    // them and names neither the field nor the rule.
    const std::vector<Case> cases = {
        {"bundle identifier",
         [&](VocabularyDocument& d) {
             d.appVocabularies = {{lone, "A", {}}};
         }},
        {"application name",
         [&](VocabularyDocument& d) {
             d.appVocabularies = {{"com.a", reversed, {}}};
         }},
        {"rule phrase",
         [&](VocabularyDocument& d) { d.approvedCorrectionRules = {makeRule(lone, "x")}; }},
        {"rule replacement",
         [&](VocabularyDocument& d) { d.approvedCorrectionRules = {makeRule("x", lone)}; }},
        {"rule application",
         [&](VocabularyDocument& d) { d.approvedCorrectionRules = {makeRule("x", "y", lone)}; }},
        {"rule profile",
         [&](VocabularyDocument& d) {
             d.approvedCorrectionRules = {makeRule("x", "y", std::nullopt, 0, lone)};
         }},
        {"rule locale",
         [&](VocabularyDocument& d) {
             d.approvedCorrectionRules = {makeRule("x", "y", std::nullopt, 0, "", lone)};
         }},
    };
    for (const Case& c : cases) {
        VocabularyDocument document = makeDocument();
        c.change(document);
        EXPECT_EQ(validationError(document),
                  invalid("a value holds text that is not valid Unicode"))
            << c.name;
    }

    // Terms are cleaned instead, as ever.
    VocabularyDocument terms = makeDocument();
    // In terms, the unpaired surrogate becomes the replacement character U+FFFD and the rest of
    // the term is kept, in the global list and in an application's list alike.
    terms.globalVocabulary = {lone};
    terms.appVocabularies = {{"com.a", "A", {lone}}};
    const VocabularyDocument valid = VocabularyDocumentValidator::validate(terms);
    EXPECT_EQ(valid.globalVocabulary, QStringList{QStringLiteral("a\uFFFD")});
    EXPECT_EQ(valid.appVocabularies.first().terms, QStringList{QStringLiteral("a\uFFFD")});
}

} // namespace
} // namespace pemroy
