#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace pemroy {

// Key-value settings of the application: a registration domain (defaults that are never
// written) over a persistent INI store. A value written to the store always wins over a
// registered one. Safe to use from any thread.
class UserDefaults {
public:
    // iniPath is the persistent file; an empty path keeps the store in memory only.
    explicit UserDefaults(const QString& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const;

    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered one, else nothing.
    std::optional<QVariant> object(const QString& key) const;
    // Whether the persistent store (not the registration domain) holds the key.
    bool hasStoredValue(const QString& key) const;

    // A number that the read's type cannot hold (NaN, an infinity, beyond qint64 for
    // integerForKey) reads as if the key were absent; so does a number in the file that no
    // qint64 or finite double holds.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    // Strings and numbers read as text; anything else reads as absent.
    std::optional<QString> stringForKey(const QString& key) const;
    // Only an array whose elements are all strings reads as a string array.
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringArray(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Writes pending changes to disk; called after every change as well, except inside a
    // WriteBatch.
    void sync();

    // While a batch lives, changes are not written to disk one by one: the file is written
    // once when the last open batch ends, so a group of keys stored together costs one write
    // of the whole file instead of one per key. Readers see every change at once as always;
    // changes from other threads in the meantime are written with the batch.
    class WriteBatch {
    public:
        explicit WriteBatch(UserDefaults& defaults);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        UserDefaults& defaults_;
    };

private:
    // The stored value, else the registered one, each only when `readable` takes it.
    std::optional<QVariant> readableObject(const QString& key,
                                           bool (*readable)(const QVariant&)) const;
    void store(const QString& key, const QVariant& value);
    // With the mutex held.
    void syncUnlessBatched();

    mutable std::mutex mutex_;
    int openBatches_ = 0;
    QVariantMap registered_;
    QVariantMap stored_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace pemroy
