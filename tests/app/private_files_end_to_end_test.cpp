// The real program's own files on a private desktop: every file and folder it keeps in the
// user's configuration and data folders is the user's alone, on a first start and after an
// earlier build left them open to others.

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// The folder and everything in it.
QStringList entriesUnder(const QString& folder) {
    QStringList entries = {folder};
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        entries.append(walk.next());
    }
    return entries;
}

// Every entry that is not 0700 (a folder) or 0600 (a file), with its rights.
QStringList openToOthers(const QStringList& entries) {
    QStringList open;
    for (const QString& entry : entries) {
        const mode_t expected = QFileInfo(entry).isDir() ? 0700 : 0600;
        if (modeOf(entry) != expected) {
            open.append(entry + QStringLiteral(" %1").arg(modeOf(entry), 3, 8));
        }
    }
    return open;
}

TEST(PrivateFilesEndToEndTest, EveryFileAndFolderTheProgramKeepsIsTheUsersAlone) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString settings = QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME")))
                                 .filePath(QStringLiteral("Pemroy"));
    const QString data = QDir(desktop.dataHome()).filePath(QStringLiteral("Pemroy"));
    const QStringList expected = {settings + QStringLiteral("/Pemroy.ini"),
                                  data + QStringLiteral("/Logs/pemroy.log"),
                                  data + QStringLiteral("/database.sqlite")};
    const auto startOnce = [&] {
        test::RunningProgram program(environment);
        EXPECT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << program.log().toStdString();
    };

    startOnce();
    const QStringList entries = entriesUnder(settings) + entriesUnder(data);
    for (const QString& file : expected) {
        EXPECT_TRUE(entries.contains(file)) << file.toStdString();
    }
    EXPECT_EQ(openToOthers(entries).join(u'\n').toStdString(), "");

    // As an earlier build left them: readable by everyone.
    for (const QString& entry : entries) {
        ASSERT_EQ(
            ::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0755 : 0644),
            0)
            << entry.toStdString();
    }
    startOnce();
    EXPECT_EQ(openToOthers(entriesUnder(settings) + entriesUnder(data)).join(u'\n').toStdString(),
              "");
}

} // namespace
} // namespace pemroy
