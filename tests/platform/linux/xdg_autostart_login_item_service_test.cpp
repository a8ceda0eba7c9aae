/*
 * Exercises the autostart service against real files in temporary folders: registering writes a
 * desktop entry, status() judges what the entry says, and unregistering removes it. The helpers
 * create programs and hand-written entries and parse the result apart from the service, so its
 * output is not checked only by its own reader. Each test has its own temporary home, which keeps
 * the user's real autostart folder out of reach.
 */
#include "platform/linux/xdg_autostart_login_item_service.h"
#include "platform/support/platform_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

// Creates missing parent folders first and replaces what the file held, so a test can rewrite the
// same entry repeatedly. It returns void because ASSERT_TRUE requires that; a failed open ends
// this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// The file needs the owner's execute bit to count as a program, so the bit is added to the rights
// it already has.
QString makeProgram(const QString& path) {
    writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// Splits each line at its first '=', so a value may itself contain '='. Group headers and blank
// lines have none and drop out. Groups are not told apart: a key repeated in a later group would
// replace the earlier value.
QHash<QString, QString> entryKeys(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QHash<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            keys.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return keys;
}

TEST(XdgAutostartLoginItemServiceTest, RegisterAndUnregisterRoundTrip) {
    QTemporaryDir home;
    // Packs quotes, a dollar, a percent sign, backticks, a backslash, spaces and parentheses into
    // one path, which must come back from Exec unchanged.
    const QString program =
        makeProgram(home.filePath(QStringLiteral("Bob's \"apps\" $HOME 100% `x` \\ (new)/pemroy")));
    const QString autostart = home.filePath(QStringLiteral("config/autostart"));
    XdgAutostartLoginItemService service(autostart, program);
    EXPECT_EQ(service.entryPath(), autostart + QStringLiteral("/org.pemroy.Pemroy.desktop"));
    // The autostart folder does not exist yet either; that reads as not registered, not as an
    // error.
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);

    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    const QHash<QString, QString> keys = entryKeys(service.entryPath());
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Pemroy"));
    EXPECT_EQ(XdgAutostartLoginItemService::programOfExec(keys.value(QStringLiteral("Exec"))),
              program);

    service.unregisterItem();
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(QFile::exists(service.entryPath()));
    // Removing an entry that is already gone counts as success.
    EXPECT_NO_THROW(service.unregisterItem());
}

