// The term editor of the vocabulary settings against a real settings file: scopes, rows, and
// the stored vocabulary an edit must never lose.
#include "core/settings/vocabulary_settings_fixture.h"

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

using test::kEditor;

// Numbers from 0 without padding, so numbered("term", 100) runs from "term0" to "term99". The
// terms are distinct, and tests that fill a list to its limit depend on that count.
QStringList numbered(const QString& prefix, int count) {
    QStringList terms;
    for (int i = 0; i < count; ++i) {
        terms.append(QStringLiteral("%1%2").arg(prefix).arg(i));
    }
    return terms;
}

class VocabularyTermsTest : public test::VocabularySettingsTest {};

TEST_F(VocabularyTermsTest, OpeningShowsTheGlobalRowsRulesFirstAndWritesNothing) {
    VocabularyDocument document = makeDocument();
    // Two terms and two rules make just two rows. "AI" is both a listed term and the target of an
    // unscoped rule, so it shows once, with its misheard form, ahead of "Kotlin" although "Kotlin"
    // is stored first. The rule scoped to kEditor stays out of the global rows.
    document.globalVocabulary = {QStringLiteral("Kotlin"), QStringLiteral("AI")};
    document.approvedCorrectionRules = {
        makeRule(QStringLiteral("えーあい"), QStringLiteral("AI")),
        makeRule(QStringLiteral("cute"), QStringLiteral("Qt"), kEditor)};
    storeDocument(document);
    // Comparing raw bytes also catches a save that changes nothing but the revision.
    const QByteArray before = settingsFile();

    const VocabularySettings& settings = open();
    ASSERT_EQ(settings.termEntries().size(), 2);
    EXPECT_EQ(settings.termEntries()[0].term, QStringLiteral("AI"));
    EXPECT_EQ(settings.termEntries()[0].misheard, QStringLiteral("えーあい"));
    EXPECT_EQ(settings.termEntries()[1].term, QStringLiteral("Kotlin"));
    EXPECT_TRUE(settings.selectedVocabularyScope().isGlobal());
    EXPECT_EQ(settingsFile(), before);
}

// A keystroke in one row used to store only the first 100 terms (rule rows first) and the
// first rule of each misheard form: rules learnt per locale and terms past the cut vanished.
TEST_F(VocabularyTermsTest, TypingInOneRowKeepsEveryOtherStoredTermAndRule) {
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = numbered(QStringLiteral("term"), 100);
    for (int i = 0; i < 5; ++i) {
        document.approvedCorrectionRules.append(
            makeRule(QStringLiteral("said%1").arg(i), QStringLiteral("Cut%1").arg(i)));
    }
    // These two rules share a misheard form and differ in locale and term. Code that keys rules by
    // misheard form alone would drop one of them.
    document.approvedCorrectionRules.append(makeRule(QStringLiteral("えーあい"),
                                                     QStringLiteral("AI"), std::nullopt, 1,
                                                     QStringLiteral("general"), "ja-JP"));
    document.approvedCorrectionRules.append(makeRule(
        QStringLiteral("えーあい"), QStringLiteral("A.I."), std::nullopt, 2, QString(), "en-US"));
    storeDocument(document);
    // Read back from the store, so the revision compared below is the one the edit starts from.
    const VocabularyDocument before = stored();

    VocabularySettings& settings = open();
    // 7 rules and 100 terms, with no rule target among the terms, give 107 rows. Rules take rows 0
    // to 6 and terms rows 7 to 106, so row 106 is "term99".
    ASSERT_EQ(settings.termEntries().size(), 107);
    ASSERT_EQ(settings.termEntries().last().term, QStringLiteral("term99"));
    settings.setTermAt(106, QStringLiteral("term99x"));

    const VocabularyDocument after = stored();
    // One keystroke is one save, so the revision rises by exactly one.
    EXPECT_EQ(after.revision, before.revision + 1);
    EXPECT_EQ(after.approvedCorrectionRules, before.approvedCorrectionRules);
    // The edited term must keep its place: only the last element differs, and the order of the
    // other 99 is compared too.
    QStringList expected = before.globalVocabulary;
    expected.last() = QStringLiteral("term99x");
    EXPECT_EQ(after.globalVocabulary, expected);
    EXPECT_FALSE(settings.termEntriesErrorMessage());
}

