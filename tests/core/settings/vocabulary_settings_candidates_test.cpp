// Correction candidates learnt from a real history file, adopted and dismissed through the
// vocabulary settings.
#include "core/settings/vocabulary_settings_fixture.h"

#include "core/history/application_names.h"

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

using test::kEditor;

// Seeds a history database with labelled dictations and checks what the vocabulary settings make
// of the repeated corrections in it: which pairs they offer, and what adopting or dismissing a
// pair stores. corrected() writes the rows and open() builds the settings over the same store and
// database. Nothing is offered until refreshCorrectionCandidates() runs, so rows and stored
// documents go in before the refresh that has to see them. titles() flattens the offers to
// strings, which lets a test compare content and order in one step.
class VocabularyCandidatesTest : public test::VocabularySettingsTest {
protected:
    // The same correction in `count` dictations.
    void corrected(int count, const QString& raw, const QString& fixed,
                   const std::optional<QString>& app = std::nullopt,
                   const QString& prefix = QStringLiteral("d")) {
        // Prefix "e" with a count of 4 gives the sessions e0 to e3, one minute apart. Calls within
        // one test pass different prefixes, because the same prefix would name the same sessions
        // again.
        for (int i = 0; i < count; ++i) {
            label(QStringLiteral("%1%2").arg(prefix).arg(i), raw, fixed, app,
                  QStringLiteral("ja-JP"), QStringLiteral("general"), i);
        }
    }
    static QStringList titles(const VocabularySettings& settings) {
        QStringList result;
        for (const CorrectionPatternCandidate& candidate : settings.correctionCandidates()) {
            // The two-argument arg() fills %1 and %2 in one pass, then each later call takes the
            // lowest marker left. A pair without an application ends in "-", as in "えーあい>AI x3 -".
            result.append(QStringLiteral("%1>%2 x%3 %4")
                              .arg(candidate.phrase, candidate.replacement)
                              .arg(candidate.occurrenceCount)
                              .arg(candidate.targetAppBundleId.value_or(QStringLiteral("-"))));
        }
        return result;
    }
};

