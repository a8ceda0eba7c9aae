// The term editor's rows of one scope and the document they save back.
#include "core/text/canonical_text.h"
#include "core/vocabulary/term_replacement.h"
#include "core/vocabulary/vocabulary_scope_editor.h"
#include "core/vocabulary/vocabulary_test_support.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

// Passed as the time of saving. As it is fixed, the approval time of a rule made by a save can be
// compared exactly.
const QDateTime kNow = test::utcMilliseconds(1'800'000'000'000);
const QString kEditor = QStringLiteral("org.example.Editor");

QStringList numbered(const QString& prefix, int count) {
    QStringList terms;
    for (int i = 0; i < count; ++i) {
        terms.append(QStringLiteral("%1%2").arg(prefix).arg(i));
    }
    return terms;
}

// Hands back both halves of what load returned: the entries, which a test may have changed, and
// the origins, which stay as loaded. The application name is empty on purpose: the stored list's
// name "Editor" must survive such a save. The result is empty when the rows are refused.
std::optional<VocabularyDocument> save(const VocabularyDocument& document,
                                       const VocabularyScope& scope,
                                       const VocabularyScopeEditor::ScopeRows& rows) {
    return VocabularyScopeEditor::withRows(document, scope, QString(), rows.entries, rows.origins,
                                           kNow);
}

// Documents the editor must hand back exactly as they were when no row was touched, each a
// shape the editor's own rules would have mangled.
TEST(VocabularyScopeEditorTest, UntouchedRowsSaveTheScopeExactlyAsStored) {
    struct Case {
        const char* name;
        VocabularyDocument document;
        VocabularyScope scope;
    };
    std::vector<Case> cases;
    {
        // The 100 terms fill the list; the rules' terms were cut from it.
        VocabularyDocument document = makeDocument();
        // Treated as new input, the 100 terms and the five replacements Cut0 to Cut4 would make
        // 105 terms, more than withRows accepts. This save can succeed only if untouched rows are
        // not counted that way.
        document.globalVocabulary = numbered(QStringLiteral("term"), 100);
        for (int i = 0; i < 5; ++i) {
            document.approvedCorrectionRules.append(
                makeRule(QStringLiteral("said%1").arg(i), QStringLiteral("Cut%1").arg(i)));
        }
        cases.push_back(
            {"a full list and rules whose terms were cut", document, VocabularyScope::global()});
    }
    {
        // Learnt per locale: one misheard form, two rules.
        VocabularyDocument document = makeDocument();
        document.globalVocabulary = {QStringLiteral("AI")};
        // The first two rules share phrase and replacement and differ in locale and time; the last
        // two share only the phrase. Keeping one rule for each phrase, as is done for new rows,
        // would lose two of the four.
        document.approvedCorrectionRules = {
            makeRule(QStringLiteral("えーあい"), QStringLiteral("AI"), std::nullopt, 1, QString(),
                     QStringLiteral("ja-JP")),
            makeRule(QStringLiteral("えーあい"), QStringLiteral("AI"), std::nullopt, 2, QString(),
                     QStringLiteral("en-US")),
            makeRule(QStringLiteral("くらうど"), QStringLiteral("Claude"), std::nullopt, 3,
                     QStringLiteral("general"), QStringLiteral("ja-JP")),
            makeRule(QStringLiteral("くらうど"), QStringLiteral("Cloud"), std::nullopt, 4,
                     QStringLiteral("general"), QStringLiteral("en-US")),
        };
        cases.push_back({"one misheard form in two locales", document, VocabularyScope::global()});
    }
    {
        // A stored term with a comma is one term, not two. (A rule's term comes first in the
        // list, as its row does.)
        VocabularyDocument document = makeDocument();
        // New rows are split at commas, so "Smith, John" stays whole only because its row is
        // recognised as unchanged.
        document.appVocabularies = {{kEditor,
                                     QStringLiteral("Editor"),
                                     {QStringLiteral("Qt"), QStringLiteral("Smith, John")}}};
        document.approvedCorrectionRules = {makeRule(QStringLiteral("cute"), QStringLiteral("Qt"),
                                                     kEditor, 5, QStringLiteral("code"))};
        // Lies outside the edited scope, so a save that wrote the application's terms into the
        // global list would show up here.
        document.globalVocabulary = {QStringLiteral("Other")};
        cases.push_back(
            {"an application's list with a comma term", document, VocabularyScope::app(kEditor)});
    }
    for (const Case& c : cases) {
        const VocabularyScopeEditor::ScopeRows rows =
            VocabularyScopeEditor::load(c.document, c.scope);
        const std::optional<VocabularyDocument> saved = save(c.document, c.scope, rows);
        // ASSERT stops the test here, because the checks below dereference the optional.
        ASSERT_TRUE(saved) << c.name;
        EXPECT_TRUE(canonicallyEqualTexts(saved->globalVocabulary, c.document.globalVocabulary))
            << c.name;
        EXPECT_EQ(saved->appVocabularies, c.document.appVocabularies) << c.name;
        EXPECT_EQ(saved->approvedCorrectionRules, c.document.approvedCorrectionRules) << c.name;
    }
}

