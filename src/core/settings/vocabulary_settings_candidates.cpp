// The correction candidates of the vocabulary settings: replacements learnt from the user's own
// corrections in the history, adopted as rules and terms or dismissed for good.
#include "core/history/correction_pattern_extractor.h"
#include "core/history/correction_suggestion_filter.h"
#include "core/settings/vocabulary_settings.h"
#include "core/vocabulary/vocabulary_scope_editor.h"

#include <QDateTime>
#include <QSet>

namespace pemroy {

// Feeds labelled history rows through the pattern extractor, then through a filter that is given
// the approved rules and the dismissed identifiers; what remains is the list on offer in
// candidates_. Adding a candidate writes to the stored vocabulary first and drops the candidate
// only after the term is found there. Dismissing stores the candidate's identifier, which the next
// refresh hands to the filter. The list, the refresh flag and the message line share one change
// signal.
void VocabularySettings::refreshCorrectionCandidates() {
    QList<LabeledTranscriptionExample> examples;
    try {
        examples = database_.fetchAllLabeledExamples(kCandidateHistoryLimit);
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Correction candidates not refreshed: %{public}s"),
                      QString::fromUtf8(error.what()));
        // A failed read empties the list instead of leaving older candidates up. The refresh flag
        // is set here too, so it means that a refresh ran, not that it succeeded; the error
        // message tells the two apart.
        candidates_.clear();
        didRefreshCandidates_ = true;
        setLearningMessage(text(QStringLiteral("settings.vocabulary.corrections.refreshFailed")),
                           true);
        // Needed besides the message setter, which signals only on a change: a second failure in a
        // row would otherwise announce nothing.
        emit correctionCandidatesChanged();
        return;
    }
    const QList<CorrectionPatternCandidate> learnt =
        CorrectionPatternExtractor::candidates(examples, kMinimumCandidateOccurrences);
    // Only phrase and replacement enter the set, so whatever else a rule holds plays no part in
    // the comparison.
    QSet<TermReplacement> approved;
    for (const ApprovedCorrectionRule& rule : store_.vocabularyDocument().approvedCorrectionRules) {
        approved.insert(TermReplacement{rule.phrase, rule.replacement});
    }
    candidates_ = CorrectionSuggestionFilter::suggestions(learnt, approved,
                                                          store_.dismissedCorrectionPatternIds());
    didRefreshCandidates_ = true;
    setLearningMessage(std::nullopt, false);
    emit correctionCandidatesChanged();
}

void VocabularySettings::addCandidateToTermList(const CorrectionPatternCandidate& candidate) {
    clearOtherOutcomeLines(ActionGroup::candidates);
    // The candidate's own application decides the scope, not the scope selected on screen.
    const VocabularyScope scope = candidate.targetAppBundleId
                                      ? VocabularyScope::app(*candidate.targetAppBundleId)
                                      : VocabularyScope::global();
    const QString failed = text(QStringLiteral("settings.vocabulary.corrections.addFailed"));
    // A full list or an over-long term would drop the term while the rule went in; refusing
    // first keeps the document as it was and the candidate on offer.
    if (!VocabularyScopeEditor::hasRoomForTerm(store_.vocabularyDocument(), scope,
                                               candidate.replacement)) {
        setLearningMessage(failed, true);
        return;
    }
    if (!writeVocabulary([&] {
            // A list made for the application is named as the history names it.
            store_.approveCorrectionCandidateAndAddVocabulary(
                candidate, QDateTime::currentDateTimeUtc(),
                candidate.targetAppBundleId ? std::optional(appName(*candidate.targetAppBundleId))
                                            : std::nullopt);
        })) {
        setLearningMessage(failed, true);
        return;
    }
    // A write that was not refused does not prove that the list holds the term, so the stored
    // document is asked. If the term is missing, the candidate stays on offer and the selection
    // does not move.
    if (!VocabularyScopeEditor::holdsTerm(store_.vocabularyDocument(), scope,
                                          candidate.replacement)) {
        setLearningMessage(failed, true);
        return;
    }
    // The selection moves to the scope that received the term, so the user sees the new row. The
    // write may also have made a list for the application, hence the refresh of the scopes.
    selectScopeAndReload(scope);
    refreshAppScopes();
    reloadTermEntries();
    removeCandidate(candidate.key());
    setLearningMessage(text(QStringLiteral("settings.vocabulary.corrections.added")), false);
}

void VocabularySettings::dismissCorrectionCandidate(const CorrectionPatternCandidate& candidate) {
    clearOtherOutcomeLines(ActionGroup::candidates);
    // The set is read, extended and written back whole; dismissing the same pattern twice leaves
    // it unchanged.
    QSet<QString> dismissed = store_.dismissedCorrectionPatternIds();
    dismissed.insert(candidate.key().stableIdentifier());
    store_.setDismissedCorrectionPatternIds(dismissed);
    removeCandidate(candidate.key());
    setLearningMessage(std::nullopt, false);
}

void VocabularySettings::clearCorrectionCandidates() {
    candidates_.clear();
    // Back to the state before any refresh. Stored dismissals are not touched, so they still count
    // at the next one.
    didRefreshCandidates_ = false;
    setLearningMessage(std::nullopt, false);
    emit correctionCandidatesChanged();
}

// Compares keys, not whole candidates, and signals only if something was removed.
void VocabularySettings::removeCandidate(const CorrectionPatternKey& key) {
    const qsizetype removed = candidates_.removeIf(
        [&](const CorrectionPatternCandidate& each) { return each.key() == key; });
    if (removed > 0) {
        emit correctionCandidatesChanged();
    }
}

void VocabularySettings::setLearningMessage(const std::optional<QString>& message, bool isError) {
    // Text and flag are compared as a pair, so the same text with another flag still signals.
    if (learningMessage_ != message || learningMessageIsError_ != isError) {
        learningMessage_ = message;
        learningMessageIsError_ = isError;
        emit correctionCandidatesChanged();
    }
}

} // namespace pemroy
