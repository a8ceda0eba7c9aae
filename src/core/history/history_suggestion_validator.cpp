/*
 * Filters the model's suggestions in one pass, in the order given, and turns the survivors into
 * candidates. Before the pass it indexes the examples by alias and session identifier, cleans the
 * existing vocabulary, and extracts the correction pairs the examples prove. Each item is then
 * cleaned, checked by the rules of its kind and compared with those already accepted. Failing
 * items are skipped without an error.
 */
#include "core/history/history_suggestion_validator.h"

#include "core/history/correction_pattern_extractor.h"
#include "core/history/history_suggestion_prompt_data.h"
#include "core/vocabulary/term_replacement.h"
#include "core/vocabulary/vocabulary_parser.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace pemroy {
namespace {

constexpr qsizetype kPresentTermsCap = 100;

// One term cleaned as a vocabulary entry; none when nothing usable is left.
std::optional<QString> cleanedTerm(const QString& term) {
    const QStringList cleaned = VocabularyParser::sanitize({term}, 1);
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    return cleaned.first();
}

// Looks up examples by either name the model may use. It holds pointers into the caller's list,
// which must stay alive and unchanged meanwhile.
class Evidence {
public:
    explicit Evidence(const QList<LabeledTranscriptionExample>& examples) {
        for (qsizetype n = 1; n <= examples.size(); ++n) {
            const LabeledTranscriptionExample& example = examples.at(n - 1);
            // The alias must match the "[h1]" numbering of the prompt, which also starts at 1.
            byAlias_.insert(QStringLiteral("h") + QString::number(n), &example);
            bySessionId_.insert(example.sessionId, &example);
        }
    }

    // The examples the identifiers name, aliases first; unknown identifiers name none.
    QList<const LabeledTranscriptionExample*> examplesFor(const QStringList& ids) const {
        QList<const LabeledTranscriptionExample*> found;
        for (const QString& id : ids) {
            // A missing key gives a null pointer, which moves the lookup on to the session
            // identifiers.
            if (const LabeledTranscriptionExample* example = byAlias_.value(id)) {
                found.append(example);
            } else if (const LabeledTranscriptionExample* bySession = bySessionId_.value(id)) {
                found.append(bySession);
            }
        }
        return found;
    }

private:
    QHash<QString, const LabeledTranscriptionExample*> byAlias_;
    QHash<QString, const LabeledTranscriptionExample*> bySessionId_;
};

bool anyCorrectedTextContains(const QList<const LabeledTranscriptionExample*>& evidence,
                              const QString& term) {
    // With no evidence this is false, so a term cannot pass on an empty list.
    return std::any_of(evidence.begin(), evidence.end(),
                       [&](const LabeledTranscriptionExample* example) {
                           return example->correctedText.contains(term);
                       });
}

} // namespace

QList<HistorySuggestionCandidate>
HistorySuggestionValidator::validate(const QList<GeneratedHistorySuggestion>& generated,
                                     const QList<LabeledTranscriptionExample>& examples,
                                     const QStringList& existingVocabulary, bool usesHistory) {
    const Evidence evidenceIndex(examples);
    const QStringList presentList =
        VocabularyParser::sanitize(existingVocabulary, kPresentTermsCap);
    const QSet<QString> presentTerms(presentList.begin(), presentList.end());
    // The pairs an exact correction has to match, phrase and replacement together.
    QSet<TermReplacement> knownPairs;
    for (const CorrectionPatternCandidate& pair :
         CorrectionPatternExtractor::candidates(examples, 1)) {
        knownPairs.insert({pair.phrase, pair.replacement});
    }
    QSet<QString> seenKeys;
    QList<HistorySuggestionCandidate> accepted;
    for (const GeneratedHistorySuggestion& item : generated) {
        // Counts accepted items, so rejected ones do not use up the limit.
        if (accepted.size() >= kMaximumCandidates) {
            break;
        }
        const std::optional<HistorySuggestionKind> kind = historySuggestionKindFromRaw(item.kind);
        if (!kind) {
            continue;
        }
        const std::optional<QString> canonical = cleanedTerm(item.canonicalForm);
        if (!canonical) {
            continue;
        }
        const QList<const LabeledTranscriptionExample*> evidence =
            evidenceIndex.examplesFor(item.evidenceIds);
        std::optional<QString> observed = cleanedTerm(item.observedForm);
        // A form equal to its term corrects nothing. It is treated as not given, which an exact
        // correction cannot survive below.
        if (observed == canonical) {
            observed.reset();
        }
        if (*kind == HistorySuggestionKind::vocabularyHint) {
            if (presentTerms.contains(*canonical)) {
                continue;
            }
            // Without history a hint may not lean on any. The test uses resolved examples, so
            // identifiers that name nothing do not reject it.
            if (!usesHistory && (!evidence.isEmpty() || observed)) {
                continue;
            }
            // The match is a case-sensitive substring: "Qt" is supported by "the Qt build" but not
            // by "the QT build".
            if (usesHistory && !anyCorrectedTextContains(evidence, *canonical)) {
                continue;
            }
        } else {
            if (!usesHistory || evidence.isEmpty()) {
                continue;
            }
            // Unlike a hint, a correction may target a term already in the vocabulary; that even
            // counts as support.
            if (!anyCorrectedTextContains(evidence, *canonical) &&
                !presentTerms.contains(*canonical)) {
                continue;
            }
            if (!observed || !knownPairs.contains({*observed, *canonical})) {
                continue;
            }
        }
        // Kind and both forms make the identity, as in "exact_correction|cute|Qt". Evidence and
        // rationale are left out, so a repeat that differs only there is dropped and the first one
        // stays.
        const QString key = toRaw(*kind) + QLatin1Char('|') + observed.value_or(QString()) +
                            QLatin1Char('|') + *canonical;
        if (seenKeys.contains(key)) {
            continue;
        }
        seenKeys.insert(key);
        QStringList evidenceIds;
        // Aliases are replaced by session identifiers, since "h1" means something only beside the
        // prompt's example list.
        for (const LabeledTranscriptionExample* example : evidence) {
            evidenceIds.append(example->sessionId);
        }
        accepted.append({QUuid::createUuid(), *kind, observed, *canonical, evidenceIds,
                         HistorySuggestionPromptData::sanitize(
                             item.rationale, HistorySuggestionPromptData::kRationaleCap)});
    }
    return accepted;
}

} // namespace pemroy