// Two corrections are too few and three are enough. The same pair is counted apart for each scope:
// three dictations without an application and four in the editor make two offers, not one of
// seven.
TEST_F(VocabularyCandidatesTest, PairsCorrectedInThreeDictationsAreOfferedPerScope) {
    corrected(2, QStringLiteral("ぎっとはぶで確認"), QStringLiteral("GitHubで確認"));
    corrected(3, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"), std::nullopt, "g");
    corrected(4, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"), kEditor, "e");
    corrected(3, QStringLiteral("くらうどで"), QStringLiteral("Claudeで"), std::nullopt, "c");
    VocabularyDocument document = makeDocument();
    // The rule differs from the くらうど rows in application, profile and locale, yet it still keeps
    // that pair from being offered despite its three dictations.
    document.approvedCorrectionRules = {
        makeRule(QStringLiteral("くらうど"), QStringLiteral("Claude"), QStringLiteral("other.App"),
                 1, QStringLiteral("code"), "en-US")};
    storeDocument(document);
    VocabularySettings& settings = open();
    // Opening the settings does not look for candidates; only the explicit refresh below does.
    EXPECT_FALSE(settings.didRefreshCorrectionCandidates());

    settings.refreshCorrectionCandidates();
    EXPECT_TRUE(settings.didRefreshCorrectionCandidates());
    // The phrase is just the part that changed: を使う, common to both texts, is cut off. The
    // comparison also fixes the order, with the pair seen four times ahead of the one seen three
    // times.
    EXPECT_EQ(titles(settings), QStringList({QStringLiteral("えーあい>AI x4 org.example.Editor"),
                                             QStringLiteral("えーあい>AI x3 -")}));
    EXPECT_FALSE(settings.correctionLearningMessage());
    // With no desktop entry and no list for the editor, the identifier stands in for the name as
    // well.
    EXPECT_EQ(settings.scopeName(kEditor),
              QStringLiteral("org.example.Editor (org.example.Editor)"));
}

TEST_F(VocabularyCandidatesTest, AdoptingAndDismissingSurviveARestart) {
    corrected(3, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"), kEditor, "e");
    corrected(3, QStringLiteral("くらうどで"), QStringLiteral("Claudeで"), std::nullopt, "c");
    VocabularySettings& settings = open();
    settings.refreshCorrectionCandidates();
    ASSERT_EQ(settings.correctionCandidates().size(), 2);
    // Both candidates are copied, because adopting and dismissing change the list they come from
    // and they are still needed after the restart.
    const CorrectionPatternCandidate app = settings.correctionCandidates()[0];
    const CorrectionPatternCandidate global = settings.correctionCandidates()[1];
    ASSERT_EQ(app.targetAppBundleId, kEditor);

    // Adopting does several things at once: it stores the term and a rule, creates the editor's
    // list, which did not exist before, and selects that scope, so termEntries() below shows the
    // new row.
    settings.addCandidateToTermList(app);
    EXPECT_EQ(settings.correctionLearningMessage(),
              test::text(QStringLiteral("settings.vocabulary.corrections.added")));
    EXPECT_FALSE(settings.correctionLearningMessageIsError());
    EXPECT_EQ(settings.selectedVocabularyScope(), VocabularyScope::app(kEditor));
    ASSERT_EQ(settings.appVocabularyScopes().size(), 1);
    EXPECT_EQ(settings.appVocabularyScopes()[0].appName, kEditor);
    ASSERT_EQ(settings.termEntries().size(), 1);
    EXPECT_EQ(settings.termEntries()[0].misheard, QStringLiteral("えーあい"));
    // Dismissing also takes away the "added" line left by the adoption.
    settings.dismissCorrectionCandidate(global);
    EXPECT_TRUE(settings.correctionCandidates().isEmpty());
    EXPECT_FALSE(settings.correctionLearningMessage());

    // open() destroys the previous object first, so `settings` must not be used from here on.
    VocabularySettings& reopened = open();
    reopened.refreshCorrectionCandidates();
    EXPECT_TRUE(reopened.correctionCandidates().isEmpty());
    // value(0) gives a default rule when none was stored, so a missing rule fails the comparisons
    // instead of indexing an empty list. The profile and locale are those of the dictations.
    const ApprovedCorrectionRule rule = stored().approvedCorrectionRules.value(0);
    EXPECT_EQ(rule.phrase, QStringLiteral("えーあい"));
    EXPECT_EQ(rule.profileKey, QStringLiteral("general"));
    EXPECT_EQ(rule.sttLocale, QStringLiteral("ja-JP"));
    // Only the dismissed pair is recorded here. The adopted one stays off the list because of its
    // stored rule.
    EXPECT_EQ(store_.dismissedCorrectionPatternIds(),
              QSet<QString>({global.key().stableIdentifier()}));
}

// The history names an application by its desktop entry: so do the candidate's scope line and
// the list its adoption makes.
TEST_F(VocabularyCandidatesTest, AListMadeFromACandidateIsNamedAsTheHistoryNamesIt) {
    const QString mousepad = QStringLiteral("org.xfce.mousepad");
    // The entry's file name without ".desktop" is the identifier the dictations carry, which is
    // what ties the name to them.
    desktopEntry(QStringLiteral("org.xfce.mousepad.desktop"), QStringLiteral("Name=Mousepad\n"));
    corrected(3, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"), mousepad, "m");
    VocabularySettings& settings = open();
    settings.refreshCorrectionCandidates();
    ASSERT_EQ(settings.correctionCandidates().size(), 1);
    const QString historyName = ApplicationNames({applicationsDir()}).name(mousepad);
    // Pins the looked-up name to the entry's own, so the comparisons below cannot pass with the
    // bare identifier on both sides.
    ASSERT_EQ(historyName, QStringLiteral("Mousepad"));
    EXPECT_EQ(settings.scopeName(mousepad), QStringLiteral("Mousepad (org.xfce.mousepad)"));

    settings.addCandidateToTermList(settings.correctionCandidates()[0]);
    ASSERT_EQ(settings.appVocabularyScopes().size(), 1);
    EXPECT_EQ(settings.appVocabularyScopes()[0].appName, historyName);
    EXPECT_EQ(stored().appVocabularies.value(0).appName, historyName);
    EXPECT_EQ(settings.selectedVocabularyScope(), VocabularyScope::app(mousepad));
}

// "Added" used to be reported when the full list dropped the term.
TEST_F(VocabularyCandidatesTest, ACandidateWhoseTermCannotBeStoredStaysOnOffer) {
    corrected(3, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"));
    VocabularyDocument document = makeDocument();
    // A hundred terms fill the global list, so the candidate's term has no room.
    for (int i = 0; i < 100; ++i) {
        document.globalVocabulary.append(QStringLiteral("term%1").arg(i));
    }
    storeDocument(document);
    VocabularySettings& settings = open();
    settings.refreshCorrectionCandidates();
    ASSERT_EQ(settings.correctionCandidates().size(), 1);
    // settingsFile() flushes held-back writes before reading, so the bytes are a complete state to
    // compare with. Equal bytes afterwards mean that no rule was stored without its term either.
    const QByteArray before = settingsFile();

    settings.addCandidateToTermList(settings.correctionCandidates()[0]);
    EXPECT_EQ(settingsFile(), before);
    EXPECT_EQ(settings.correctionCandidates().size(), 1);
    EXPECT_EQ(settings.correctionLearningMessage(),
              test::text(QStringLiteral("settings.vocabulary.corrections.addFailed")));
    EXPECT_TRUE(settings.correctionLearningMessageIsError());
}

TEST_F(VocabularyCandidatesTest, AnUnreadableHistoryShowsTheRefreshFailure) {
    corrected(3, QStringLiteral("えーあいを使う"), QStringLiteral("AIを使う"));
    VocabularySettings& settings = open();
    settings.refreshCorrectionCandidates();
    ASSERT_EQ(settings.correctionCandidates().size(), 1);
    // The first refresh has left one offer, so the empty list after the second shows that a failed
    // refresh drops old offers instead of leaving them on screen.
    database_.close();

    settings.refreshCorrectionCandidates();
    EXPECT_TRUE(settings.correctionCandidates().isEmpty());
    EXPECT_EQ(settings.correctionLearningMessage(),
              test::text(QStringLiteral("settings.vocabulary.corrections.refreshFailed")));
    EXPECT_TRUE(settings.correctionLearningMessageIsError());
    // The flag stays set through the failure: it does not tell whether the last refresh succeeded.
    EXPECT_TRUE(settings.didRefreshCorrectionCandidates());
}

} // namespace
} // namespace pemroy
