#include "ui/settings/diagnostics_save_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace pemroy {

std::optional<QString> chooseDiagnosticsSaveFile(const QString& title,
                                                 const QString& proposedName) {
    // Asked from the settings window, and modal to it alone: the tray's Quit works whatever
    // is open.
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Text (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace pemroy
