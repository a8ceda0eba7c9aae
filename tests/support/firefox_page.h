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

// firefox showing one page of the test's own, in a profile of its own that opens nothing else
// and asks nothing at its first start. The page is its title and the body given.
class FirefoxPage {
public:
    FirefoxPage(const PrivateDesktop& desktop, const QString& title, const QString& body)
        : title_(title) {
        const QDir folder(folder_.path());
        folder.mkpath(QStringLiteral("profile"));
        write(folder.filePath(QStringLiteral("profile/user.js")),
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
              "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
              "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
              "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
              "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
              "user_pref(\"app.update.auto\", false);\n"
              "user_pref(\"network.captive-portal-service.enabled\", false);\n"
              "user_pref(\"network.connectivity-service.enabled\", false);\n");
        const QString page = folder.filePath(QStringLiteral("page.html"));
        write(page, QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>%1</title>%2")
                        .arg(title, body)
                        .toUtf8());
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("firefox-esr"),
                       {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"),
                        QStringLiteral("--profile"), folder.filePath(QStringLiteral("profile")),
                        QUrl::fromLocalFile(page).toString()});
    }
    ~FirefoxPage() { stopProcess(process_); }
    FirefoxPage(const FirefoxPage&) = delete;
    FirefoxPage& operator=(const FirefoxPage&) = delete;

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty();
    }
    // Whether the page's window showed within the time allowed.
    bool waitUntilShown(const PrivateDesktop& desktop) {
        const QDeadlineTimer deadline(scaled(60000));
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--name"), title_})) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
    // The user clicks at a point of the page, as a mouse does: firefox tells the accessibility
    // bus of the focus when it moves, so a field that had it before firefox joined the bus is
    // not known as focused there.
    bool clickAt(const PrivateDesktop& desktop, int x, int y) const {
        return desktop.run(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--name"), title_,
                            QStringLiteral("mousemove"), QStringLiteral("--window"),
                            QStringLiteral("%1"), QString::number(x), QString::number(y),
                            QStringLiteral("click"), QStringLiteral("1")});
    }
    qint64 processId() const { return process_.processId(); }
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    static void write(const QString& path, const QByteArray& contents) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(contents);
        }
    }

    QString title_;
    QTemporaryDir folder_;
    QProcess process_;
};

} // namespace pemroy::test
