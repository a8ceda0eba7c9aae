/*
 * Supplies the three callbacks through which the vocabulary settings ask the user for a file.
 * pickers() only packs them up: a dialog is built when its callback is called, configured for its
 * purpose and handed to chosenFile(), which blocks until the user has answered. A path comes back
 * when a file was accepted, nullopt when the dialog was dismissed.
 */
#include "ui/settings/vocabulary_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace pemroy {
namespace {

const QString kJsonFilter = QStringLiteral("JSON (*.json)");

// Runs a configured dialog in a nested event loop, so timers and other events of the application
// are still handled while the caller waits.
std::optional<QString> chosenFile(QFileDialog& dialog) {
    // Modal to the settings window alone: the tray's Quit works whatever is open.
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> chooseApplication(QWidget* parent, const QStringList& directories) {
    QList<QUrl> places;
    // The home folder is the start only if no listed folder exists. With folders A, B and C of
    // which C is missing, the sidebar gets A and B and the dialog starts in B.
    QString start = QDir::homePath();
    for (const QString& directory : directories) {
        if (QDir(directory).exists()) {
            places.append(QUrl::fromLocalFile(directory));
            // The system's folder, listed last, holds most applications.
            start = directory;
        }
    }
    QFileDialog dialog(parent);
    // The sidebar places set below are a feature of Qt's own dialog, so the desktop's native one
    // is switched off before anything else is configured.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    dialog.setSidebarUrls(places);
    dialog.setDirectory(start);
    return chosenFile(dialog);
}

std::optional<QString> chooseExportFile(QWidget* parent, const QString& title,
                                        const QString& proposedName) {
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kJsonFilter);
    // Completes a name typed without an extension: "terms" comes back as "terms.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(proposedName);
    return chosenFile(dialog);
}

std::optional<QString> chooseImportFile(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kJsonFilter);
    dialog.setDirectory(QDir::homePath());
    return chosenFile(dialog);
}

} // namespace

VocabularyPickers VocabularyFileDialogs::pickers(QWidget* parent,
                                                 const QStringList& applicationDirectories) {
    // The callbacks can outlive the widget. The guarded pointer then turns null and the dialog
    // opens without a parent, where a plain pointer would dangle.
    const QPointer<QWidget> owner(parent);
    VocabularyPickers pickers;
    pickers.chooseApplication = [owner, applicationDirectories] {
        return chooseApplication(owner, applicationDirectories);
    };
    pickers.chooseExportFile = [owner](const QString& title, const QString& proposedName) {
        return chooseExportFile(owner, title, proposedName);
    };
    pickers.chooseImportFile = [owner](const QString& title) {
        return chooseImportFile(owner, title);
    };
    return pickers;
}

} // namespace pemroy
