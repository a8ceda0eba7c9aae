// The real program's own files on a private desktop: every file and folder it keeps in the
// user's configuration and data folders is the user's alone, on a first start and after an
// earlier build left them open to others.

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        GTEST_SKIP() << "no private sound server: " << sound.log();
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

// The instance lock in the user's runtime folder is the user's alone; in a session without
// XDG_RUNTIME_DIR the program takes Qt's private fallback folder without Qt's warning about it
// ahead of the program's own lines, and a second start still finds the running instance there.
TEST(PrivateFilesEndToEndTest, TheInstanceLockIsPrivateAndNoRuntimeFolderMakesNoNoise) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QProcessEnvironment withRuntimeFolder = desktop.environment();
    QProcessEnvironment withoutRuntimeFolder = withRuntimeFolder;
    withoutRuntimeFolder.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    withoutRuntimeFolder.insert(QStringLiteral("TMPDIR"), temporary.path());
    struct Case {
        const char* name;
        QProcessEnvironment environment;
    };
    const Case cases[] = {{"runtime folder set", withRuntimeFolder},
                          {"no runtime folder", withoutRuntimeFolder}};
    for (const Case& c : cases) {
        test::RunningProgram program(c.environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << c.name << ": " << program.log().toStdString();
        EXPECT_FALSE(program.log().contains(QStringLiteral("XDG_RUNTIME_DIR")))
            << c.name << ": " << program.log().toStdString();

        QString folder = c.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (folder.isEmpty()) {
            const QStringList made =
                QDir(temporary.path()).entryList({QStringLiteral("runtime-*")}, QDir::Dirs);
            ASSERT_EQ(made.size(), 1) << c.name;
            folder = QDir(temporary.path()).filePath(made.first());
            EXPECT_EQ(modeOf(folder), mode_t(0700)) << c.name;
        }
        const QString lock = QDir(folder).filePath(QStringLiteral("org.pemroy.Pemroy.lock"));
        ASSERT_TRUE(QFileInfo::exists(lock)) << c.name << ": " << lock.toStdString();
        EXPECT_EQ(modeOf(lock), mode_t(0600)) << c.name;

        QProcess second;
        second.setProcessEnvironment(c.environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(test::RunningProgram::path(), {});
        ASSERT_TRUE(second.waitForFinished(20000)) << c.name;
        const QString said = QString::fromUtf8(second.readAll());
        EXPECT_EQ(second.exitCode(), 0) << c.name << ": " << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << c.name;
    }
}

} // namespace
} // namespace pemroy
