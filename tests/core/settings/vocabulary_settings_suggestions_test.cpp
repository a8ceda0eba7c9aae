// The language model's vocabulary suggestions in the vocabulary settings: the request built
// from the settings, every outcome's status line, and applying a proposal.
#include "core/settings/vocabulary_settings_fixture.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/support/async/cancellation_error.h"
#include "support/sim_backends.h"

#include <QJsonArray>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

using test::kEditor;

// Follows a vocabulary suggestion from the prompt to the stored term: the settings build a request
// from scope, locale, terms and history, a provider answers, and the proposals wait in the
// settings until they are applied or dismissed. The fixture's scripted provider answers, except in
// one test that puts LanguageModelSuggestionProvider over the simulated model. provider_ has to be
// chosen before open(), which binds the settings to it. generate() runs a request to its end and
// status() joins the message and its severity, so one comparison covers both.
HistorySuggestionCandidate proposal(HistorySuggestionKind kind, const QString& canonical,
                                    const std::optional<QString>& observed = std::nullopt,
                                    const QStringList& evidence = {}) {
    return {QUuid::createUuid(), kind, observed, canonical, evidence, QStringLiteral("why")};
}

class VocabularySuggestionsTest : public test::VocabularySettingsTest {
protected:
    // Runs before any open(), so the settings start from this document. "Swift" is in the global
    // and the editor's list on purpose, to show that a request names it once.
    VocabularySuggestionsTest() {
        platform_->defaults->setString(settings_keys::sttLocale, QStringLiteral("ja-JP"));
        platform_->defaults->setBool(settings_keys::saveHistory, true);
        VocabularyDocument document = makeDocument();
        document.globalVocabulary = {QStringLiteral("Kotlin"), QStringLiteral("Swift")};
        document.appVocabularies = {
            {kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt"), QStringLiteral("Swift")}}};
        storeDocument(document);
    }

    // Runs one request to its end.
    void generate(VocabularySettings& settings) {
        QCoro::Task<void> task = settings.generateHistorySuggestions();
        // The request is a coroutine that needs the event loop to get on. A failed ASSERT here
        // leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(test::spinUntilReady(task));
        test::resultOf(task);
    }
    // The status line as "text|error".
    static QString status(const VocabularySettings& settings) {
        // "none" stands for a missing message, so an outcome that says nothing can be compared
        // too, as "none|info".
        return settings.historySuggestionMessage().value_or(QStringLiteral("none")) +
               (settings.historySuggestionMessageIsError() ? QStringLiteral("|error")
                                                           : QStringLiteral("|info"));
    }
    // The string status() gives when the message of this key shows and is not an error.
    static QString info(const char* key) {
        return test::text(QString::fromLatin1(key)) + QStringLiteral("|info");
    }
    static QString error(const char* key) {
        return test::text(QString::fromLatin1(key)) + QStringLiteral("|error");
    }
};

TEST_F(VocabularySuggestionsTest, TheRequestCarriesTheScopeLocaleVocabularyAndHistory) {
    // Rows e0 to e13 lie a minute apart and alternate between two profiles, "code" for even
    // numbers and "general" for odd ones.
    for (int i = 0; i < 14; ++i) {
        label(QStringLiteral("e%1").arg(i), QStringLiteral("raw %1").arg(i),
              QStringLiteral("fixed %1").arg(i), kEditor, QStringLiteral("ja-JP"),
              i % 2 ? QStringLiteral("general") : QStringLiteral("code"), i);
    }
    // This row and the next are newer than the fourteen above, at minutes 30 and 31. If the
    // application or the locale were not filtered, they would head the example list.
    label(QStringLiteral("other-app"), QStringLiteral("raw"), QStringLiteral("fixed"),
          QStringLiteral("org.other.App"), QStringLiteral("ja-JP"), QStringLiteral("general"), 30);
    label(QStringLiteral("other-locale"), QStringLiteral("raw"), QStringLiteral("fixed"), kEditor,
          QStringLiteral("en-US"), QStringLiteral("general"), 31);
    VocabularySettings& settings = open();
    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    // Blanks and line breaks around the prompt are cut before it reaches the provider.
    settings.setHistorySuggestionPrompt(QStringLiteral("  \n Kubernetes terms \n "));
    settings.setHistorySuggestionUsesHistory(true);
    generate(settings);

    ASSERT_EQ(scripted_.requests.size(), 1);
    HistorySuggestionRequest expected;
    expected.prompt = QStringLiteral("Kubernetes terms");
    // The request is not tied to a profile, and accordingly the examples below come from both.
    expected.profileKey = QStringLiteral("all-profiles");
    expected.targetAppBundleId = kEditor;
    expected.targetAppName = QStringLiteral("Editor");
    expected.sttLocale = QStringLiteral("ja-JP");
    // The global terms come first, then those the application adds. Its "Swift" is already there
    // and is not repeated.
    expected.existingVocabulary = {QStringLiteral("Kotlin"), QStringLiteral("Swift"),
                                   QStringLiteral("Qt")};
    expected.usesHistory = true;
    EXPECT_EQ(scripted_.requests[0], expected);
    QStringList ids;
    for (const LabeledTranscriptionExample& example : scripted_.exampleLists[0]) {
        ids.append(example.sessionId);
    }
    // The newest come first and at most twelve are sent: of the fourteen rows e13 to e2 remain,
    // and e1 and e0 fall off the end.
    EXPECT_EQ(ids, QStringList({"e13", "e12", "e11", "e10", "e9", "e8", "e7", "e6", "e5", "e4",
                                "e3", "e2"}));

    // The global scope: every application's history, the global terms alone, no application.
    // An automatic speech language without a preferred language of the six resolves to English.
    platform_->defaults->setString(settings_keys::sttLocale, QStringLiteral("system"));
    // The locale setting and the preferred languages change while the settings are open, so the
    // next request has to read them afresh.
    simLanguages().setPreferredLanguages({QStringLiteral("fr-FR")});
    label(QStringLiteral("english"), QStringLiteral("raw"), QStringLiteral("fixed"), std::nullopt,
          QStringLiteral("en-US"), QStringLiteral("general"), 40);
    settings.setSelectedVocabularyScope(VocabularyScope::global());
    generate(settings);
    ASSERT_EQ(scripted_.requests.size(), 2);
    EXPECT_EQ(scripted_.requests[1].targetAppBundleId, std::nullopt);
    EXPECT_EQ(scripted_.requests[1].targetAppName, std::nullopt);
    EXPECT_EQ(scripted_.requests[1].sttLocale, QStringLiteral("en-US"));
    EXPECT_EQ(scripted_.requests[1].existingVocabulary,
              QStringList({QStringLiteral("Kotlin"), QStringLiteral("Swift")}));
    // The English rows of every application: the one above and the editor's.
    ASSERT_EQ(scripted_.exampleLists[1].size(), 2);

    // An application without a list is named by its identifier.
    settings.setSelectedVocabularyScope(VocabularyScope::app(QStringLiteral("org.none.App")));
    // History is switched off because this application has no dictations, and a request that finds
    // none ends before the provider is asked, as the next test shows.
    settings.setHistorySuggestionUsesHistory(false);
    generate(settings);
    ASSERT_EQ(scripted_.requests.size(), 3);
    EXPECT_EQ(scripted_.requests[2].targetAppName, QStringLiteral("org.none.App"));
    EXPECT_FALSE(scripted_.requests[2].usesHistory);
    EXPECT_TRUE(scripted_.exampleLists[2].isEmpty());
}

TEST_F(VocabularySuggestionsTest, UnmetPreconditionsKeepTheProposalsAndAskNothing) {
    VocabularySettings& settings = open();
    // One proposal is fetched first, so that keeping and clearing the list can be told apart in
    // the steps below.
    scripted_.answer = {proposal(HistorySuggestionKind::vocabularyHint, QStringLiteral("Go"))};
    settings.setHistorySuggestionPrompt(QStringLiteral("languages"));
    generate(settings);
    ASSERT_EQ(settings.historySuggestions().size(), 1);

    // A prompt of nothing but white space counts as empty.
    settings.setHistorySuggestionPrompt(QStringLiteral(" \n\t "));
    generate(settings);
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.emptyPrompt"));
    EXPECT_EQ(settings.historySuggestions().size(), 1);

    settings.setHistorySuggestionPrompt(QStringLiteral("languages"));
    settings.setHistorySuggestionUsesHistory(true);
    // A request that wants history is refused while history is not being saved, and the refusal
    // leaves the earlier proposal in place.
    platform_->defaults->setBool(settings_keys::saveHistory, false);
    generate(settings);
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.historyDisabled"));
    EXPECT_EQ(settings.historySuggestions().size(), 1);
    EXPECT_EQ(scripted_.requests.size(), 1);

    platform_->defaults->setBool(settings_keys::saveHistory, true);
    // With both conditions met the request gets as far as looking for examples and finds no
    // dictation. The outcome is information, not an error, and unlike the two refusals above it
    // clears the old proposal. The provider is still not asked, so the count stays at 1.
    generate(settings);
    EXPECT_EQ(status(settings), info("settings.vocabulary.suggestions.noHistory"));
    EXPECT_TRUE(settings.historySuggestions().isEmpty());
    EXPECT_FALSE(settings.isGeneratingHistorySuggestions());
    EXPECT_EQ(scripted_.requests.size(), 1);
}

TEST_F(VocabularySuggestionsTest, EachOutcomeOfTheModelHasItsLine) {
    LanguageModelSuggestionProvider model(*platform_->languageModel);
    // open() hands the provider to the settings by reference, so pointing provider_ elsewhere
    // after that would have no effect on them.
    provider_ = &model;
    VocabularySettings& settings = open();
    settings.setHistorySuggestionPrompt(QStringLiteral("container tools"));

    // The same settings object sees the model unavailable and then available, so availability is
    // looked at for each request, not once at opening.
    simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
    generate(settings);
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.unavailable"));

    simLanguageModel().setAvailability(LanguageModelAvailability::available);
    // A reply is queued before the request that uses it, one for each generate() that reaches the
    // model.
    simLanguageModel().enqueue(
        SimLanguageModelReply::failure(LanguageModelError::Kind::generationFailed));
    generate(settings);
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.failed"));

    // A well-formed answer without suggestions is no failure, so its line is information.
    simLanguageModel().enqueue(SimLanguageModelReply::structuredAnswer(
        QJsonObject{{QStringLiteral("suggestions"), QJsonArray()}}));
    generate(settings);
    EXPECT_EQ(status(settings), info("settings.vocabulary.suggestions.noCandidates"));

    // A hint has no misheard form, so observedForm is empty here, and it is accepted without
    // evidence.
    simLanguageModel().enqueue(SimLanguageModelReply::structuredAnswer(QJsonObject{
        {QStringLiteral("suggestions"),
         QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("vocabulary_hint")},
                                {QStringLiteral("observedForm"), QString()},
                                {QStringLiteral("canonicalForm"), QStringLiteral("Kubernetes")},
                                {QStringLiteral("evidenceIDs"), QJsonArray()},
                                {QStringLiteral("rationale"), QStringLiteral("tools")}}}}}));
    generate(settings);
    // Proposals speak for themselves: success shows no line and also removes "noCandidates" from
    // the request before.
    EXPECT_EQ(status(settings), QStringLiteral("none|info"));
    ASSERT_EQ(settings.historySuggestions().size(), 1);
    EXPECT_EQ(settings.historySuggestions()[0].canonicalForm, QStringLiteral("Kubernetes"));
}

