#pragma once

#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace pemroy::test {

// chromium showing one page of the test's own as an application window (no tabs, no address
// bar), in a profile of its own, with its pages on the accessibility bus. The page is its title
// and the body given.
class ChromiumPage {
public:
    ChromiumPage(const PrivateDesktop& desktop, const QString& title, const QString& body)
        : title_(title) {
        const QDir folder(folder_.path());
        const QString page = folder.filePath(QStringLiteral("page.html"));
        QFile file(page);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>%1</title>%2")
                           .arg(title, body)
                           .toUtf8());
        }
        process_.setProcessEnvironment(desktop.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Its sandbox needs rights that a test run as root does not give it.
        process_.start(
            QStringLiteral("chromium"),
            {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
             QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
             QStringLiteral("--disable-gpu"), QStringLiteral("--force-renderer-accessibility"),
             QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
             QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString()});
    }
    ~ChromiumPage() { stopProcess(process_); }
    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
    }
    // Whether the page's window showed within the time allowed.
    bool waitUntilShown(const PrivateDesktop& desktop) {
        const QDeadlineTimer deadline(scaled(60000));
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), title_})) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    QString title_;
    QTemporaryDir folder_;
    QProcess process_;
};

} // namespace pemroy::test