TEST_F(VocabularyTermsTest, ADocumentTheStoreCannotTakeKeepsTheStoredOneAndTheRows) {
    VocabularyDocument document = makeDocument();
    // Both lists start exactly full, 100 terms and 1000 rules, so one more of either is refused.
    document.globalVocabulary = numbered(QStringLiteral("term"), 100);
    document.approvedCorrectionRules = test::numberedRules(1000);
    storeDocument(document);
    VocabularySettings& settings = open();

    // The 101st term.
    settings.addTermEntry();
    // Taken after the blank row is added, so the comparison covers the refused term alone.
    const QByteArray full = settingsFile();
    const int row = static_cast<int>(settings.termEntries().size()) - 1;
    settings.setTermAt(row, QStringLiteral("one more"));
    EXPECT_EQ(settingsFile(), full);
    // A refused save leaves the typed text in its row, so a later edit can still store it.
    EXPECT_EQ(settings.termAt(row), QStringLiteral("one more"));
    EXPECT_EQ(settings.termEntriesErrorMessage(),
              test::text(QStringLiteral("settings.vocabulary.tooManyTerms")));

    // Emptying a term row (after the 1,000 rule rows) makes room and stores the new row; the
    // 1001st rule is refused the same way.
    ASSERT_EQ(settings.termAt(1000), QStringLiteral("term0"));
    // A save covers all the rows, not just the edited one: with "term0" gone, 99 old terms plus
    // "one more" make 100 and fit. The emptied row stays in the list until a reload, so `row`
    // still points at the new entry.
    settings.setTermAt(1000, QString());
    EXPECT_FALSE(settings.termEntriesErrorMessage());
    EXPECT_TRUE(stored().globalVocabulary.contains(QStringLiteral("one more")));
    const QByteArray accepted = settingsFile();
    // A misheard form turns the term into a rule, the 1001st. This refusal reports the general
    // save error, not the one for too many terms.
    settings.setMisheardAt(row, QStringLiteral("one moa"));
    EXPECT_EQ(settingsFile(), accepted);
    EXPECT_EQ(settings.misheardAt(row), QStringLiteral("one moa"));
    EXPECT_EQ(settings.termEntriesErrorMessage(),
              test::text(QStringLiteral("settings.vocabulary.saveFailed")));
    EXPECT_EQ(stored().approvedCorrectionRules.size(), 1000);
}

TEST_F(VocabularyTermsTest, RowsFollowTheEditorsRulesAfterTheNextLoad) {
    VocabularySettings& settings = open();
    settings.addTermEntry();
    ASSERT_EQ(settings.focusedTermEntryId(), settings.termEntries()[0].id);
    // Read after the first row is added, so that call is not counted in the difference checked
    // below.
    const qint64 revision = stored().revision;
    // Comma and newline both separate terms: this one row comes back from a reload as "Rust", "Go"
    // and "Zig".
    settings.setTermAt(0, QStringLiteral("Rust, Go\nZig"));
    settings.addTermEntry();
    settings.setTermAt(1, QStringLiteral("Caf\u00E9"));
    settings.addTermEntry();
    // The same word as row 1 in another Unicode form: "e" plus combining U+0301 instead of the
    // single U+00E9. The two must count as one term.
    settings.setTermAt(2, QStringLiteral("Cafe\u0301"));
    settings.setMisheardAt(2, QStringLiteral("kafe"));
    // Six calls follow the snapshot: three terms, two added rows and one misheard form. Six
    // revisions match one save per call, blank rows included.
    EXPECT_EQ(stored().revision, revision + 6);
    // Until the next load the rows show what was typed.
    EXPECT_EQ(settings.termAt(0), QStringLiteral("Rust, Go\nZig"));

    settings.reloadTermEntries();
    EXPECT_FALSE(settings.focusedTermEntryId());
    QStringList rows;
    for (const TermEntry& entry : settings.termEntries()) {
        rows.append(entry.term + QLatin1Char('|') + entry.misheard);
    }
    // The rule row comes first and stands for both spellings, in the form typed beside "kafe". The
    // split terms follow in the order they were typed.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Cafe\u0301|kafe"), "Rust|", "Go|", "Zig|"}));
}

TEST_F(VocabularyTermsTest, ApplicationScopesComeFromDesktopEntries) {
    // The scope id comes from the path below the applications directory: the folder separator
    // becomes a hyphen and the suffix goes, giving "kde-org.kde.Kate".
    const QString kate =
        desktopEntry(QStringLiteral("kde/org.kde.Kate.desktop"), QStringLiteral("Name=Kate\n"));
    const QString unnamed = desktopEntry(QStringLiteral("org.example.Tool.desktop"), QString());
    const QString notAnEntry = QDir(applicationsDir()).filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates the file, so the refusal below is about what the file is, not
    // about a missing path.
    QFile(notAnEntry).open(QIODevice::WriteOnly);
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = {QStringLiteral("Shared")};
    storeDocument(document);
    VocabularySettings& settings = open();

    settings.addAppVocabularyScope(notAnEntry);
    EXPECT_EQ(settings.vocabularyScopeErrorMessage(),
              test::text(QStringLiteral("settings.vocabulary.scope.addFailed")));
    EXPECT_TRUE(settings.appVocabularyScopes().isEmpty());

    settings.addAppVocabularyScope(kate);
    // A successful add clears the error left by the refused one.
    EXPECT_FALSE(settings.vocabularyScopeErrorMessage());
    EXPECT_EQ(settings.selectedVocabularyScope(),
              VocabularyScope::app(QStringLiteral("kde-org.kde.Kate")));
    settings.addAppVocabularyScope(unnamed);
    ASSERT_EQ(settings.appVocabularyScopes().size(), 2);
    // Lists keep the order in which they were added. An entry without a Name line uses its id as
    // its name.
    EXPECT_EQ(settings.appVocabularyScopes()[0].appName, QStringLiteral("Kate"));
    EXPECT_EQ(settings.appVocabularyScopes()[1],
              (AppVocabularyList{
                  QStringLiteral("org.example.Tool"), QStringLiteral("org.example.Tool"), {}}));
    // The new scope starts without rows: the global "Shared" is not shown inside an application
    // scope.
    EXPECT_TRUE(settings.termEntries().isEmpty());

    // Adding a listed application only selects it.
    const qint64 revision = stored().revision;
    settings.addAppVocabularyScope(kate);
    EXPECT_EQ(stored().revision, revision);
    EXPECT_EQ(settings.selectedVocabularyScope(),
              VocabularyScope::app(QStringLiteral("kde-org.kde.Kate")));
}

