#include "platform/support/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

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
    EXPECT_FALSE(reopened.object(QStringLiteral("autoPaste")).has_value());
    EXPECT_TRUE(reopened.boolForKey(QStringLiteral("saveHistory")));
}

TEST_F(UserDefaultsTest, StoredValueWinsOverRegisteredAndRemoveFallsBack) {
    UserDefaults defaults(path());
    defaults.registerDefaults({{QStringLiteral("historyRetentionDays"), 30}});
    defaults.setInteger(QStringLiteral("historyRetentionDays"), 7);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("historyRetentionDays")), 7);
    defaults.remove(QStringLiteral("historyRetentionDays"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("historyRetentionDays")), 30);
}

TEST_F(UserDefaultsTest, TypesSurviveTheFile) {
    const QByteArray data("{\"a\":1}\n\0binary", 15);
    {
        UserDefaults defaults(path());
        defaults.setStringArray(QStringLiteral("one"), {QStringLiteral("only")});
        defaults.setStringArray(QStringLiteral("none"), {});
        defaults.setStringArray(QStringLiteral("commas"), {QStringLiteral("a, b"), QString()});
        defaults.setData(QStringLiteral("data"), data);
        defaults.setString(QStringLiteral("text"), QStringLiteral("@ByteArray(x) 日本語"));
        defaults.setDouble(QStringLiteral("ratio"), 0.1);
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
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("number")), QStringLiteral("12"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("text")), 0);
}

TEST_F(UserDefaultsTest, WritesOfABatchReachTheFileWhenTheOutermostBatchEnds) {
    // Read from disk: another settings object on the same file would see pending changes.
    const auto onDisk = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    UserDefaults defaults(path());
    defaults.setInteger(QStringLiteral("gone"), 1);
    {
        const UserDefaults::WriteBatch outer(defaults);
        defaults.setString(QStringLiteral("text"), QStringLiteral("batched"));
        {
            const UserDefaults::WriteBatch inner(defaults);
            defaults.setInteger(QStringLiteral("number"), 7);
            defaults.remove(QStringLiteral("gone"));
        }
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
    EXPECT_FALSE(defaults.object(QStringLiteral("hand")).has_value());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("hotkeyKeyCode")), 12);
}

} // namespace
} // namespace pemroy
