/*
 * Compares vocabulary lists by canonical text equality and converts them to and from JSON. The
 * writer and the reader share three member names, which must stay the same on both sides for a
 * stored list to be read back.
 */
#include "core/models/app_vocabulary_list.h"

#include "core/models/json_member_reading.h"
#include "core/processing/canonical_text.h"
#include "core/text/text_measure.h"

#include <QJsonArray>

namespace pemroy {

bool AppVocabularyList::operator==(const AppVocabularyList& other) const {
    return text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier) &&
           text::canonicallyEqual(appName, other.appName) &&
           canonicallyEqualLists(terms, other.terms);
}

QJsonObject toJson(const AppVocabularyList& list) {
    return QJsonObject{
        {QStringLiteral("bundleIdentifier"), list.bundleIdentifier},
        {QStringLiteral("appName"), list.appName},
        {QStringLiteral("terms"), QJsonArray::fromStringList(list.terms)},
    };
}

AppVocabularyList appVocabularyListFromJson(const QJsonValue& value) {
    using namespace jsonmembers;
    const QJsonObject list = object(value, "appVocabularyList");
    // The values are positional and must follow the struct's member order; swapping the two
    // strings would still compile.
    return AppVocabularyList{
        string(list, "bundleIdentifier"),
        string(list, "appName"),
        stringArray(list, "terms"),
    };
}

} // namespace pemroy
