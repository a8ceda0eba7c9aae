/*
 * Assembles the vocabulary-suggestion prompt as four tagged blocks joined into one string. The
 * request, application, history and vocabulary texts pass through the shared sanitizer with their
 * own caps before they are placed between the tags. History is further limited by a total
 * character budget and vocabulary by a number of terms.
 */
#include "core/history/history_suggestion_prompt_builder.h"

#include "core/history/history_suggestion_prompt_data.h"
#include "core/text/text_measure.h"

#include <QStringList>

namespace pemroy {
namespace {

using Data = HistorySuggestionPromptData;

const QString kAllApps = QStringLiteral("all-apps");

QString historyLines(const QList<LabeledTranscriptionExample>& examples) {
    QStringList lines;
    int characters = 0;
    for (qsizetype n = 1; n <= examples.size(); ++n) {
        // Numbers start at 1, so "h1" is examples.at(0). The validator resolves these aliases by
        // the same count, so both must get the same list in the same order.
        const LabeledTranscriptionExample& example = examples.at(n - 1);
        const QString line = QStringLiteral("[h") + QString::number(n) +
                             QStringLiteral("] input=") +
                             Data::sanitize(example.rawText, Data::kHistoryTextCap) +
                             QStringLiteral(" | corrected=") +
                             Data::sanitize(example.correctedText, Data::kHistoryTextCap);
        characters += text::characterCount(line);
        // With both texts at their cap, the first line has 544 characters: two such lines make
        // 1088 and a third, at 1632, ends the block. Stopping, rather than skipping to a shorter
        // line, keeps the numbers shown without gaps.
        if (characters > HistorySuggestionPromptBuilder::kHistoryCharacterBudget) {
            break;
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString vocabularyLine(const QStringList& vocabulary) {
    QStringList terms;
    // first() must not be asked for more terms than the list holds.
    for (const QString& term : vocabulary.first(std::min<qsizetype>(
             vocabulary.size(), HistorySuggestionPromptBuilder::kVocabularyTermsShown))) {
        terms.append(Data::sanitize(term, Data::kVocabularyTermCap));
    }
    return terms.join(QStringLiteral(", "));
}

} // namespace

QString HistorySuggestionPromptBuilder::build(const HistorySuggestionRequest& request,
                                              const QList<LabeledTranscriptionExample>& examples) {
    // Without a name the identifier serves as the name; without either the scope reads "all-apps
    // [all-apps]".
    const QString appName =
        request.targetAppName.value_or(request.targetAppBundleId.value_or(kAllApps));
    const QString appIdentifier = request.targetAppBundleId.value_or(kAllApps);
    return QStringLiteral("<user-request>\n") + Data::sanitize(request.prompt, Data::kRequestCap) +
           QStringLiteral("\n</user-request>\n<scope-data>\napp=") +
           Data::sanitize(appName, Data::kAppNameCap) + QStringLiteral(" [") +
           Data::sanitize(appIdentifier, Data::kAppIdentifierCap) + QStringLiteral("], profile=") +
           request.profileKey + QStringLiteral(", locale=") + request.sttLocale +
           QStringLiteral(", history=") +
           (request.usesHistory ? QStringLiteral("enabled") : QStringLiteral("disabled")) +
           QStringLiteral("\n</scope-data>\n<approved-history-data>\n") + historyLines(examples) +
           QStringLiteral("\n</approved-history-data>\n<existing-vocabulary-data>\n") +
           vocabularyLine(request.existingVocabulary) +
           QStringLiteral("\n</existing-vocabulary-data>");
}

} // namespace pemroy
