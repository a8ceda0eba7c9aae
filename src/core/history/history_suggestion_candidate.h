#pragma once

#include "core/history/history_suggestion_kind.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pemroy {

// One vocabulary suggestion that passed validation, for the user to review.
struct HistorySuggestionCandidate {
    QUuid id{};
    HistorySuggestionKind kind = HistorySuggestionKind::vocabularyHint;
    // The misrecognised form; present only on exact corrections.
    std::optional<QString> observedForm{};
    QString canonicalForm{};
    // Session identifiers of the supporting history rows, in the order the model gave them.
    QStringList evidenceIds{};
    // For display only; at most 240 characters.
    QString rationale{};

    bool operator==(const HistorySuggestionCandidate&) const = default;
};

} // namespace pemroy