TEST_F(VocabularyTermsTest, RemovingAnApplicationScopeDeletesItsListAndRulesOnly) {
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = {QStringLiteral("Shared")};
    document.appVocabularies = {{kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt")}}};
    document.approvedCorrectionRules = {
        makeRule(QStringLiteral("cute"), QStringLiteral("Qt"), kEditor),
        makeRule(QStringLiteral("learnt"), QStringLiteral("Learnt"), kEditor, 1,
                 QStringLiteral("code"), "en-US"),
        makeRule(QStringLiteral("えーあい"), QStringLiteral("AI")),
    };
    storeDocument(document);
    VocabularySettings& settings = open();
    // The global scope is selected after opening, and it cannot be removed, so this call must
    // leave the editor's list alone.
    settings.removeSelectedAppVocabularyScope();
    EXPECT_EQ(stored().appVocabularies.size(), 1);

    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    // "Qt" is both a listed term and a rule target and takes one row; "Learnt" exists only as a
    // rule and takes the other.
    ASSERT_EQ(settings.termEntries().size(), 2);
    settings.removeSelectedAppVocabularyScope();
    EXPECT_TRUE(settings.selectedVocabularyScope().isGlobal());
    EXPECT_TRUE(settings.appVocabularyScopes().isEmpty());
    const VocabularyDocument after = stored();
    EXPECT_TRUE(after.appVocabularies.isEmpty());
    // Both rules scoped to kEditor go, including the one with a locale and a context. The unscoped
    // rule at index 2 is the only survivor.
    EXPECT_EQ(after.approvedCorrectionRules, QList({document.approvedCorrectionRules[2]}));
    EXPECT_EQ(after.globalVocabulary, document.globalVocabulary);
    // Removal falls back to the global scope and loads its rows: the "AI" rule and the term
    // "Shared".
    EXPECT_EQ(settings.termEntries().size(), 2);
}

TEST_F(VocabularyTermsTest, TheHundredAndFirstApplicationIsRefusedWithNothingWritten) {
    VocabularyDocument document = makeDocument();
    document.appVocabularies = test::numberedLists(100);
    storeDocument(document);
    VocabularySettings& settings = open();
    const QByteArray before = settingsFile();

    // The desktop entry itself is valid, so the limit of 100 lists is what refuses it. The error
    // is therefore saveFailed, not addFailed, and neither the list in memory nor the selection may
    // change.
    settings.addAppVocabularyScope(
        desktopEntry(QStringLiteral("org.example.New.desktop"), QStringLiteral("Name=New\n")));
    EXPECT_EQ(settingsFile(), before);
    EXPECT_EQ(settings.vocabularyScopeErrorMessage(),
              test::text(QStringLiteral("settings.vocabulary.saveFailed")));
    EXPECT_EQ(settings.appVocabularyScopes().size(), 100);
    EXPECT_TRUE(settings.selectedVocabularyScope().isGlobal());
}

TEST_F(VocabularyTermsTest, OnlyAnotherScopeReloadsTheRows) {
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = {QStringLiteral("Shared")};
    document.appVocabularies = {{kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt")}}};
    storeDocument(document);
    VocabularySettings& settings = open();
    settings.addTermEntry();
    // Selecting the current scope again must not reload, or the blank row just added and its focus
    // would be lost.
    settings.setSelectedVocabularyScope(VocabularyScope::global());
    EXPECT_EQ(settings.termEntries().size(), 2);
    EXPECT_TRUE(settings.focusedTermEntryId());

    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    ASSERT_EQ(settings.termEntries().size(), 1);
    EXPECT_EQ(settings.termAt(0), QStringLiteral("Qt"));
    // Row 5 is past the end: reading it gives an empty string and writing to it changes nothing.
    EXPECT_EQ(settings.termAt(5), QString());
    settings.setTermAt(5, QStringLiteral("ignored"));
    EXPECT_EQ(stored().appVocabularies[0].terms, QStringList({QStringLiteral("Qt")}));
}

} // namespace
} // namespace pemroy
