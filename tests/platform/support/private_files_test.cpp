// Files and folders only their user may read: what is created, what is tightened, and what is
// left alone.
#include "platform/support/private_files.h"
#include "platform/support/toolkit_settings.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PrivateFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(PrivateFilesTest, FoldersAreCreatedPrivateAndOnlyTheProgramsOwnAreTightened) {
    ASSERT_TRUE(PrivateFiles::createFolder(path(QStringLiteral("a/b/c"))));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_EQ(modeOf(path(QString::fromLatin1(folder))), 0700u) << folder;
    }

    // A shared folder that exists (the desktop's autostart folder) keeps its rights.
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("shared"))));
    setMode(path(QStringLiteral("shared")), 0755);
    ASSERT_TRUE(PrivateFiles::createFolder(path(QStringLiteral("shared"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("shared"))), 0755u);
    ASSERT_TRUE(PrivateFiles::createFolder(path(QStringLiteral("shared/ours"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("shared"))), 0755u);
    EXPECT_EQ(modeOf(path(QStringLiteral("shared/ours"))), 0700u);

    // The program's own folder, found open to others, is closed; above it nothing changes.
    setMode(path(QStringLiteral("shared/ours")), 0775);
    ASSERT_TRUE(PrivateFiles::ensurePrivateFolder(path(QStringLiteral("shared/ours"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("shared/ours"))), 0700u);
    EXPECT_EQ(modeOf(path(QStringLiteral("shared"))), 0755u);

    // A file where the folder should be: no folder, and the caller is told.
    {
        QFile file(path(QStringLiteral("file")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(PrivateFiles::createFolder(path(QStringLiteral("file/below"))));
    EXPECT_FALSE(PrivateFiles::ensurePrivateFolder(path(QStringLiteral("file"))));
}

TEST_F(PrivateFilesTest, FilesAreCreatedPrivateAndTightenedKeepingTheirContents) {
    struct Case {
        const char* name;
        // None: no file beforehand.
        std::optional<mode_t> before;
        mode_t after;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0600},
        {"readable by everyone", 0644, 0600},
        {"writable by the group", 0660, 0600},
        {"private already", 0600, 0600},
        // The owner's own rights are not the program's to change.
        {"an owner's read-only file", 0444, 0400},
        {"executable", 0755, 0700},
    };
    for (const Case& c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        if (c.before) {
            QFile existing(file);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly)) << c.name;
            existing.write("kept");
            existing.close();
            setMode(file, *c.before);
        }
        EXPECT_TRUE(PrivateFiles::ensurePrivateFile(file)) << c.name;
        EXPECT_EQ(modeOf(file), c.after) << c.name;
        EXPECT_EQ(contents(file), c.before ? QByteArray("kept") : QByteArray()) << c.name;
    }
    EXPECT_TRUE(PrivateFiles::removeRightsOfOthers(path(QStringLiteral("absent"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("absent"))));
}

TEST_F(PrivateFilesTest, AnAtomicWriteIsPrivateWhetherNewOrReplacingAndWholeOrNothing) {
    const QString fresh = path(QStringLiteral("fresh.txt"));
    EXPECT_EQ(PrivateFiles::writeAtomically(fresh, "new"), std::nullopt);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(contents(fresh), QByteArray("new"));

    const QString replaced = path(QStringLiteral("replaced.txt"));
    {
        QFile file(replaced);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    setMode(replaced, 0644);
    EXPECT_EQ(PrivateFiles::writeAtomically(replaced, "replacement"), std::nullopt);
    EXPECT_EQ(modeOf(replaced), 0600u);
    EXPECT_EQ(contents(replaced), QByteArray("replacement"));

    const std::optional<QString> failure =
        PrivateFiles::writeAtomically(path(QStringLiteral("missing/file.txt")), "lost");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

// Qt's file dialog remembers the folders it was used in, in Qt's own settings file: it is kept
// in the program's folder, the user's alone, and no longer beside the user's other settings.
TEST_F(PrivateFilesTest, WhatQtsFileDialogRemembersStaysPrivateInTheProgramsFolder) {
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
    const QString folder = path(QStringLiteral("config/Pemroy"));
    const QString exported = path(QStringLiteral("exported to"));
    ASSERT_TRUE(PrivateFiles::createFolder(folder) && QDir().mkpath(exported));

    ToolkitSettings::keepIn(folder);
    {
        QFileDialog dialog(nullptr);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(exported);
    }
    // Qt's settings of the rest of the tests go back where they were.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));

    const QString remembered = ToolkitSettings::filePathIn(folder);
    EXPECT_EQ(QFileInfo(remembered).path(), folder);
    EXPECT_TRUE(contents(remembered).contains("exported to")) << contents(remembered).data();
    EXPECT_EQ(modeOf(remembered), mode_t(0600));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("config/QtProject.conf"))));
}

} // namespace
} // namespace pemroy
