/*
 * Checks a key-value store kept in an INI file: typed reads and writes, registered values that
 * stand in for unusable or absent ones, batches that hold writes back, and the rights of the file.
 * A stored value carries a type tag in the file, such as i:7 or s:batched, and the typed reads
 * convert from it where they can. Several tests close one object before opening another on the
 * same path, so that the second has to take its values from the file.
 */
#include "platform/support/user_defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

// GoogleTest builds a new fixture for each test, so each has a temporary folder of its own and no
// settings carry over from one test to the next.
class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("defaults.ini")); }
    QTemporaryDir dir_;
};

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverWritten) {
    {
        UserDefaults defaults(path());
        defaults.registerDefaults(
            {{QStringLiteral("autoPaste"), true}, {QStringLiteral("hotkeyKeyCode"), 49}});
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("autoPaste")));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("hotkeyKeyCode")), 49);
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("autoPaste")));
        defaults.setBool(QStringLiteral("saveHistory"), true);
    }
    UserDefaults reopened(path());
    // Nothing is registered on the reopened object, so an absent value shows that the registered
    // true stayed in memory. The value set explicitly shows that the file was written at all.
    EXPECT_FALSE(reopened.object(QStringLiteral("autoPaste")).has_value());
    EXPECT_TRUE(reopened.boolForKey(QStringLiteral("saveHistory")));
}

TEST_F(UserDefaultsTest, StoredValueWinsOverRegisteredAndRemoveFallsBack) {
    UserDefaults defaults(path());
    defaults.registerDefaults({{QStringLiteral("historyRetentionDays"), 30}});
    defaults.setInteger(QStringLiteral("historyRetentionDays"), 7);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("historyRetentionDays")), 7);
    // Removes only the stored 7; the registered 30 lies beneath it and answers again.
    defaults.remove(QStringLiteral("historyRetentionDays"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("historyRetentionDays")), 30);
}

TEST_F(UserDefaultsTest, TypesSurviveTheFile) {
    // The length is given because the data holds a zero byte: 8 bytes up to the line feed, the
    // zero, and 6 letters make 15. Without it the array would end after 8.
    const QByteArray data("{\"a\":1}\n\0binary", 15);
    {
        UserDefaults defaults(path());
        defaults.setStringArray(QStringLiteral("one"), {QStringLiteral("only")});
        defaults.setStringArray(QStringLiteral("none"), {});
        // Qt's INI format separates list items with commas, so the comma inside the first entry
        // must not split it, and the empty second entry must not vanish.
        defaults.setStringArray(QStringLiteral("commas"), {QStringLiteral("a, b"), QString()});
        defaults.setData(QStringLiteral("data"), data);
        // Text beginning with @ByteArray( has a meaning of its own in Qt's INI format; here it
        // must come back as the plain text it was.
        defaults.setString(QStringLiteral("text"), QStringLiteral("@ByteArray(x) 日本語"));
        defaults.setDouble(QStringLiteral("ratio"), 0.1);
        // This is -(2^32 + 1), which needs more than 32 bits; cut down to 32 it would read back as
        // -1.
        defaults.setInteger(QStringLiteral("big"), -4294967297LL);
    }
    const UserDefaults defaults(path());
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("one")), QStringList{"only"});
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("none")), QStringList{});
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("commas")),
              (QStringList{QStringLiteral("a, b"), QString()}));
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("data")), data);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("text")),
              QStringLiteral("@ByteArray(x) 日本語"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("ratio")), 0.1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("big")), -4294967297LL);
}

