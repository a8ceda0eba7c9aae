/*
 * Finds an installed settings program, starts it at the page for the wanted pane and falls back to
 * an alert that explains the way. The search runs on each call, so a program installed in the
 * meantime is found.
 */
#include "app/desktop_settings.h"

#include "platform/support/logger.h"

#include <QProcess>
#include <QStandardPaths>

namespace pemroy {

std::optional<DesktopSettings::Command> DesktopSettings::command(Pane pane) {
    const bool accessibility = pane == Pane::accessibility;
    const QList<Command> candidates = {
        {QStringLiteral("gnome-control-center"),
         {accessibility ? QStringLiteral("universal-access") : QStringLiteral("keyboard")}},
        {QStringLiteral("systemsettings"),
         {accessibility ? QStringLiteral("kcm_access") : QStringLiteral("kcm_keyboard")}},
    };
    for (const Command& candidate : candidates) {
        // An empty path means the program was not found. With both installed the first candidate
        // wins, whichever desktop is running.
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty()) {
            return Command{path, candidate.arguments};
        }
    }
    return std::nullopt;
}

ModalAlert::Content DesktopSettings::helpAlert(const Localizer& localizer, Pane pane) {
    const QString text = localizer.text(
        pane == Pane::accessibility ? QStringLiteral("dictation.settingsHelp.accessibility")
                                    : QStringLiteral("dictation.settingsHelp.inputMonitoring"));
    return ModalAlert::Content{
        localizer.text(QStringLiteral("dictation.settingsHelp.title")),
        text,
        {ModalAlert::closeButtonTitle(localizer)},
    };
}

void DesktopSettings::open(const Localizer& localizer, Pane pane,
                           const ModalAlert::Presenter& presentAlert) {
    if (const std::optional<Command> settings = command(pane)) {
        // True only says that the process started, not that the page opened. A start that fails is
        // logged and falls through to the same alert as a missing program.
        if (QProcess::startDetached(settings->program, settings->arguments)) {
            return;
        }
        Logger(QStringLiteral("DesktopSettings"))
            .error(QStringLiteral("Failed to start %{public}s"), settings->program);
    }
    ModalAlert::present(helpAlert(localizer, pane), presentAlert);
}

} // namespace pemroy
