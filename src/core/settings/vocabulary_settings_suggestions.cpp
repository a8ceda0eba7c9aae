// The language model's vocabulary suggestions in the vocabulary settings: one request at a
// time from the user's prompt and, when allowed, the recent labelled history; each proposal
// applied as a term or a rule, or dismissed.
#include "core/coding/settings_keys.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/settings/vocabulary_settings.h"
#include "core/text/text_measure.h"
#include "core/vocabulary/vocabulary_parser.h"
#include "core/vocabulary/vocabulary_scope_editor.h"
#include "platform/support/async/cancellation_error.h"

#include <QDateTime>
#include <QPointer>

namespace pemroy {

// Turns the user's prompt into one provider request, holds the returned proposals in memory and
// writes a proposal to the vocabulary only when it is applied. A request passes its checks,
// collects examples and existing terms for the selected scope, waits for the provider, and then
// stores either proposals or a message. generatingSuggestions_ keeps a second request out while
// one is running. The setters signal only on a real change, all through the same signal.
void VocabularySettings::setHistorySuggestionPrompt(const QString& prompt) {
    if (suggestionPrompt_ != prompt) {
        suggestionPrompt_ = prompt;
        emit historySuggestionsChanged();
    }
}

void VocabularySettings::setHistorySuggestionUsesHistory(bool usesHistory) {
    if (suggestionUsesHistory_ != usesHistory) {
        suggestionUsesHistory_ = usesHistory;
        emit historySuggestionsChanged();
    }
}

QCoro::Task<void> VocabularySettings::generateHistorySuggestions() {
    // No suspension lies between this check and the setting of the flag, so two calls on the main
    // thread cannot both get through.
    if (generatingSuggestions_) {
        co_return;
    }
    // Only the local copy is trimmed; the prompt on screen stays as typed. A prompt of nothing but
    // spaces and line breaks counts as empty.
    const QString prompt = text::trimmedWhitespaceAndNewlines(suggestionPrompt_);
    if (prompt.isEmpty()) {
        setSuggestionMessage(text(QStringLiteral("settings.vocabulary.suggestions.emptyPrompt")),
                             true);
        co_return;
    }
    const bool usesHistory = suggestionUsesHistory_;
    // Using the history takes both this option and the setting that saves history. The refusal
    // comes before the flag is set and the list cleared, so earlier proposals stay on screen.
    if (usesHistory && !store_.defaults().boolForKey(settings_keys::saveHistory)) {
        setSuggestionMessage(
            text(QStringLiteral("settings.vocabulary.suggestions.historyDisabled")), true);
        co_return;
    }
    // From here on, a return that leaves the object alive has to reset this flag, or every later
    // request would stop at the first check.
    setGeneratingSuggestions(true);
    setSuggestionMessage(std::nullopt, false);
    setSuggestions({});

    // Scope and language are fixed before the wait, so switching scope during the request does not
    // change what was asked.
    const std::optional<QString> bundleIdentifier = selectedScope_.bundleIdentifier();
    const QString locale = suggestionLocale();
    QList<LabeledTranscriptionExample> examples;
    if (usesHistory) {
        LabeledExampleQuery query;
        query.targetAppBundleId = bundleIdentifier;
        query.sttLocale = locale;
        query.limit = kSuggestionHistoryLimit;
        query.recentFirst = true;
        query.matchAnyProfile = true;
        // The global scope has no identifier, so rows of any application match; with an
        // application selected this is false and the query keeps that application's identifier.
        query.matchAnyApp = !bundleIdentifier.has_value();
        try {
            examples = database_.fetchLabeledExamples(query);
        } catch (const std::exception& error) {
            logger_.error(QStringLiteral("Suggestion history not read: %{public}s"),
                          QString::fromUtf8(error.what()));
            setSuggestionMessage(text(QStringLiteral("settings.vocabulary.suggestions.failed")),
                                 true);
            setGeneratingSuggestions(false);
            co_return;
        }
        // Having no rows is a plain notice, not an error, and the provider is not called.
        if (examples.isEmpty()) {
            setSuggestionMessage(text(QStringLiteral("settings.vocabulary.suggestions.noHistory")),
                                 false);
            setGeneratingSuggestions(false);
            co_return;
        }
    }

    const HistorySuggestionRequest request = suggestionRequest(prompt, locale);
    // The settings can be destroyed while the coroutine waits; this pointer then reads as null.
    // That is why the handlers below write only to locals, and members are touched only after the
    // check.
    const QPointer<VocabularySettings> self(this);
    QList<HistorySuggestionCandidate> result;
    bool cancelled = false;
    std::optional<HistorySuggestionError::Kind> failure;
    try {
        result = co_await suggestionProvider_.suggest(request, examples, lifetime_);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const HistorySuggestionError& error) {
        failure = error.kind();
    } catch (const std::exception&) {
        // Handlers are tried in order, so the general one stays last; it reports an unexpected
        // exception as a failed generation.
        failure = HistorySuggestionError::Kind::generationFailed;
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // When the provider itself reports a lack of history, that is shown as a notice as well,
        // matching the check made before the request.
        setSuggestionMessage(suggestionErrorMessage(*failure),
                             *failure != HistorySuggestionError::Kind::noHistory);
    } else if (!cancelled) {
        // A cancelled request skips this branch and the one above: no message is shown and only
        // the running flag is reset.
        setSuggestions(result);
        if (result.isEmpty()) {
            setSuggestionMessage(
                text(QStringLiteral("settings.vocabulary.suggestions.noCandidates")), false);
        }
    }
    setGeneratingSuggestions(false);
}

HistorySuggestionRequest VocabularySettings::suggestionRequest(const QString& prompt,
                                                               const QString& sttLocale) const {
    const std::optional<QString> bundleIdentifier = selectedScope_.bundleIdentifier();
    const VocabularyDocument document = store_.vocabularyDocument();
    HistorySuggestionRequest request;
    request.prompt = prompt;
    request.profileKey = kSuggestionProfileKey;
    request.targetAppBundleId = bundleIdentifier;
    if (bundleIdentifier) {
        request.targetAppName = appName(*bundleIdentifier);
    }
    request.sttLocale = sttLocale;
    // Global terms come first, then the application's. The limit applies to the joined list, not
    // to each part: 80 global and 40 application terms go in as 120, with 100 as the limit.
    request.existingVocabulary = VocabularyParser::sanitize(
        document.globalVocabulary + store_.appVocabulary(bundleIdentifier),
        kSuggestionVocabularyLimit);
    request.usesHistory = suggestionUsesHistory_;
    return request;
}

bool VocabularySettings::canGenerateHistorySuggestions() const {
    // Asks about the same locale that a request made now would carry, so the answer follows a
    // change of speech language.
    return suggestionProvider_.isAvailable(suggestionLocale());
}

// The stored value of the speech language in effect; "system" when it is none of the six.
QString VocabularySettings::suggestionLocale() const {
    // Worked out afresh on each call from the stored choice and the system's preferred languages;
    // nothing is cached.
    return toRaw(speechLanguageInEffect(store_.sttLocale(),
                                        localizer_.systemLanguages().preferredLanguages()));
}

QString VocabularySettings::suggestionErrorMessage(HistorySuggestionError::Kind kind) const {
    switch (kind) {
    case HistorySuggestionError::Kind::emptyPrompt:
        return text(QStringLiteral("settings.vocabulary.suggestions.emptyPrompt"));
    case HistorySuggestionError::Kind::noHistory:
        return text(QStringLiteral("settings.vocabulary.suggestions.noHistory"));
    case HistorySuggestionError::Kind::modelUnavailable:
        return text(QStringLiteral("settings.vocabulary.suggestions.unavailable"));
    case HistorySuggestionError::Kind::generationFailed:
        // Leaves the switch for the general failure text, which also serves as the return for a
        // value outside the listed kinds.
        break;
    }
    return text(QStringLiteral("settings.vocabulary.suggestions.failed"));
}

void VocabularySettings::applyHistorySuggestion(const HistorySuggestionCandidate& candidate,
                                                bool asExactCorrection) {
    clearOtherOutcomeLines(ActionGroup::terms);
    // The scope is the one selected at the moment of applying. If the user has moved to another
    // application since the request, the term goes there.
    const VocabularyScope scope = selectedScope_;
    const QString failed = text(QStringLiteral("settings.vocabulary.suggestions.addFailed"));
    // Checked before the write, so that a full list turns away the rule together with its term.
    if (!VocabularyScopeEditor::hasRoomForTerm(store_.vocabularyDocument(), scope,
                                               candidate.canonicalForm)) {
        setSuggestionMessage(failed, true);
        return;
    }
    // All three must hold for a rule. A proposal of the exact-correction kind without an observed
    // form is added as a plain term even when a rule was asked for.
    const bool asRule = asExactCorrection &&
                        candidate.kind == HistorySuggestionKind::exactCorrection &&
                        candidate.observedForm.has_value();
    const bool written = writeVocabulary([&] {
        if (asRule) {
            // Recast as a correction candidate so that it takes the same store call as a learnt
            // one. The number of evidence ids goes in as it is; the minimum number of occurrences
            // is not applied here.
            const CorrectionPatternCandidate rule{
                *candidate.observedForm,      candidate.canonicalForm,
                candidate.evidenceIds.size(), QString(),
                scope.bundleIdentifier(),     QString()};
            store_.approveCorrectionCandidateAndAddVocabulary(rule,
                                                              QDateTime::currentDateTimeUtc());
        } else {
            store_.addVocabularyTerm(candidate.canonicalForm, scope.bundleIdentifier());
        }
    });
    // A refused write ends here without the second look; an accepted one must still show the term
    // in the stored list.
    if (!written || !VocabularyScopeEditor::holdsTerm(store_.vocabularyDocument(), scope,
                                                      candidate.canonicalForm)) {
        setSuggestionMessage(failed, true);
        return;
    }
    refreshAppScopes();
    reloadTermEntries();
    // The proposal leaves the list only after the term is stored, so a failed attempt can be
    // repeated.
    dismissHistorySuggestion(candidate);
    setSuggestionMessage(text(QStringLiteral("settings.vocabulary.suggestions.added")), false);
}

void VocabularySettings::dismissHistorySuggestion(const HistorySuggestionCandidate& candidate) {
    // Changes only the list in memory. Nothing records the dismissal, so a later request may bring
    // the same proposal again. An id that is not in the list leaves it equal, and no signal is
    // sent.
    QList<HistorySuggestionCandidate> remaining = suggestions_;
    remaining.removeIf(
        [&](const HistorySuggestionCandidate& each) { return each.id == candidate.id; });
    setSuggestions(remaining);
}

void VocabularySettings::setSuggestionMessage(const std::optional<QString>& message, bool isError) {
    if (suggestionMessage_ != message || suggestionMessageIsError_ != isError) {
        suggestionMessage_ = message;
        suggestionMessageIsError_ = isError;
        emit historySuggestionsChanged();
    }
}

void VocabularySettings::setSuggestions(const QList<HistorySuggestionCandidate>& suggestions) {
    // Compared by value, so clearing an already empty list stays silent.
    if (!(suggestions_ == suggestions)) {
        suggestions_ = suggestions;
        emit historySuggestionsChanged();
    }
}

void VocabularySettings::setGeneratingSuggestions(bool generating) {
    if (generatingSuggestions_ != generating) {
        generatingSuggestions_ = generating;
        emit historySuggestionsChanged();
    }
}

} // namespace pemroy
