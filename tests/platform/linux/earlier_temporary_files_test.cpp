/*
 * Fills a fresh temporary folder with entries whose names do and do not match, runs the removal
 * over it, and checks both the count it returns and what is left on disk.
 */
#include "platform/linux/earlier_temporary_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Only the user's own files of the names earlier builds gave them go: a link of such a name,
// a folder, and files of other names stay.
TEST(EarlierTemporaryFilesTest, RemovesOnlyTheFilesEarlierBuildsLeft) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    // The first three carry a part between the stem and the suffix and go;
    // "pemroy-dictionary.dict" has the stem but lacks that part, so it stays.
    const QStringList made = {QStringLiteral("pemroy-dictionary-AbCdEf.dict"),
                              QStringLiteral("pemroy-vocabulary-XyZ123.dict"),
                              QStringLiteral("pemroy-vocabulary-Qw3rTy.gram"),
                              QStringLiteral("pemroy-dictionary.dict"),
                              QStringLiteral("notes.txt")};
    for (const QString& name : made) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("notes.txt")),
                            dir.filePath(QStringLiteral("pemroy-dictionary-Link00.dict"))));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("pemroy-vocabulary-Folder")));

    // One dictionary and two vocabulary files make 3; the link and the folder add nothing to the
    // count.
    EXPECT_EQ(EarlierTemporaryFiles::removeFrom(folder.path()), 3);
    // QDir::System also lists links whose target is gone, so losing notes.txt could not hide the
    // link as well.
    EXPECT_EQ(
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
        QStringList({QStringLiteral("notes.txt"), QStringLiteral("pemroy-dictionary-Link00.dict"),
                     QStringLiteral("pemroy-dictionary.dict"),
                     QStringLiteral("pemroy-vocabulary-Folder")}));
    // A folder that does not exist counts as nothing removed.
    EXPECT_EQ(EarlierTemporaryFiles::removeFrom(dir.filePath(QStringLiteral("missing"))), 0);
}

} // namespace
} // namespace pemroy