TEST_F(VocabularySuggestionsTest, ACancelledRequestEndsSilently) {
    VocabularySettings& settings = open();
    settings.setHistorySuggestionPrompt(QStringLiteral("anything"));
    // The provider is not holding, so it throws this at once. Unlike the generation failure in the
    // previous test it leaves no message, and the busy flag is cleared all the same.
    scripted_.failure = std::make_exception_ptr(CancellationError());
    generate(settings);
    EXPECT_EQ(status(settings), QStringLiteral("none|info"));
    EXPECT_FALSE(settings.isGeneratingHistorySuggestions());

    // Settings that go away during a request take it with them, quietly.
    scripted_.failure = nullptr;
    // `released` stays false for the rest of the test, so the provider's waiting loop can end only
    // through the cancellation token.
    scripted_.holding = true;
    QCoro::Task<void> task = settings.generateHistorySuggestions();
    // The first request was the cancelled one above. A second entry proves that this one is
    // already inside the provider when the settings are destroyed.
    ASSERT_TRUE(test::spinUntil([&] { return scripted_.requests.size() == 2; }));
    // Destroys the object behind `settings`; only `task` and the fixture's members may be used
    // after this.
    settings_.reset();
    ASSERT_TRUE(test::spinUntilReady(task));
    // The task outlives the settings and must end normally, without passing the cancellation on to
    // whoever awaits it.
    EXPECT_NO_THROW(test::resultOf(task));
}

