#include "platform/support/user_defaults.h"

#include "platform/support/private_files.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>
#include <limits>

namespace pemroy {
namespace {

// A number from the file that no qint64 or no finite double can hold is not stored at all, so
// that the key reads as absent (and its registered value answers) instead of as a wrong value.
std::optional<QVariant> integerValue(const QString& payload) {
    bool ok = false;
    const qint64 number = payload.toLongLong(&ok);
    return ok ? std::optional<QVariant>(number) : std::nullopt;
}

std::optional<QVariant> doubleValue(const QString& payload) {
    bool ok = false;
    const double number = payload.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<QVariant>(number) : std::nullopt;
}

// The whole part of a number when a qint64 holds it; converting any other double is undefined.
std::optional<qint64> wholeNumber(double number) {
    // -2^63 and 2^63 are exact doubles; the range between them is exactly qint64's.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || number < -kLimit || number >= kLimit) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

// INI files lose the type of a value (a one-element string list reads back as a string,
// a number as text), so each value is written with a one-letter type tag.
QString encodeValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("b:true") : QStringLiteral("b:false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("i:") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("d:") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QStringList:
        return QStringLiteral("a:") +
               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList()))
                                     .toJson(QJsonDocument::Compact));
    case QMetaType::QByteArray:
        return QStringLiteral("x:") + QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return QStringLiteral("s:") + value.toString();
    }
}

std::optional<QVariant> decodeValue(const QString& text) {
    if (text.size() < 2 || text.at(1) != QLatin1Char(':')) {
        return std::nullopt;
    }
    const QString payload = text.mid(2);
    switch (text.at(0).unicode()) {
    case 'b':
        return QVariant(payload == QLatin1String("true"));
    case 'i':
        return integerValue(payload);
    case 'd':
        return doubleValue(payload);
    case 's':
        return QVariant(payload);
    case 'x':
        return QVariant(QByteArray::fromBase64(payload.toLatin1()));
    case 'a': {
        const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8());
        QStringList list;
        for (const QJsonValue& item : doc.array()) {
            list.append(item.toString());
        }
        return QVariant(list);
    }
    default:
        return std::nullopt;
    }
}

bool isNumeric(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The typed reads pass over a number that their type cannot hold, as if the key were absent:
// the registered value answers for it, else the read's zero. Values that are not numbers at
// all still read as zero.
bool fitsInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return wholeNumber(value.toString().toDouble()).has_value();
    case QMetaType::Double:
        return wholeNumber(value.toDouble()).has_value();
    case QMetaType::ULongLong:
        return value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    default:
        return true;
    }
}

bool fitsDouble(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return std::isfinite(value.toString().toDouble());
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    default:
        return true;
    }
}

// For reads that take text as text.
bool isFiniteUnlessText(const QVariant& value) {
    return value.typeId() == QMetaType::QString || fitsDouble(value);
}

} // namespace

UserDefaults::UserDefaults(const QString& iniPath) {
    if (iniPath.isEmpty()) {
        return;
    }
    // The settings name the user's repositories and vocabulary. QSettings would create the
    // file (and its folder) with the umask's rights; it rewrites an existing file keeping that
    // file's rights, so the file is made here first, private.
    PrivateFiles::createFolder(QFileInfo(iniPath).absolutePath());
    PrivateFiles::ensurePrivateFile(iniPath);
    settings_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    for (const QString& key : settings_->allKeys()) {
        if (auto value = decodeValue(settings_->value(key).toString())) {
            stored_.insert(key, *value);
        }
    }
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    return settings_ ? settings_->fileName() : QString();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        registered_.insert(it.key(), it.value());
    }
}

std::optional<QVariant> UserDefaults::readableObject(const QString& key,
                                                     bool (*readable)(const QVariant&)) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.constFind(key); it != stored_.cend() && readable(*it)) {
        return *it;
    }
    if (auto it = registered_.constFind(key); it != registered_.cend() && readable(*it)) {
        return *it;
    }
    return std::nullopt;
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.constFind(key); it != stored_.cend()) {
        return *it;
    }
    if (auto it = registered_.constFind(key); it != registered_.cend()) {
        return *it;
    }
    return std::nullopt;
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return stored_.contains(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    const auto value = readableObject(key, isFiniteUnlessText);
    if (!value) {
        return false;
    }
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") ||
               text.toLongLong() != 0;
    }
    return isNumeric(*value) && value->toDouble() != 0.0;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const auto value = readableObject(key, fitsInteger);
    if (!value) {
        return 0;
    }
    if (value->typeId() == QMetaType::QString) {
        return *wholeNumber(value->toString().toDouble());
    }
    if (value->typeId() == QMetaType::Double) {
        return *wholeNumber(value->toDouble());
    }
    return isNumeric(*value) ? value->toLongLong() : 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const auto value = readableObject(key, fitsDouble);
    if (!value || !(isNumeric(*value) || value->typeId() == QMetaType::QString)) {
        return 0.0;
    }
    return value->toDouble();
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const auto value = readableObject(key, isFiniteUnlessText);
    if (!value || !(isNumeric(*value) || value->typeId() == QMetaType::QString)) {
        return std::nullopt;
    }
    return value->toString();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const {
    const auto value = object(key);
    if (!value || value->typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    return value->toStringList();
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const auto value = object(key);
    if (!value || value->typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value->toByteArray();
}

void UserDefaults::setBool(const QString& key, bool value) {
    store(key, QVariant(value));
}
void UserDefaults::setInteger(const QString& key, qint64 value) {
    store(key, QVariant(value));
}
void UserDefaults::setDouble(const QString& key, double value) {
    store(key, QVariant(value));
}
void UserDefaults::setString(const QString& key, const QString& value) {
    store(key, QVariant(value));
}
void UserDefaults::setStringArray(const QString& key, const QStringList& value) {
    store(key, QVariant(value));
}
void UserDefaults::setData(const QString& key, const QByteArray& value) {
    store(key, QVariant(value));
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    stored_.remove(key);
    if (settings_) {
        settings_->remove(key);
        syncUnlessBatched();
    }
}

void UserDefaults::sync() {
    std::lock_guard lock(mutex_);
    if (settings_) {
        settings_->sync();
    }
}

void UserDefaults::store(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    stored_.insert(key, value);
    if (settings_) {
        settings_->setValue(key, encodeValue(value));
        syncUnlessBatched();
    }
}

void UserDefaults::syncUnlessBatched() {
    if (settings_ && openBatches_ == 0) {
        settings_->sync();
    }
}

UserDefaults::WriteBatch::WriteBatch(UserDefaults& defaults) : defaults_(defaults) {
    std::lock_guard lock(defaults_.mutex_);
    ++defaults_.openBatches_;
}

UserDefaults::WriteBatch::~WriteBatch() {
    std::lock_guard lock(defaults_.mutex_);
    --defaults_.openBatches_;
    defaults_.syncUnlessBatched();
}

} // namespace pemroy
