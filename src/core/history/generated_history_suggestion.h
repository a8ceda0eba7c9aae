#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace pemroy {

// One suggestion as the language model fills it in, before any validation.
struct GeneratedHistorySuggestion {
    QString kind{};
    QString observedForm{};
    QString canonicalForm{};
    QStringList evidenceIds{};
    QString rationale{};

    bool operator==(const GeneratedHistorySuggestion&) const = default;
};

// The structured answer the model is asked for: an object whose "suggestions" member lists
// objects with "kind", "observedForm", "canonicalForm", "evidenceIDs" and "rationale".
QJsonObject generatedHistorySuggestionsSchema();

// The suggestions of such an answer; throws DecodingError when it does not follow the schema.
QList<GeneratedHistorySuggestion> generatedHistorySuggestionsFromJson(const QJsonObject& answer);

} // namespace pemroy