TEST_F(VocabularySuggestionsTest, ARequestEndsIntoTheSettingsWhateverChangedMeanwhile) {
    VocabularySettings& settings = open();
    settings.setHistorySuggestionPrompt(QStringLiteral("editor terms"));
    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    // Holds the provider after it has recorded the request, which gives the test time to change
    // the settings in between.
    scripted_.holding = true;
    scripted_.answer = {proposal(HistorySuggestionKind::vocabularyHint, QStringLiteral("Qml"))};
    QCoro::Task<void> task = settings.generateHistorySuggestions();
    ASSERT_TRUE(test::spinUntil([&] { return scripted_.requests.size() == 1; }));
    EXPECT_TRUE(settings.isGeneratingHistorySuggestions());
    // This returns although the provider is still holding, so the second press does not wait for
    // the first request either.
    generate(settings); // a second press while one runs does nothing
    EXPECT_EQ(scripted_.requests.size(), 1);

    // Scope and prompt change after the request was built. It keeps the editor's identifier it was
    // sent with, and its answer is still taken into the list.
    settings.setSelectedVocabularyScope(VocabularyScope::global());
    settings.setHistorySuggestionPrompt(QStringLiteral("changed"));
    // Lets exactly one request through, since the provider sets the flag back to false as it
    // leaves the loop.
    scripted_.released = true;
    ASSERT_TRUE(test::spinUntilReady(task));
    EXPECT_EQ(scripted_.requests[0].targetAppBundleId, kEditor);
    ASSERT_EQ(settings.historySuggestions().size(), 1);
    EXPECT_FALSE(settings.isGeneratingHistorySuggestions());

    // Applied in the scope selected now.
    settings.applyHistorySuggestion(settings.historySuggestions()[0], false);
    EXPECT_EQ(status(settings), info("settings.vocabulary.suggestions.added"));
    EXPECT_TRUE(stored().globalVocabulary.contains(QStringLiteral("Qml")));
    EXPECT_TRUE(settings.historySuggestions().isEmpty());
}