TEST(VocabularyScopeEditorTest, AnEditedRowGivesItsOwnRuleAndTheOthersKeepTheirs) {
    // Follows one set of loaded rows through three saves: the second row's term is changed, then
    // the first row's misheard form, then both are typed back. The second and third save start
    // from the document saved before them but still use the origins of the first load.
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = {QStringLiteral("AI"), QStringLiteral("Kotlin")};
    // These two rules look alike in the editor, with the same misheard form and the same term.
    // Only details that a row does not show, such as locale and time, set them apart.
    const ApprovedCorrectionRule japanese = makeRule(
        QStringLiteral("えーあい"), QStringLiteral("AI"), std::nullopt, 1, QString(), "ja-JP");
    const ApprovedCorrectionRule english = makeRule(
        QStringLiteral("えーあい"), QStringLiteral("AI"), std::nullopt, 2, QString(), "en-US");
    const ApprovedCorrectionRule editor =
        makeRule(QStringLiteral("cute"), QStringLiteral("Qt"), kEditor);
    document.approvedCorrectionRules = {editor, japanese, english};
    VocabularyScopeEditor::ScopeRows rows =
        VocabularyScopeEditor::load(document, VocabularyScope::global());
    // One row for each of the two global rules and one for Kotlin. "AI" has no row of its own,
    // since the rules' rows already show it, and the rule for "cute" belongs to the application's
    // scope. The indices used below depend on this order.
    ASSERT_EQ(rows.entries.size(), 3);

    // Row 1 is the English rule's row; row 0 still stands for the Japanese one.
    rows.entries[1].term = QStringLiteral("A.I.");
    std::optional<VocabularyDocument> saved = save(document, VocabularyScope::global(), rows);
    ASSERT_TRUE(saved);
    // The edited row's form is claimed by the untouched row before it: no second rule for it.
    ASSERT_EQ(saved->approvedCorrectionRules.size(), 2);
    // A rule of another scope passes through a global save unchanged and keeps its place at the
    // front.
    EXPECT_EQ(saved->approvedCorrectionRules[0], editor);
    EXPECT_EQ(saved->approvedCorrectionRules[1], japanese);
    EXPECT_EQ(saved->globalVocabulary, QStringList({QStringLiteral("AI"), QStringLiteral("A.I."),
                                                    QStringLiteral("Kotlin")}));

    rows.entries[0].misheard = QStringLiteral("えいあい");
    // The misheard form of row 0 no longer matches its origin, so the row stops standing for the
    // Japanese rule and gets a new one.
    saved = save(*saved, VocabularyScope::global(), rows);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->approvedCorrectionRules.size(), 3);
    // This refers into saved, so it has to be read before saved is assigned again below.
    const ApprovedCorrectionRule& made = saved->approvedCorrectionRules[1];
    // A made rule takes over nothing but the row's two texts. It has a new identifier, empty
    // profile and locale instead of "ja-JP", no application, and the time of this save.
    EXPECT_NE(made.id, japanese.id);
    EXPECT_EQ(made.phrase, QStringLiteral("えいあい"));
    EXPECT_EQ(made.replacement, QStringLiteral("AI"));
    EXPECT_EQ(made.profileKey, QString());
    EXPECT_EQ(made.sttLocale, QString());
    EXPECT_EQ(made.targetAppBundleId, std::nullopt);
    EXPECT_EQ(made.approvedAt, kNow);
    // Row 0 has given up this form, so the edited row 1 can claim it and now gets the rule that
    // the first save withheld.
    EXPECT_EQ(saved->approvedCorrectionRules[2].phrase, QStringLiteral("えーあい"));

    // Typed back to what was loaded: the stored rules return as they were.
    rows.entries[0].misheard = QStringLiteral("えーあい");
    rows.entries[1].term = QStringLiteral("AI");
    // By now the saved document holds neither the Japanese nor the English rule. They can come
    // back with their identifiers, locales and times only from the origins kept in rows, so a
    // caller has to keep those as long as the rows are being edited.
    saved = save(*saved, VocabularyScope::global(), rows);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->approvedCorrectionRules, document.approvedCorrectionRules);
}