TEST_F(UserDefaultsTest, TypedReadsOfAbsentAndMistypedValues) {
    UserDefaults defaults(path());
    defaults.setString(QStringLiteral("text"), QStringLiteral("hello"));
    defaults.setInteger(QStringLiteral("number"), 12);
    EXPECT_FALSE(defaults.object(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("missing")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("missing")), 0);
    EXPECT_FALSE(defaults.stringForKey(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.stringArrayForKey(QStringLiteral("text")).has_value());
    EXPECT_FALSE(defaults.dataForKey(QStringLiteral("text")).has_value());
    // An integer can be read as a string, but text that is no number reads as the integer 0, just
    // like a missing key. A caller who must tell the two apart needs object, which is empty only
    // for the missing one.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("number")), QStringLiteral("12"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("text")), 0);
}

// A hand-edited file can hold any number. One that the read's type cannot hold reads as if the
// key were absent, so the registered value answers for it; so does one that the file's type tag
// cannot hold.
TEST_F(UserDefaultsTest, OutOfRangeAndNonFiniteNumbersReadAsAbsent) {
    {
        // The file is closed at the end of this scope, so its buffered text is on disk before
        // UserDefaults opens it.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written by hand to get tagged values that the typed setters cannot produce, such as
        // i:1e30, an integer tag on text that is no integer.
        file.write("[General]\n"
                   "intHuge=i:99999999999999999999\n"
                   "intExponent=i:1e30\n"
                   "doubleHuge=d:1e30\n"
                   "doubleTiny=d:-1e30\n"
                   "doubleTwoTo63=d:9223372036854775808\n"
                   "doubleOverflow=d:1e999\n"
                   "doubleNaN=d:nan\n"
                   "doubleInfinity=d:inf\n"
                   "textHuge=s:1e30\n"
                   "textNaN=s:nan\n"
                   "textInfinity=s:-inf\n"
                   "fine=d:-12.75\n");
    }
    UserDefaults defaults(path());
    defaults.registerDefaults({{QStringLiteral("intHuge"), 49},
                               {QStringLiteral("doubleHuge"), 7},
                               {QStringLiteral("doubleNaN"), 2.5}});
    struct Case {
        const char* key;
        std::optional<QVariant> object;
        qint64 integer;
        double number;
        // True for a usable number other than zero. Text differs: s:1e30 reads as 1e30 through
        // doubleForKey and yet as false here.
        bool flag;
    };
    // Each read decides for itself whether a value fits. For doubleHuge, object and doubleForKey
    // return the stored 1e30, but it exceeds 64 bits, so integerForKey gives the registered 7.
    // intHuge does not even fit its own tag, so the registered 49 answers all four reads.
    // doubleTwoTo63 is one above the largest qint64 and has nothing registered, so its integer is
    // 0. Fractions are cut towards zero: 2.5 gives 2 and -12.75 gives -12.
    const std::vector<Case> cases = {
        {"intHuge", QVariant(49), 49, 49.0, true},
        {"intExponent", std::nullopt, 0, 0.0, false},
        {"doubleHuge", QVariant(1e30), 7, 1e30, true},
        {"doubleTiny", QVariant(-1e30), 0, -1e30, true},
        {"doubleTwoTo63", QVariant(9223372036854775808.0), 0, 9223372036854775808.0, true},
        {"doubleOverflow", std::nullopt, 0, 0.0, false},
        {"doubleNaN", QVariant(2.5), 2, 2.5, true},
        {"doubleInfinity", std::nullopt, 0, 0.0, false},
        {"textHuge", QVariant(QStringLiteral("1e30")), 0, 1e30, false},
        {"textNaN", QVariant(QStringLiteral("nan")), 0, 0.0, false},
        {"textInfinity", QVariant(QStringLiteral("-inf")), 0, 0.0, false},
        {"fine", QVariant(-12.75), -12, -12.75, true},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(defaults.object(key), c.object) << c.key;
        EXPECT_EQ(defaults.integerForKey(key), c.integer) << c.key;
        EXPECT_EQ(defaults.doubleForKey(key), c.number) << c.key;
        EXPECT_EQ(defaults.boolForKey(key), c.flag) << c.key;
    }

    // Numbers set by the program itself are read the same way.
    const std::vector<double> unusable = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(), 1e30};
    for (const double value : unusable) {
        defaults.setDouble(QStringLiteral("set"), value);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("set")), 0) << value;
        // 1e30 is finite, so only its integer read fails. NaN and infinity must count as absent
        // for the other types too, and with nothing registered for this key that means 0.0, false
        // and no string.
        if (!std::isfinite(value)) {
            EXPECT_EQ(defaults.doubleForKey(QStringLiteral("set")), 0.0) << value;
            EXPECT_FALSE(defaults.boolForKey(QStringLiteral("set"))) << value;
            EXPECT_FALSE(defaults.stringForKey(QStringLiteral("set")).has_value()) << value;
        }
    }
}

