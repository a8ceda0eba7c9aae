#pragma once

#include "core/localization/display_language.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/texts.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

// The real program's windows on a private desktop as the accessibility bus shows them, read
// through the desktop's probe as a screen reader would.
namespace pemroy::test {

// The program shows its texts in English on this desktop.
inline QProcessEnvironment englishProgramEnvironment(const PrivateDesktop& desktop) {
    QProcessEnvironment environment = desktop.environment();
    environment.insert(PrivateDesktop::withQtAccessibility());
    for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"}) {
        environment.insert(QString::fromLatin1(name), QStringLiteral("en_US.UTF-8"));
    }
    return environment;
}

inline QString english(const char* key) {
    return text(QString::fromLatin1(key), DisplayLanguage::english);
}

// What the probe reads of the program's windows now.
inline QStringList namesOnScreen(DesktopTool& probe, qint64 processId) {
    const QJsonArray names =
        probe.request(DesktopTool::command("names", {{QStringLiteral("pid"), processId}}))
            .value(QStringLiteral("names"))
            .toArray();
    QStringList result;
    for (const QJsonValue& name : names) {
        result.append(name.toString());
    }
    return result;
}

// Waits until the program's windows show the text (a window joins the bus shortly after it
// appears).
inline bool waitForName(DesktopTool& probe, qint64 processId, const QString& name) {
    const QDeadlineTimer deadline(scaled(15000));
    while (!deadline.hasExpired()) {
        if (namesOnScreen(probe, processId).contains(name)) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace pemroy::test
