/*
 * Tells the user why the history is off or incomplete, deletes it, and delivers the diagnostics
 * report as a file or as clipboard text. Outcomes end up as translated texts in members that the
 * pane reads back, and assign() emits changed() when one differs. Exporting and copying share
 * isExportingDiagnostics_, so one cannot start while the other runs. Both await
 * buildDiagnosticsText() and check a QPointer before they touch the object again, since it may be
 * destroyed meanwhile.
 */
#include "core/coding/settings_keys.h"
#include "platform/support/private_files.h"
#include "ui/settings/settings_view_model.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace pemroy {
namespace {

// Used when Services carries no chooseSaveFile. exec() runs a nested event loop, so the caller has
// to check that its view model still exists after this returns.
std::optional<QString> chooseWithDialog(const QString& title, const QString& proposedName) {
    QFileDialog dialog(nullptr, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Text (*.txt)"));
    // A name typed without an extension gets one: "report" is returned as "report.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

// Built outside the coroutine: braced temporaries inside one are not kept alive by every
// compiler we build with.
std::vector<PasteboardItem> plainTextItems(const QString& text) {
    PasteboardItem item;
    item.representations.emplace_back(Pasteboard::plainTextType, text.toUtf8());
    return {item};
}

} // namespace

// Why the history does not work as usual: a file of a newer build (left alone, the history
// off), a damaged file set aside in this run (named with its folder, so the user can find it),
// or a failure.
void SettingsViewModel::refreshDatabaseStatus() {
    const Database& database = services_.database;
    QStringList lines;
    // This state excludes the others: a file of a newer build gives exactly one line, and the two
    // checks below are skipped.
    if (database.newerSchemaVersion()) {
        lines.append(text(QStringLiteral("settings.privacy.databaseFromNewerVersion")));
    } else {
        if (const std::optional<QString>& aside = database.setAsidePath()) {
            const QFileInfo file(*aside);
            lines.append(format(QStringLiteral("settings.privacy.databaseSetAside"),
                                {file.fileName(), QDir::toNativeSeparators(file.path())}));
        }
        // Damage that led to setting the file aside is already explained by the line above, so
        // only other errors add this one. Both lines can appear together, joined by a line break.
        if (database.lastError() && !database.lastErrorIsSetAsideDamage()) {
            lines.append(text(QStringLiteral("settings.privacy.databaseError")));
        }
    }
    assign(databaseErrorMessage_,
           lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(u'\n')));
}

void SettingsViewModel::deleteAllData() {
    // The order matters: when deleting the sessions throws, the dismissed patterns stay and the
    // hook is not called, so the learning data is not reset for a history that still exists.
    try {
        services_.database.deleteAllSessions();
        services_.settings.defaults().remove(settings_keys::dismissedCorrectionPatterns);
        if (onLearningDataDeleted) {
            onLearningDataDeleted();
        }
        assign(deleteErrorMessage_, std::optional<QString>());
    } catch (const std::exception& error) {
        log_.error(QStringLiteral("Deleting the history failed: %{public}s"),
                   QString::fromUtf8(error.what()));
        // A user who sees nothing believes the history is gone.
        assign(deleteErrorMessage_,
               std::optional<QString>(text(QStringLiteral("settings.privacy.deleteFailed"))));
    }
    // Runs after success and failure alike, because the attempt itself may have changed what the
    // database reports.
    refreshDatabaseStatus();
}

QCoro::Task<QString> SettingsViewModel::buildDiagnosticsText() {
    if (!services_.makeDiagnosticsReport) {
        co_return QString();
    }
    QCoro::Task<QString> making = services_.makeDiagnosticsReport(displayLanguage_);
    QString report = co_await making;
    co_return report;
}

// The time is converted to local time first: 12:00:00 UTC on a machine at UTC+2 gives a name
// ending in "140000.txt".
QString SettingsViewModel::diagnosticsFileName(const QDateTime& now) {
    return QStringLiteral("Pemroy-diagnostics-") +
           now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".txt");
}

void SettingsViewModel::setDiagnosticsResult(const QString& message, bool isError) {
    // The flag goes first, so that listeners woken by the new message already read the matching
    // error state.
    assign(diagnosticsExportMessageIsError_, isError);
    assign(diagnosticsExportMessage_, std::optional<QString>(message));
}

QCoro::Task<void> SettingsViewModel::exportDiagnosticsToFile() {
    if (isExportingDiagnostics_) {
        co_return;
    }
    // Taken before the first suspension; afterwards it is the only way to tell whether members may
    // still be used.
    const QPointer<SettingsViewModel> self(this);
    assign(isExportingDiagnostics_, true);
    const QString report = co_await buildDiagnosticsText();
    if (!self) {
        co_return;
    }
    const QString title = text(QStringLiteral("settings.privacy.diagnostics.savePanelTitle"));
    const QString proposedName = diagnosticsFileName(QDateTime::currentDateTime());
    const std::optional<QString> path = services_.chooseSaveFile
                                            ? services_.chooseSaveFile(title, proposedName)
                                            : chooseWithDialog(title, proposedName);
    if (!self) {
        co_return;
    }
    // A cancelled dialog writes nothing and leaves the message of the previous export or copy in
    // place.
    if (path && !path->isEmpty()) {
        if (const std::optional<QString> failure =
                PrivateFiles::writeAtomically(*path, report.toUtf8())) {
            setDiagnosticsResult(
                format(QStringLiteral("settings.privacy.diagnostics.exportFailure"), {*failure}),
                true);
        } else {
            setDiagnosticsResult(
                format(QStringLiteral("settings.privacy.diagnostics.exportSuccess"),
                       {QFileInfo(*path).fileName()}),
                false);
        }
    }
    // Released last, so a second export is refused while the save dialog is open too.
    assign(isExportingDiagnostics_, false);
}

QCoro::Task<void> SettingsViewModel::copyDiagnosticsToClipboard() {
    if (isExportingDiagnostics_) {
        co_return;
    }
    const QPointer<SettingsViewModel> self(this);
    assign(isExportingDiagnostics_, true);
    const QString report = co_await buildDiagnosticsText();
    if (!self) {
        co_return;
    }
    // One replacing write: clearing first would leave the clipboard empty when the write is
    // refused.
    const bool accepted = services_.pasteboard.writeItems(plainTextItems(report));
    setDiagnosticsResult(
        text(accepted ? QStringLiteral("settings.privacy.diagnostics.copiedToClipboard")
                      : QStringLiteral("settings.privacy.diagnostics.clipboardFailure")),
        !accepted);
    assign(isExportingDiagnostics_, false);
}

} // namespace pemroy
