/*
 * Checks three steps that prepare a recording: finding the speech locale and whether its model is
 * there, building the session context, and turning that context into transcription options. The
 * first runs as a coroutine against the simulated engine and languages; the other two are plain
 * calls whose results are compared at once. The context is the link between them: the language and
 * the vocabulary matched for the target application end up in it, and the options take their
 * language and prompt from it.
 */
#include "core/dictation/recording_preflight.h"

#include "platform/sim/sim_speech_engine.h"
#include "platform/sim/sim_system_languages.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using L = SpeechRecognitionLocale;

TEST(RecordingPreflightTest, TheModelIsLookedForUnderTheLocaleTheRecogniserWillUse) {
    struct Case {
        const char* name;
        QStringList preferredLanguages;
        SpeechRecognitionLocale setting;
        QStringList supported;
        QStringList installed;
        // In the rows below, the two flags stand for installed and then supported: Japanese with
        // ja-JP among the supported but not the installed locales expects false, true, and false,
        // false when the recogniser lacks it altogether. The locale is still filled in as ja-JP in
        // that last case.
        RecordingPreflight::SpeechLocaleCheck expected;
    };
    // The British rows tell the lookup's locale from the setting: English with en-GB preferred,
    // supported and installed must give en-GB, as a lookup under en-US would find no model.
    // Automatic reaches the same result and reports English as the language, not automatic.
    const std::vector<Case> cases = {
        {"English, installed",
         {u"en-US"_s},
         L::english,
         {u"en-US"_s},
         {u"en-US"_s},
         {L::english, Locale(u"en-US"_s), true, true}},
        {"English recognised as British English",
         {u"en-GB"_s},
         L::english,
         {u"en-GB"_s},
         {u"en-GB"_s},
         {L::english, Locale(u"en-GB"_s), true, true}},
        {"automatic on a British system",
         {u"en-GB"_s},
         L::automatic,
         {u"en-GB"_s},
         {u"en-GB"_s},
         {L::english, Locale(u"en-GB"_s), true, true}},
        {"Japanese without its model",
         {u"en-US"_s},
         L::japanese,
         {u"en-US"_s, u"ja-JP"_s},
         {u"en-US"_s},
         {L::japanese, Locale(u"ja-JP"_s), false, true}},
        {"English without its package",
         {u"en-US"_s},
         L::english,
         {u"en-US"_s},
         {},
         {L::english, Locale(u"en-US"_s), false, true}},
        {"Japanese on a recogniser of US English only",
         {u"en-US"_s},
         L::japanese,
         {u"en-US"_s},
         {u"en-US"_s},
         {L::japanese, Locale(u"ja-JP"_s), false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform for each case keeps one row's languages and locales from leaking into the
        // next. It is declared before the objects that are built from its parts, so it is
        // destroyed after them.
        const test::ScopedPlatform platform;
        simLanguages().setPreferredLanguages(c.preferredLanguages);
        simSpeechEngine().setSupportedLocales(c.supported);
        simSpeechEngine().setInstalledLocales(c.installed);
        const SpeechModelManager models(*platform->speechEngine);
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        const SpeechProvider provider(*platform->speechEngine, *platform->languages, localizer);
        const RecordingPreflight preflight(provider, models, simLanguages());
        QCoro::Task<RecordingPreflight::SpeechLocaleCheck> check =
            preflight.checkSpeechLocale(c.setting);
        ASSERT_TRUE(test::spinUntilReady(check));
        EXPECT_EQ(test::resultOf(check), c.expected);
    }
}

TEST(RecordingPreflightTest, TheContextFollowsTheTargetApplicationAndTheLanguage) {
    const test::ScopedPlatform platform;
    const QString editor = u"org.example.Editor"_s;
    const Profile general{.profileKey = u"general"_s};
    const Profile code{.profileKey = u"code"_s, .bundleIdentifiers = {editor}};
    VocabularyDocument vocabulary;
    vocabulary.revision = 4;
    vocabulary.globalVocabulary = {u"Kubernetes"_s};
    vocabulary.appVocabularies = {AppVocabularyList{
        .bundleIdentifier = editor, .appName = u"Editor"_s, .terms = {u"Pemroy"_s}}};
    const auto rule = [](const QString& phrase, const QString& replacement,
                         const QString& profileKey) {
        ApprovedCorrectionRule approved;
        approved.phrase = phrase;
        approved.replacement = replacement;
        approved.profileKey = profileKey;
        return approved;
    };
    // One rule for every profile, one for the editor's profile only.
    vocabulary.approvedCorrectionRules = {rule(u"cube"_s, u"Kube"_s, QString()),
                                          rule(u"pem roy"_s, u"Pemroy"_s, u"code"_s)};
    RunningApplication named;
    named.processId = 7;
    named.bundleIdentifier = editor;
    named.localizedName = u"Editor"_s;
    // Only the name is taken away: the process and the bundle identifier still match the editor,
    // so the general profile in this application's row comes from the missing name alone.
    RunningApplication nameless = named;
    nameless.localizedName.clear();

    struct Case {
        const char* name;
        std::optional<RunningApplication> target;
        SpeechRecognitionLocale language;
        std::optional<AppContext> expectedApp;
        QString expectedProfile;
        QStringList expectedVocabulary;
        QStringList expectedRulePhrases;
        bool expectPhoneticTerms;
    };
    // Order counts in the expected lists. The editor's own term comes before the global one, and
    // the rule of its profile before the rule for every profile, although the document lists that
    // one first: cube, pem roy becomes pem roy, cube. With no usable application, Pemroy and the
    // pem roy rule drop out together.
    const std::vector<Case> cases = {
        {"an editor with a profile of its own",
         named,
         L::english,
         AppContext{editor, u"Editor"_s},
         u"code"_s,
         {u"Pemroy"_s, u"Kubernetes"_s},
         {u"pem roy"_s, u"cube"_s},
         true},
        {"an application without a name",
         nameless,
         L::english,
         std::nullopt,
         u"general"_s,
         {u"Kubernetes"_s},
         {u"cube"_s},
         true},
        {"no application in front",
         std::nullopt,
         L::japanese,
         std::nullopt,
         u"general"_s,
         {u"Kubernetes"_s},
         {u"cube"_s},
         true},
        {"a language without phonetic terms",
         named,
         L::spanish,
         AppContext{editor, u"Editor"_s},
         u"code"_s,
         {u"Pemroy"_s, u"Kubernetes"_s},
         {u"pem roy"_s, u"cube"_s},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingSessionContext context = RecordingPreflight::buildContext(
            {
                .language = c.language,
                .targetApplication = c.target,
                .profiles = {code},
                .generalProfile = general,
                .vocabulary = vocabulary,
                .mentionInsertFormat = MentionInsertFormat::atRelativePath,
            },
            *platform->naturalLanguage);
        EXPECT_EQ(context.targetApp, c.expectedApp);
        EXPECT_EQ(context.matchedProfile.profileKey, c.expectedProfile);
        EXPECT_EQ(context.sttLocale, c.language);
        EXPECT_EQ(context.vocabularyRevision, 4);
        EXPECT_EQ(context.vocabulary.llmVocabulary, c.expectedVocabulary);
        QStringList phrases;
        for (const ApprovedCorrectionRule& rule : context.approvedCorrectionRules) {
            phrases.append(rule.phrase);
        }
        EXPECT_EQ(phrases, c.expectedRulePhrases);
        EXPECT_EQ(!context.phoneticTerms.isEmpty(), c.expectPhoneticTerms);
    }
}

TEST(RecordingPreflightTest, TheLiveSessionIsToldTheLanguageAndTheVocabulary) {
    RecordingSessionContext context;
    context.sttLocale = L::japanese;
    context.vocabulary.sttPromptVocabulary = {u"Pemroy"_s, u"Kubernetes"_s};
    const TranscriptionOptions live = transcriptionOptions(context, true);
    EXPECT_EQ(live.language, u"ja-JP"_s);
    EXPECT_EQ(live.prompt, std::optional<QString>(u"Pemroy, Kubernetes"_s));
    EXPECT_TRUE(live.enableFastResults);
    // The same context gives both answers, so fast results hang on the second argument alone.
    EXPECT_FALSE(transcriptionOptions(context, false).enableFastResults);
    // With no terms the prompt is absent, not an empty string; with two it is the terms joined by
    // a comma and a space.
    context.vocabulary.sttPromptVocabulary.clear();
    EXPECT_EQ(transcriptionOptions(context, true).prompt, std::nullopt);
}

} // namespace
} // namespace pemroy
