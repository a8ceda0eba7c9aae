#include "ui/settings/diagnostics_save_dialog.h"

#include <QFileDialog>

namespace pemroy {

std::optional<QString> chooseDiagnosticsSaveFile(const QString& title,
                                                 const QString& proposedName) {
    QFileDialog dialog(nullptr, title);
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