// The entry names where the program lives in the user's home: it is the user's alone, and so
// is an autostart folder the program had to make; one the desktop made keeps its rights.
TEST(XdgAutostartLoginItemServiceTest, TheEntryIsTheUsersAlone) {
    const auto modeOf = [](const QString& path) {
        // Zeroed, so if stat fails the mode reads 0 and matches none of the expected values. The
        // mask below drops the file type bits.
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    QTemporaryDir home;
    const QString program = makeProgram(home.filePath(QStringLiteral("bin/pemroy")));
    XdgAutostartLoginItemService made(home.filePath(QStringLiteral("config/autostart")), program);
    made.registerItem();
    EXPECT_EQ(modeOf(made.entryPath()), 0600u);
    // Neither level existed, so the service made both, and both must be private, not just the
    // innermost.
    EXPECT_EQ(modeOf(home.filePath(QStringLiteral("config"))), 0700u);
    EXPECT_EQ(modeOf(home.filePath(QStringLiteral("config/autostart"))), 0700u);

    const QString shared = home.filePath(QStringLiteral("shared/autostart"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // mkpath leaves the rights to the umask; setting them explicitly makes the later 0755 check
    // hold on any machine.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    XdgAutostartLoginItemService found(shared, program);
    writeFile(found.entryPath(), "[Desktop Entry]\nExec=/old/pemroy\nHidden=true\n");
    ASSERT_EQ(::chmod(QFile::encodeName(found.entryPath()).constData(), 0644), 0);
    found.registerItem();
    EXPECT_EQ(found.status(), LoginItemStatus::enabled);
    EXPECT_EQ(modeOf(found.entryPath()), 0600u);
    EXPECT_EQ(modeOf(shared), 0755u);

    // An entry left readable by an earlier build is tightened when the program starts.
    ASSERT_EQ(::chmod(QFile::encodeName(found.entryPath()).constData(), 0644), 0);
    // Constructing the service is enough to tighten the mode: neither registerItem() nor status()
    // has been called on it when the mode is read.
    const XdgAutostartLoginItemService started(shared, program);
    EXPECT_EQ(modeOf(started.entryPath()), 0600u);
    EXPECT_EQ(started.status(), LoginItemStatus::enabled);
}

TEST(XdgAutostartLoginItemServiceTest, ExecValueQuotesAndEscapesThePath) {
    struct Case {
        const char* name;
        QString program;
        QString exec; // as written in the file
    };
    const Case cases[] = {
        {"plain", QStringLiteral("/usr/bin/pemroy"), QStringLiteral("/usr/bin/pemroy")},
        {"space", QStringLiteral("/opt/my apps/pemroy"), QStringLiteral("\"/opt/my apps/pemroy\"")},
        {"apostrophe", QStringLiteral("/home/Bob's/pemroy"),
         QStringLiteral("\"/home/Bob's/pemroy\"")},
        {"double quote, dollar, backtick", QStringLiteral("/a\"b$c`d/pemroy"),
         QStringLiteral("\"/a\\\\\"b\\\\$c\\\\`d/pemroy\"")},
        {"backslash takes four", QStringLiteral("/a\\b/pemroy"),
         QStringLiteral("\"/a\\\\\\\\b/pemroy\"")},
        {"percent is doubled", QStringLiteral("/100%/pemroy"), QStringLiteral("/100%%/pemroy")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XdgAutostartLoginItemService::execValue(c.program), c.exec) << c.name;
        EXPECT_EQ(XdgAutostartLoginItemService::programOfExec(c.exec), c.program) << c.name;
    }
}

TEST(XdgAutostartLoginItemServiceTest, StatusReadsTheEntry) {
    struct Case {
        const char* name;
        QByteArray entry; // %1: an existing program
        LoginItemStatus expected;
    };
    using S = LoginItemStatus;
    // Hidden=true counts only in the [Desktop Entry] group, and a bare command name such as sh is
    // looked up on the PATH with its arguments set aside.
    const Case cases[] = {
        {"starts an existing program", "[Desktop Entry]\nType=Application\nExec=%1\n", S::enabled},
        {"program found on the PATH, with arguments", "[Desktop Entry]\nExec=sh -c true\n",
         S::enabled},
        {"hidden by the desktop", "[Desktop Entry]\nExec=%1\nHidden=true\n", S::requiresApproval},
        {"switched off in the startup settings",
         "[Desktop Entry]\nExec=%1\nX-GNOME-Autostart-enabled=false\n", S::requiresApproval},
        {"hidden only in another group",
         "[Desktop Entry]\nExec=%1\n[Desktop Action x]\nHidden=true\n", S::enabled},
        {"program gone", "[Desktop Entry]\nExec=/nonexistent/pemroy\n", S::notFound},
        {"no Exec", "[Desktop Entry]\nType=Application\n", S::notFound},
    };
    QTemporaryDir home;
    const QString program = makeProgram(home.filePath(QStringLiteral("bin/pemroy")));
    const QString autostart = home.filePath(QStringLiteral("autostart"));
    // One service serves all cases, so status() has to read the file afresh on every call instead
    // of keeping an earlier answer.
    const XdgAutostartLoginItemService service(autostart, program);
    for (const Case& c : cases) {
        QByteArray entry = c.entry;
        // The path goes in escaped, as Exec requires; entries without %1 stay as they are.
        entry.replace("%1", XdgAutostartLoginItemService::execValue(program).toUtf8());
        writeFile(service.entryPath(), entry);
        EXPECT_EQ(service.status(), c.expected) << c.name;
    }
}

TEST(XdgAutostartLoginItemServiceTest, RegisteringReplacesADisabledEntry) {
    QTemporaryDir home;
    const QString program = makeProgram(home.filePath(QStringLiteral("bin/pemroy")));
    XdgAutostartLoginItemService service(home.filePath(QStringLiteral("autostart")), program);
    writeFile(service.entryPath(), "[Desktop Entry]\nExec=/old/pemroy\nHidden=true\n");
    // Where /old/pemroy does not exist, this also shows that Hidden=true outweighs a missing
    // program, which alone would give notFound.
    ASSERT_EQ(service.status(), LoginItemStatus::requiresApproval);
    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
}

// The first two obstacles lie in the shape of the folder tree, not in access rights, so they also
// stop a test run as root.
TEST(XdgAutostartLoginItemServiceTest, FailuresThrowWithTheReason) {
    QTemporaryDir home;
    const QString program = makeProgram(home.filePath(QStringLiteral("bin/pemroy")));

    // The autostart folder cannot be created where a file stands.
    const QString blocked = home.filePath(QStringLiteral("blocked"));
    writeFile(blocked, "");
    XdgAutostartLoginItemService noFolder(blocked + QStringLiteral("/autostart"), program);
    EXPECT_THROW(noFolder.registerItem(), PlatformError);
    EXPECT_EQ(noFolder.status(), LoginItemStatus::notRegistered);

    // An entry that is a non-empty folder can be neither replaced nor removed.
    XdgAutostartLoginItemService occupied(home.filePath(QStringLiteral("autostart")), program);
    // Writing a file beneath the entry's path turns that path itself into a folder with content.
    writeFile(occupied.entryPath() + QStringLiteral("/inside"), "");
    // Caught by hand because the message is checked too: it must name the entry that could not be
    // removed.
    try {
        occupied.unregisterItem();
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.message().contains(occupied.entryPath())) << error.what();
    }
    EXPECT_THROW(occupied.registerItem(), PlatformError);

    // An empty program path must be refused. The separate folder matters: in "autostart" the
    // occupied entry would cause a throw by itself.
    XdgAutostartLoginItemService nowhere(home.filePath(QStringLiteral("autostart2")), QString());
    EXPECT_THROW(nowhere.registerItem(), PlatformError);
}

} // namespace
} // namespace pemroy