TEST_F(UserDefaultsTest, WritesOfABatchReachTheFileWhenTheOutermostBatchEnds) {
    // Read from disk: another settings object on the same file would see pending changes.
    const auto onDisk = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    UserDefaults defaults(path());
    // Set before any batch, so it is already in the file; the line must stay there while its
    // removal is pending.
    defaults.setInteger(QStringLiteral("gone"), 1);
    {
        // Batches nest: the end of the inner one must write nothing while this one lives. The
        // changes reach the file when this object is destroyed, which is why the checks of the
        // written text come after the scope.
        const UserDefaults::WriteBatch outer(defaults);
        defaults.setString(QStringLiteral("text"), QStringLiteral("batched"));
        {
            const UserDefaults::WriteBatch inner(defaults);
            defaults.setInteger(QStringLiteral("number"), 7);
            defaults.remove(QStringLiteral("gone"));
        }
        // Reads through the same object already see the pending sets and the pending removal,
        // although the file still shows the old state.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("text")), QStringLiteral("batched"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("number")), 7);
        EXPECT_FALSE(defaults.object(QStringLiteral("gone")).has_value());
        const QByteArray pending = onDisk();
        EXPECT_FALSE(pending.contains("text=")) << pending.toStdString();
        EXPECT_FALSE(pending.contains("number=")) << pending.toStdString();
        EXPECT_TRUE(pending.contains("gone=i:1")) << pending.toStdString();
    }
    const QByteArray written = onDisk();
    EXPECT_TRUE(written.contains("text=s:batched")) << written.toStdString();
    EXPECT_TRUE(written.contains("number=i:7")) << written.toStdString();
    EXPECT_FALSE(written.contains("gone=")) << written.toStdString();

    // With no batch open any more, a write is in the file by the time the setter returns.
    defaults.setInteger(QStringLiteral("after"), 3);
    EXPECT_TRUE(onDisk().contains("after=i:3"));
}

TEST_F(UserDefaultsTest, ForeignLinesInTheFileAreIgnored) {
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nhand=edited\nhotkeyKeyCode=i:12\n");
    }
    const UserDefaults defaults(path());
    // The value has no type tag, so the key reads as absent. The tagged line after it is still
    // read, so one foreign line does not cost the user the rest of the file.
    EXPECT_FALSE(defaults.object(QStringLiteral("hand")).has_value());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("hotkeyKeyCode")), 12);
}

// The settings name the user's repositories and vocabulary: the file is the user's alone from
// its first write, and one that others could read is made private when it is opened.
TEST_F(UserDefaultsTest, TheFileIsReadableByTheUserAlone) {
    const auto modeOf = [](const QString& file) {
        struct stat info {};
        ::stat(QFile::encodeName(file).constData(), &info);
        // stat reports the file type in the same field; the mask keeps just the permission bits,
        // so that the result can be compared with 0600.
        return info.st_mode & 0777;
    };
    {
        UserDefaults defaults(path());
        defaults.setString(QStringLiteral("mentionRepositories"), QStringLiteral("/src/project"));
    }
    EXPECT_EQ(modeOf(path()), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    {
        UserDefaults defaults(path());
        // Checked before any write, so opening alone must have taken 0644 back to 0600.
        EXPECT_EQ(modeOf(path()), 0600u);
        defaults.setBool(QStringLiteral("saveHistory"), true);
    }
    // Checked again after a write, because a save that replaces the file could give it other
    // rights.
    EXPECT_EQ(modeOf(path()), 0600u);
    // The value from the first object must have outlived both the change of rights and the later
    // write.
    EXPECT_EQ(UserDefaults(path()).stringForKey(QStringLiteral("mentionRepositories")),
              QStringLiteral("/src/project"));
}

} // namespace
} // namespace pemroy
