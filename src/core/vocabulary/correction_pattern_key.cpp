/*
 * Gives a learned pattern its forms of identity: equality with a matching hash, a SHA-256 text,
 * and a JSON object that restores the key. Equality and `qHash` treat the strings canonically,
 * while the digest is taken over their UTF-8 bytes as they stand. A new field would have to be
 * considered in each of these, and adding it to the digest would change the identifiers already
 * stored.
 */
#include "core/vocabulary/correction_pattern_key.h"

#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <QCryptographicHash>

namespace pemroy {
namespace {

// Each field prefixed with its byte length, so that no choice of texts can make two keys
// join to the same string ("a|b" + "c" against "a" + "b|c").
QByteArray lengthPrefixed(const QString& field) {
    // The length counts UTF-8 bytes, not characters: "abc" gives "3:abc", a single precomposed "é"
    // has length 2, and an empty field gives "0:".
    const QByteArray bytes = field.toUtf8();
    return QByteArray::number(bytes.size()) + ':' + bytes;
}

} // namespace

QString CorrectionPatternKey::stableIdentifier() const {
    const QByteArray joined = lengthPrefixed(phrase) + '|' + lengthPrefixed(replacement) + '|' +
                              lengthPrefixed(profileKey) + '|' +
                              lengthPrefixed(targetAppBundleId.value_or(QString())) + '|' +
                              lengthPrefixed(sttLocale);
    return QString::fromLatin1(
        QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
}

bool CorrectionPatternKey::operator==(const CorrectionPatternKey& other) const {
    return text::canonicallyEqual(phrase, other.phrase) &&
           text::canonicallyEqual(replacement, other.replacement) &&
           text::canonicallyEqual(profileKey, other.profileKey) &&
           canonicallyEqualTexts(targetAppBundleId, other.targetAppBundleId) &&
           text::canonicallyEqual(sttLocale, other.sttLocale);
}

// The hash of one field seeds the next, so position matters. Keys that compare equal must hash
// equal, which is why the strings go through `canonicalHash`; an absent application mixes in the
// integer 0 instead of a string.
size_t qHash(const CorrectionPatternKey& key, size_t seed) {
    size_t hash = canonicalHash(key.phrase, seed);
    hash = canonicalHash(key.replacement, hash);
    hash = canonicalHash(key.profileKey, hash);
    hash = key.targetAppBundleId ? canonicalHash(*key.targetAppBundleId, hash) : ::qHash(0, hash);
    return canonicalHash(key.sttLocale, hash);
}

QJsonObject toJson(const CorrectionPatternKey& key) {
    QJsonObject object{
        {QStringLiteral("phrase"), key.phrase},
        {QStringLiteral("replacement"), key.replacement},
        {QStringLiteral("profileKey"), key.profileKey},
        {QStringLiteral("sttLocale"), key.sttLocale},
    };
    if (key.targetAppBundleId) {
        object.insert(QStringLiteral("targetAppBundleId"), *key.targetAppBundleId);
    }
    return object;
}

CorrectionPatternKey correctionPatternKeyFromJson(const QJsonValue& value) {
    const JsonObjectReader key(value, QStringLiteral("CorrectionPatternKey"));
    return CorrectionPatternKey{
        key.requiredString(QLatin1String("phrase")),
        key.requiredString(QLatin1String("replacement")),
        key.requiredString(QLatin1String("profileKey")),
        key.optionalString(QLatin1String("targetAppBundleId")),
        key.requiredString(QLatin1String("sttLocale")),
    };
}

} // namespace pemroy
