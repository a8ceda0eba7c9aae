#pragma once

#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace pemroy::test {

// A system tray on a private desktop (Debian's trayer, an XEmbed tray host): a program's tray
// icon is embedded in its panel along the top edge of the screen, where a click reaches it. Not
// running when trayer is missing or did not come up; ended with the object.
class PrivateTrayHost {
public:
    explicit PrivateTrayHost(const PrivateDesktop& desktop) : desktop_(desktop) {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty() || !desktop.available()) {
            return;
        }
        process_.setProcessEnvironment(desktop.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"),
                                QStringLiteral("--align"), QStringLiteral("left"),
                                QStringLiteral("--widthtype"), QStringLiteral("request"),
                                QStringLiteral("--height"), QString::number(kHeight),
                                QStringLiteral("--SetDockType"), QStringLiteral("false"),
                                QStringLiteral("--transparent"), QStringLiteral("false")});
        if (!process_.waitForStarted(scaled(5000))) {
            return;
        }
        // The panel's window shows once the host owns the tray.
        const QDeadlineTimer deadline(scaled(10000));
        while (!deadline.hasExpired() && process_.state() == QProcess::Running && !panelShown()) {
            QThread::msleep(50);
        }
        running_ = process_.state() == QProcess::Running && panelShown();
    }
    ~PrivateTrayHost() { stopProcess(process_); }
    PrivateTrayHost(const PrivateTrayHost&) = delete;
    PrivateTrayHost& operator=(const PrivateTrayHost&) = delete;

    bool running() const { return running_; }
    QString output() { return QString::fromUtf8(process_.readAll()); }

    // Clicks the first icon of the panel with a mouse button (1 left, 3 right).
    bool clickFirstIcon(int button = 1) const {
        return desktop_.run(QStringLiteral("xdotool"),
                            panelSearch() +
                                QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"),
                                            QStringLiteral("%1"), QString::number(kHeight / 2),
                                            QString::number(kHeight / 2), QStringLiteral("click"),
                                            QString::number(button)});
    }

private:
    static constexpr int kHeight = 24;

    static QStringList panelSearch() {
        return {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^panel$")};
    }
    bool panelShown() const { return desktop_.run(QStringLiteral("xdotool"), panelSearch()); }

    const PrivateDesktop& desktop_;
    QProcess process_;
    bool running_ = false;
};

} // namespace pemroy::test
