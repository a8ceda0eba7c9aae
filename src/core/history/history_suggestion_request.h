#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// What the user asks the language model for, with the scope it is asked in.
struct HistorySuggestionRequest {
    // The user's request in free text.
    QString prompt{};
    QString profileKey{};
    // The application of the chosen vocabulary scope; none for the global scope.
    std::optional<QString> targetAppBundleId{};
    std::optional<QString> targetAppName{};
    // Raw value of the speech-recognition locale; also the locale whose model is asked.
    QString sttLocale{};
    // Terms already in the scope's vocabulary.
    QStringList existingVocabulary{};
    bool usesHistory = false;

    bool operator==(const HistorySuggestionRequest&) const = default;
};

} // namespace pemroy
