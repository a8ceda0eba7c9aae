/*
 * Compares dictionary entries and converts them to and from JSON. Writing and reading share one
 * set of key constants, so the two directions stay in step.
 */
#include "core/processing/cleanup/dictionary_entry.h"

#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_text.h"

namespace pemroy {

namespace {
const QLatin1String kId("id");
const QLatin1String kPhrase("phrase");
const QLatin1String kReplacement("replacement");
const QLatin1String kPronunciationHint("pronunciationHint");
const QLatin1String kCategory("category");
} // namespace

// The texts compare in canonical form, so a composed and a decomposed spelling of the same kana
// are equal; the ids must match exactly.
bool DictionaryEntry::operator==(const DictionaryEntry& other) const {
    return id == other.id && canonicallyEqualTexts(phrase, other.phrase) &&
           canonicallyEqualTexts(replacement, other.replacement) &&
           canonicallyEqualTexts(pronunciationHint, other.pronunciationHint) &&
           canonicallyEqualTexts(category, other.category);
}

QJsonObject toJson(const DictionaryEntry& entry) {
    QJsonObject object{
        {kId, uuidText(entry.id)},
        {kPhrase, entry.phrase},
        {kReplacement, entry.replacement},
    };
    // An empty hint is still a present one and is written; a missing one leaves no key behind.
    if (entry.pronunciationHint) {
        object.insert(kPronunciationHint, *entry.pronunciationHint);
    }
    if (entry.category) {
        object.insert(kCategory, *entry.category);
    }
    return object;
}

DictionaryEntry dictionaryEntryFromJson(const QJsonValue& json) {
    const JsonObjectReader reader(json, QStringLiteral("DictionaryEntry"));
    DictionaryEntry entry;
    // A failed read leaves by exception, so the caller does not receive a half-filled entry.
    entry.id = reader.requiredUuid(kId);
    entry.phrase = reader.requiredString(kPhrase);
    entry.replacement = reader.requiredString(kReplacement);
    entry.pronunciationHint = reader.optionalString(kPronunciationHint);
    entry.category = reader.optionalString(kCategory);
    return entry;
}

} // namespace pemroy