TEST_F(VocabularySuggestionsTest, ApplyingAddsATermOrARuleAndReportsOnlyWhatWasStored) {
    VocabularySettings& settings = open();
    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    // The one proposal here that can become a rule: it is an exact correction with a misheard
    // form.
    const HistorySuggestionCandidate exact =
        proposal(HistorySuggestionKind::exactCorrection, QStringLiteral("Kotlin"),
                 QStringLiteral("ことりん"), {QStringLiteral("d1"), QStringLiteral("d2")});
    const HistorySuggestionCandidate present =
        proposal(HistorySuggestionKind::vocabularyHint, QStringLiteral("Qt"));
    // A hint that carries an observed form. Applied below with the rule wanted, it shows that the
    // kind decides and not the presence of that form.
    const HistorySuggestionCandidate hintAsRule = proposal(
        HistorySuggestionKind::vocabularyHint, QStringLiteral("Swift UI"), QStringLiteral("x"));
    // 51 characters, one more than a term may have. It is still listed as a proposal, and only
    // storing it is refused.
    const HistorySuggestionCandidate tooLong =
        proposal(HistorySuggestionKind::vocabularyHint, QString(51, QLatin1Char('k')));
    scripted_.answer = {exact, present, hintAsRule, tooLong};
    settings.setHistorySuggestionPrompt(QStringLiteral("terms"));
    generate(settings);
    ASSERT_EQ(settings.historySuggestions().size(), 4);

    settings.applyHistorySuggestion(exact, true);
    // stored() returns a copy, so it is kept in a variable: `rule` below refers into it.
    const VocabularyDocument afterRule = stored();
    ASSERT_EQ(afterRule.approvedCorrectionRules.size(), 1);
    const ApprovedCorrectionRule& rule = afterRule.approvedCorrectionRules[0];
    EXPECT_EQ(rule.phrase, QStringLiteral("ことりん"));
    EXPECT_EQ(rule.targetAppBundleId, kEditor);
    // Profile and locale stay empty, unlike in a rule adopted from a correction candidate, which
    // takes over those of its dictations.
    EXPECT_EQ(rule.profileKey, QString());
    EXPECT_EQ(rule.sttLocale, QString());
    EXPECT_TRUE(afterRule.appVocabularies[0].terms.contains(QStringLiteral("Kotlin")));
    // The row with the misheard form comes first, ahead of the Qt and Swift the list already held.
    EXPECT_EQ(settings.termEntries()[0].misheard, QStringLiteral("ことりん"));

    // The editor's list already has "Qt". A term that is there counts as added, so the proposal
    // leaves the list with the success line.
    settings.applyHistorySuggestion(present, false);
    EXPECT_EQ(status(settings), info("settings.vocabulary.suggestions.added"));
    // The term is stored but no rule is made, so the count remains the one from `exact`.
    settings.applyHistorySuggestion(hintAsRule, true);
    EXPECT_EQ(stored().approvedCorrectionRules.size(), 1);
    EXPECT_TRUE(stored().appVocabularies[0].terms.contains(QStringLiteral("Swift UI")));
    ASSERT_EQ(settings.historySuggestions().size(), 1);

    // A term the list cannot hold used to be reported as added and dropped from the list.
    const QByteArray before = settingsFile();
    settings.applyHistorySuggestion(tooLong, false);
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.addFailed"));
    EXPECT_EQ(settings.historySuggestions().size(), 1);
    EXPECT_EQ(settingsFile(), before);
    // Dismissing removes the proposal but leaves the failure line standing, whereas dismissing a
    // correction candidate clears its line.
    settings.dismissHistorySuggestion(tooLong);
    EXPECT_TRUE(settings.historySuggestions().isEmpty());
    EXPECT_EQ(status(settings), error("settings.vocabulary.suggestions.addFailed"));
}

} // namespace
} // namespace pemroy