TEST(VocabularyScopeEditorTest, NewRowsFollowTheEditorsRules) {
    // Each row gets a fresh identifier, so it matches no stored row and is treated as typed by the
    // user.
    const auto row = [](const QString& term, const QString& misheard = QString()) {
        return TermEntry{QUuid::createUuid(), term, misheard};
    };
    struct Case {
        const char* name;
        QList<TermEntry> rows;
        QStringList terms;
        QList<TermReplacement> rules;
    };
    // Terms are split at commas and line breaks, but a misheard form is not: "git\nhub" simply
    // gives no rule, and the term is stored all the same. When two rows claim one misheard form
    // the first wins, so "Kafe" is stored as a term without a rule. "Café" may replace "café"
    // because the two differ in case; "GitHub" may not replace "Git", which it contains, and the
    // file encoder refuses such a rule too.
    const std::vector<Case> cases = {
        {"commas and line breaks in a pasted term",
         {row(QStringLiteral("Rust, Go\nZig"))},
         {"Rust", "Go", "Zig"},
         {}},
        {"a pasted misheard form with a line break gives no rule",
         {row(QStringLiteral("GitHub"), QStringLiteral("git\nhub"))},
         {"GitHub"},
         {}},
        {"a misheard form over 64 characters gives no rule",
         {row(QStringLiteral("GitHub"), QString(65, QLatin1Char('g')))},
         {"GitHub"},
         {}},
        {"a format character in the term gives no rule",
         {row(QStringLiteral("Git\u200BHub"), QStringLiteral("ぎっとはぶ"))},
         {QStringLiteral("Git\u200BHub")},
         {}},
        {"composed and decomposed forms are one term",
         {row(QStringLiteral("Caf\u00E9")), row(QStringLiteral("Cafe\u0301"))},
         {QStringLiteral("Caf\u00E9")},
         {}},
        {"composed and decomposed misheard forms are one form",
         {row(QStringLiteral("Café"), QStringLiteral("caf\u00E9")),
          row(QStringLiteral("Kafe"), QStringLiteral("cafe\u0301"))},
         {QStringLiteral("Café"), QStringLiteral("Kafe")},
         {{QStringLiteral("caf\u00E9"), QStringLiteral("Café")}}},
        {"the term containing its misheard form stores the term only",
         {row(QStringLiteral("GitHub"), QStringLiteral("Git"))},
         {"GitHub"},
         {}},
        {"a misheard form without term stores nothing",
         {row(QString(), QStringLiteral("x"))},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // With no origins, none of these rows counts as loaded, so the rules for new input apply
        // to them all.
        const std::optional<VocabularyDocument> saved = VocabularyScopeEditor::withRows(
            makeDocument(), VocabularyScope::global(), QString(), c.rows, {}, kNow);
        ASSERT_TRUE(saved) << c.name;
        EXPECT_TRUE(canonicallyEqualTexts(saved->globalVocabulary, c.terms)) << c.name;
        QList<TermReplacement> rules;
        // Reduced to phrase and replacement, since the identifiers of made rules cannot be known
        // in advance.
        for (const ApprovedCorrectionRule& rule : saved->approvedCorrectionRules) {
            rules.append(TermReplacement{rule.phrase, rule.replacement});
        }
        EXPECT_EQ(rules, c.rules) << c.name;
    }
}

TEST(VocabularyScopeEditorTest, RowsGivingMoreThanOneHundredTermsAreRefused) {
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = numbered(QStringLiteral("term"), 100);
    VocabularyScopeEditor::ScopeRows rows =
        VocabularyScopeEditor::load(document, VocabularyScope::global());
    // With the 100 loaded terms this makes 101. The save is refused as a whole and gives no
    // document, unlike VocabularyParser::sanitize, which cuts a long list and logs it.
    rows.entries.append(TermEntry{QUuid::createUuid(), QStringLiteral("one more"), QString()});
    EXPECT_FALSE(save(document, VocabularyScope::global(), rows));

    // A pasted list counts by the terms it gives, and repeats count once.
    rows.entries.last().term = QStringLiteral("term1, term2");
    EXPECT_TRUE(save(document, VocabularyScope::global(), rows));
}

TEST(VocabularyScopeEditorTest, ANewRowForAnApplicationWithoutListCreatesItsList) {
    VocabularyDocument document = makeDocument();
    // Here the application name matters: the document has no list for this application yet, and
    // the new list takes its name from this argument.
    const std::optional<VocabularyDocument> saved = VocabularyScopeEditor::withRows(
        document, VocabularyScope::app(kEditor), QStringLiteral("Editor"),
        {TermEntry{QUuid::createUuid(), QStringLiteral("Qt"), QStringLiteral("cute")}}, {}, kNow);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->appVocabularies.size(), 1);
    EXPECT_EQ(saved->appVocabularies[0],
              (AppVocabularyList{kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt")}}));
    ASSERT_EQ(saved->approvedCorrectionRules.size(), 1);
    // The rule is tied to the application whose rows were saved, not made global.
    EXPECT_EQ(saved->approvedCorrectionRules[0].targetAppBundleId, kEditor);
}

TEST(VocabularyScopeEditorTest, RoomForATermCountsTheCleanedTermAndTheLimits) {
    VocabularyDocument document = makeDocument();
    // Both limits are reached at once: 100 global terms and 100 application lists. What still fits
    // is therefore either a term already there or a term for a list that exists.
    document.globalVocabulary = numbered(QStringLiteral("term"), 100);
    document.appVocabularies = test::numberedLists(100);
    using VocabularyScopeEditor::hasRoomForTerm;
    // Cleaned, this is "term7", which is in the full list already and takes no extra place. "new"
    // would be term 101.
    EXPECT_TRUE(hasRoomForTerm(document, VocabularyScope::global(), QStringLiteral(" term7 ")));
    EXPECT_FALSE(hasRoomForTerm(document, VocabularyScope::global(), QStringLiteral("new")));
    // This application has a list with places left. The one asked about next has none, and
    // creating it would make 101 lists.
    EXPECT_TRUE(hasRoomForTerm(document, VocabularyScope::app(QStringLiteral("com.example.app3")),
                               QStringLiteral("new")));
    EXPECT_FALSE(hasRoomForTerm(document, VocabularyScope::app(QStringLiteral("org.new.App")),
                                QStringLiteral("new")));
    // The list has room, but a term of 51 characters is over the limit of 50 and would not be
    // kept, so the answer is no.
    EXPECT_FALSE(hasRoomForTerm(document, VocabularyScope::app(QStringLiteral("com.example.app3")),
                                QString(51, QLatin1Char('x'))));
}

} // namespace
} // namespace pemroy
