/*
 * Settles a recording's speech locale and gathers the context it will work from. The two entry
 * points do not call each other: the locale check awaits the speech services one after the other,
 * while the context is built synchronously from its arguments. In the context, the target
 * application comes first because its identifier selects the profile and the application
 * vocabulary. The profile's key and that identifier then select the correction rules and the
 * labelled examples.
 */
#include "core/dictation/recording_preflight.h"

#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/vocabulary/vocabulary_composer.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_parser.h"

namespace pemroy {
namespace {

// Known only when the application names itself; a nameless one gets no profile of its own.
std::optional<AppContext> appContextOf(const std::optional<RunningApplication>& application) {
    // An identifier without a name is not enough: such an application falls back to the general
    // profile even when a shipped profile lists its identifier.
    if (!application || application->bundleIdentifier.isEmpty() ||
        application->localizedName.isEmpty()) {
        return std::nullopt;
    }
    return AppContext{application->bundleIdentifier, application->localizedName};
}

// The first profile in list order that contains the identifier wins, so the order of the profiles
// decides when two name the same application.
Profile matchingProfile(const RecordingPreflight::ContextInputs& inputs,
                        const std::optional<QString>& bundleIdentifier) {
    if (bundleIdentifier) {
        for (const Profile& candidate : inputs.profiles) {
            if (candidate.bundleIdentifiers.contains(*bundleIdentifier)) {
                return candidate;
            }
        }
    }
    return inputs.generalProfile;
}

// Lists are not merged: the first one for the identifier is returned as stored, and buildContext()
// sanitizes it.
QStringList applicationTerms(const VocabularyDocument& document,
                             const std::optional<QString>& bundleIdentifier) {
    if (bundleIdentifier) {
        for (const AppVocabularyList& list : document.appVocabularies) {
            if (list.bundleIdentifier == *bundleIdentifier) {
                return list.terms;
            }
        }
    }
    return {};
}

bool usesPhoneticTerms(SpeechRecognitionLocale language) {
    return language == SpeechRecognitionLocale::japanese ||
           language == SpeechRecognitionLocale::english;
}

} // namespace

RecordingPreflight::RecordingPreflight(const SpeechProvider& speechProvider,
                                       const SpeechModelManager& speechModels,
                                       const SystemLanguages& systemLanguages)
    : speechProvider_(speechProvider), speechModels_(speechModels),
      systemLanguages_(systemLanguages) {}

QCoro::Task<RecordingPreflight::SpeechLocaleCheck>
RecordingPreflight::checkSpeechLocale(SpeechRecognitionLocale setting) const {
    // The services outlive any preflight; this object may not, so nothing below reaches it
    // after the first suspension.
    const SpeechProvider& speechProvider = speechProvider_;
    const SpeechModelManager& speechModels = speechModels_;
    SpeechLocaleCheck check;
    // Reads the members before the first suspension. A locale that matches no supported language
    // becomes automatic instead of failing the check.
    check.language =
        matchingSpeechLocale(resolvedLocale(setting, systemLanguages_.preferredLanguages(),
                                            speechProvider_.supportedLocales()))
            .value_or(SpeechRecognitionLocale::automatic);
    // Both queries below use this resolved locale rather than the language, so they describe the
    // same model.
    check.recognitionLocale = co_await speechProvider.resolvedLocale(toRaw(check.language));
    check.modelInstalled = co_await speechModels.isInstalled(check.recognitionLocale);
    const SpeechModelAvailability availability =
        co_await speechModels.availability(check.recognitionLocale);
    // Any answer but unsupportedLocale counts as supported, so modelInstalled can be false while
    // this is true.
    check.languageSupported = availability != SpeechModelAvailability::unsupportedLocale;
    co_return check;
}

RecordingSessionContext RecordingPreflight::buildContext(const ContextInputs& inputs,
                                                         const NaturalLanguage& naturalLanguage) {
    const std::optional<AppContext> targetApp = appContextOf(inputs.targetApplication);
    // Taken from targetApp and not from the inputs, so a nameless application counts as none in
    // every lookup below.
    const std::optional<QString> bundleIdentifier =
        targetApp ? std::optional<QString>(targetApp->bundleIdentifier) : std::nullopt;
    const Profile profile = matchingProfile(inputs, bundleIdentifier);
    const VocabularyDocument& document = inputs.vocabulary;
    constexpr qsizetype listLimit = VocabularyDocumentValidator::kMaximumTermsPerList;
    // Each list is sanitized under its own limit, so a long application list takes no room from
    // the global one.
    const ComposedVocabulary vocabulary = VocabularyComposer::compose(
        VocabularyParser::sanitize(applicationTerms(document, bundleIdentifier), listLimit),
        VocabularyParser::sanitize(document.globalVocabulary, listLimit));
    // The examples lookup is tested first because calling an empty std::function throws.
    return RecordingSessionContext{
        .targetApp = targetApp,
        .matchedProfile = profile,
        .vocabulary = vocabulary,
        .vocabularyRevision = document.revision,
        .sttLocale = inputs.language,
        .approvedCorrectionRules = approvedCorrectionRules(
            document, profile.profileKey, bundleIdentifier, toRaw(inputs.language)),
        .personalFewShotExamples =
            inputs.personalExamples
                ? inputs.personalExamples(profile.profileKey, bundleIdentifier, inputs.language)
                : QList<PersonalFewShotExample>{},
        .phoneticTerms =
            usesPhoneticTerms(inputs.language)
                ? PhoneticTermCorrector::makeTerms(vocabulary.llmVocabulary, naturalLanguage)
                : QList<PhoneticTerm>{},
        .mentionRepositories = inputs.mentionRepositories,
        .mentionInsertFormat = inputs.mentionInsertFormat,
    };
}

} // namespace pemroy
