#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pemroy {

// The terms that apply in one application, named by its bundle identifier.
struct AppVocabularyList {
    QString bundleIdentifier;
    QString appName;
    QStringList terms;

    // Strings compare canonically; terms element by element, in order.
    bool operator==(const AppVocabularyList& other) const;
};

// Members "bundleIdentifier", "appName" and "terms", all required.
QJsonObject toJson(const AppVocabularyList& list);
AppVocabularyList appVocabularyListFromJson(const QJsonValue& value);

} // namespace pemroy
