/*
 * Turns a program path into a desktop entry in the autostart folder and judges the login item's
 * state from that entry alone. Nothing is cached: each status query opens and parses the entry
 * again, so changes made by the desktop or the user count at once. Writing takes the path through
 * Exec quoting, percent doubling and string escaping, and reading undoes them, so the status check
 * looks for the program that registering named. Failures to write or remove are logged and thrown
 * as PlatformError, while an unreadable entry shows only in the returned status.
 */
#include "platform/linux/xdg_autostart_login_item_service.h"

#include "platform/support/app_identity.h"
#include "platform/support/desktop_entry.h"
#include "platform/support/platform_error.h"
#include "platform/support/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pemroy {
namespace {

// Characters that force an Exec argument into double quotes.
bool needsQuoting(const QString& argument) {
    // The percent sign is not listed because quotes do not affect it: execValue doubles it whether
    // or not the argument is quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            return true;
        }
    }
    // An empty argument needs quotes too, since without them nothing would stand in its place.
    return argument.isEmpty();
}

// Within the quotes only the double quote, backtick, dollar sign and backslash take a backslash;
// the other reserved characters stand as they are. So /opt/my app/$x becomes "/opt/my app/\$x".
QString quotedArgument(const QString& argument) {
    if (!needsQuoting(argument)) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted.append(QLatin1Char('\\'));
        }
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

// The escapes of a desktop entry string value, applied on top of the Exec quoting.
QString escapedStringValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            // This also doubles the backslashes the quoting added: a dollar sign in the path is \$
            // after the quoting and \\$ in the file.
            escaped.append(QStringLiteral("\\\\"));
            break;
        case '\n':
            escaped.append(QStringLiteral("\\n"));
            break;
        case '\t':
            escaped.append(QStringLiteral("\\t"));
            break;
        case '\r':
            escaped.append(QStringLiteral("\\r"));
            break;
        default:
            escaped.append(c);
        }
    }
    return escaped;
}

// Undoes escapedStringValue and also reads \s as a space. An unknown escape keeps its backslash,
// so a singly escaped \$ still reaches programOfExec as an Exec escape; a lone backslash at the
// end is kept as well.
QString unescapedStringValue(const QString& value) {
    QString plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            plain.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            plain.append(QLatin1Char(' '));
            break;
        case 'n':
            plain.append(QLatin1Char('\n'));
            break;
        case 't':
            plain.append(QLatin1Char('\t'));
            break;
        case 'r':
            plain.append(QLatin1Char('\r'));
            break;
        case '\\':
            plain.append(QLatin1Char('\\'));
            break;
        default:
            plain.append(c).append(next);
        }
    }
    return plain;
}

// A bare name is looked up in PATH; anything with a slash is checked as a path and must be an
// executable file, so a folder does not pass. An empty name, as from an entry without an Exec key,
// counts as not existing.
bool namesExistingProgram(const QString& program) {
    if (program.isEmpty()) {
        return false;
    }
    if (!program.contains(QLatin1Char('/'))) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

} // namespace

XdgAutostartLoginItemService::XdgAutostartLoginItemService(QString autostartDirectory,
                                                           QString programPath)
    : directory_(std::move(autostartDirectory)), programPath_(std::move(programPath)) {
    // An entry an earlier build wrote with the umask's rights is tightened at start-up, not
    // only when it is written again.
    PrivateFiles::removeRightsOfOthers(entryPath());
}

QString XdgAutostartLoginItemService::entryPath() const {
    return directory_ + QLatin1Char('/') + kApplicationIdentifier + QStringLiteral(".desktop");
}

// The string escaping has to come last, because it must cover the backslashes that the quoting
// added. Percent signs are doubled since a single one starts a field code in Exec: /opt/50%/app is
// written as /opt/50%%/app.
QString XdgAutostartLoginItemService::execValue(const QString& program) {
    QString argument = quotedArgument(program);
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapedStringValue(argument);
}

// Takes the first word only and drops any arguments. In a quoted command a backslash passes the
// next character through, so an escaped quote does not end the name; unquoted, the first space or
// tab ends it. For example, "/opt/my app" --tray gives /opt/my app.
QString XdgAutostartLoginItemService::programOfExec(const QString& execValue) {
    const QString command = unescapedStringValue(execValue).trimmed();
    QString program;
    if (command.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < command.size(); ++i) {
            const QChar c = command.at(i);
            if (c == QLatin1Char('"')) {
                break;
            }
            if (c == QLatin1Char('\\') && i + 1 < command.size()) {
                program.append(command.at(++i));
                continue;
            }
            program.append(c);
        }
    } else {
        for (const QChar c : command) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                break;
            }
            program.append(c);
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

LoginItemStatus XdgAutostartLoginItemService::status() const {
    QFile file(entryPath());
    if (!file.exists()) {
        return LoginItemStatus::notRegistered;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return LoginItemStatus::notFound;
    }
    const QHash<QString, QString> keys = desktopEntryKeys(QString::fromUtf8(file.readAll()));
    // Tested before the program, so an entry that is switched off reports requiresApproval even
    // when its program is gone. A key that is absent matches neither value and leaves the entry
    // switched on.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false")) {
        return LoginItemStatus::requiresApproval;
    }
    return namesExistingProgram(programOfExec(keys.value(QStringLiteral("Exec"))))
               ? LoginItemStatus::enabled
               : LoginItemStatus::notFound;
}

void XdgAutostartLoginItemService::registerItem() {
    if (programPath_.isEmpty()) {
        throw PlatformError(QStringLiteral("The program's location is unknown."));
    }
    // The desktop's autostart folder, when it exists, is shared with other programs and keeps
    // its rights; one made here, and the entry (which names where the program lives), are the
    // user's alone.
    if (!PrivateFiles::createFolder(directory_)) {
        logger_.error(QStringLiteral("Autostart folder not created: %{private}s"), directory_);
        throw PlatformError(QStringLiteral("Cannot create the folder %1.").arg(directory_));
    }
    const QString entry = kDesktopEntryGroup + QStringLiteral("\nType=Application\nName=") +
                          kApplicationName + QStringLiteral("\nExec=") + execValue(programPath_) +
                          QStringLiteral("\nTerminal=false\n");
    // The optional holds the reason for a failure; an empty one means the entry was written.
    if (const std::optional<QString> failure =
            PrivateFiles::writeAtomically(entryPath(), entry.toUtf8())) {
        logger_.error(QStringLiteral("Autostart entry not written: %{public}s (%{private}s)"),
                      *failure, entryPath());
        throw PlatformError(QStringLiteral("Cannot write %1: %2").arg(entryPath(), *failure));
    }
}

void XdgAutostartLoginItemService::unregisterItem() {
    QFile file(entryPath());
    // An entry that is already gone counts as removed: remove() fails, but exists() is false too,
    // so unregistering twice does not throw.
    if (!file.remove() && file.exists()) {
        logger_.error(QStringLiteral("Autostart entry not removed: %{public}s (%{private}s)"),
                      file.errorString(), entryPath());
        throw PlatformError(
            QStringLiteral("Cannot remove %1: %2").arg(entryPath(), file.errorString()));
    }
}

} // namespace pemroy
