#include "app/desktop_settings.h"

#include "core/localization/localized_string.h"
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
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty()) {
            return Command{path, candidate.arguments};
        }
    }
    return std::nullopt;
}

ModalAlert::Content DesktopSettings::helpAlert(Pane pane) {
    const QString text =
        pane == Pane::accessibility
            ? localizedString(QStringLiteral("dictation.settingsHelp.accessibility"),
                              QStringLiteral("デスクトップのアクセシビリティ（AT-SPI）を有効にして"
                                             "ください。Pemroy はこれを使って、入力中のテキスト"
                                             "欄を読み書きします。"))
            : localizedString(QStringLiteral("dictation.settingsHelp.inputMonitoring"),
                              QStringLiteral("Pemroy は X サーバー（XTest）を通じて Ctrl+V を送って"
                                             "貼り付けます。X11 のセッション（Wayland では "
                                             "Xwayland）で起動してください。"));
    return ModalAlert::Content{
        localizedString(QStringLiteral("dictation.settingsHelp.title"),
                        QStringLiteral("デスクトップの設定が見つかりません")),
        text,
        {ModalAlert::closeButtonTitle()},
    };
}

void DesktopSettings::open(Pane pane, const ModalAlert::Presenter& presentAlert) {
    if (const std::optional<Command> settings = command(pane)) {
        if (QProcess::startDetached(settings->program, settings->arguments)) {
            return;
        }
        Logger(QStringLiteral("DesktopSettings"))
            .error(QStringLiteral("Failed to start %{public}s"), settings->program);
    }
    ModalAlert::present(helpAlert(pane), presentAlert);
}

} // namespace pemroy
