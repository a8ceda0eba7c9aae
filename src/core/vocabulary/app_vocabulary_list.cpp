/*
 * Compares one application's term list and converts it to and from a JSON object; writer and
 * reader spell the same three member names, so a renamed member must change in both.
 */
#include "core/vocabulary/app_vocabulary_list.h"

#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <QJsonArray>

namespace pemroy {

bool AppVocabularyList::operator==(const AppVocabularyList& other) const {
    return text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier) &&
           text::canonicallyEqual(appName, other.appName) &&
           canonicallyEqualTexts(terms, other.terms);
}

QJsonObject toJson(const AppVocabularyList& list) {
    return QJsonObject{
        {QStringLiteral("bundleIdentifier"), list.bundleIdentifier},
        {QStringLiteral("appName"), list.appName},
        {QStringLiteral("terms"), QJsonArray::fromStringList(list.terms)},
    };
}

AppVocabularyList appVocabularyListFromJson(const QJsonValue& value) {
    // The values fill the struct by position and must stay in the order of its fields: swapping
    // the two strings would still compile.
    const JsonObjectReader list(value, QStringLiteral("AppVocabularyList"));
    return AppVocabularyList{
        list.requiredString(QLatin1String("bundleIdentifier")),
        list.requiredString(QLatin1String("appName")),
        list.requiredStringList(QLatin1String("terms")),
    };
}

} // namespace pemroy
