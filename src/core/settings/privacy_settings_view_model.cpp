/*
 * Holds the privacy switches, the status and deletion of the history, and the diagnostics exports.
 * After construction its members change through assign(), which emits changed() only when a value
 * differs. The database status is not followed live: it is worked out at construction, after a
 * deletion and whenever a caller asks. Both exports are coroutines that use
 * isExportingDiagnostics_ as a shared lock: they take it, await the report, check that the object
 * still exists, set a message with its error flag, and release it.
 */
#include "core/settings/privacy_settings_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/settings/settings_value.h"
#include "platform/support/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace pemroy {
namespace {

// Built outside the coroutine: braced temporaries inside one are not kept alive by every
// compiler we build with.
std::vector<PasteboardItem> plainTextItems(const QString& text) {
    PasteboardItem item;
    item.representations.emplace_back(Pasteboard::plainTextType, text.toUtf8());
    return {item};
}

// The key of the words that end "The history file ... " for the reason.
QString causeKey(DatabaseFailureReason reason) {
    // With no default label, a compiler can warn about a reason added later without a case.
    // Whatever matches no returning case gets the "other" text.
    switch (reason) {
    case DatabaseFailureReason::pathIsNoFile:
        return QStringLiteral("settings.privacy.databaseErrorCause.pathIsNoFile");
    case DatabaseFailureReason::folderMissing:
        return QStringLiteral("settings.privacy.databaseErrorCause.folderMissing");
    case DatabaseFailureReason::readOnly:
        return QStringLiteral("settings.privacy.databaseErrorCause.readOnly");
    case DatabaseFailureReason::accessDenied:
        return QStringLiteral("settings.privacy.databaseErrorCause.accessDenied");
    case DatabaseFailureReason::diskFull:
        return QStringLiteral("settings.privacy.databaseErrorCause.diskFull");
    case DatabaseFailureReason::busy:
        return QStringLiteral("settings.privacy.databaseErrorCause.busy");
    case DatabaseFailureReason::other:
        break;
    }
    return QStringLiteral("settings.privacy.databaseErrorCause.other");
}

} // namespace

// languages is kept by reference and must outlive this object. The status is worked out last
// because its texts need languages_ and services_ in place.
PrivacySettingsViewModel::PrivacySettingsViewModel(Services services,
                                                   const LanguageSettingsViewModel& languages,
                                                   QObject* parent)
    : QObject(parent), services_(std::move(services)), languages_(languages) {
    UserDefaults& defaults = services_.settings.defaults();
    saveHistory_ = defaults.boolForKey(settings_keys::saveHistory);
    focusedTextContext_ = defaults.boolForKey(settings_keys::focusedTextContext);
    historyRetentionPeriod_ = services_.settings.historyRetentionPeriod();
    refreshDatabaseStatus();
}

template <typename T> bool PrivacySettingsViewModel::assign(T& member, const T& value) {
    if (!storeIfChanged(member, value)) {
        return false;
    }
    emit changed();
    return true;
}

// The value is written even when it equals the current one, but changed() is emitted only for a
// real change. setFocusedTextContext() works the same way.
void PrivacySettingsViewModel::setSaveHistory(bool enabled) {
    assign(saveHistory_, enabled);
    services_.settings.defaults().setBool(settings_keys::saveHistory, enabled);
}

void PrivacySettingsViewModel::setFocusedTextContext(bool enabled) {
    assign(focusedTextContext_, enabled);
    services_.settings.defaults().setBool(settings_keys::focusedTextContext, enabled);
}

void PrivacySettingsViewModel::setHistoryRetentionPeriod(HistoryRetentionPeriod period) {
    // Unlike the two switches above, the period is written only when it differs from the one held
    // here.
    if (assign(historyRetentionPeriod_, period)) {
        services_.settings.setHistoryRetentionPeriod(period);
    }
}

// Why the history does not work as usual: a file of a newer build (left alone, the history
// off), a damaged file set aside in this run (named with its folder, so the user can find it),
// or a failure, with the file and what keeps it from being saved.
void PrivacySettingsViewModel::refreshDatabaseStatus() {
    const Database& database = services_.database;
    QStringList lines;
    // A file from a newer build rules out the other lines, so neither a set-aside file nor an
    // error is reported beside it.
    if (database.newerSchemaVersion()) {
        lines.append(languages_.text(QStringLiteral("settings.privacy.databaseFromNewerVersion")));
    } else {
        if (const std::optional<QString>& aside = database.setAsidePath()) {
            const QFileInfo file(*aside);
            lines.append(
                languages_.format(QStringLiteral("settings.privacy.databaseSetAside"),
                                  {file.fileName(), QDir::toNativeSeparators(file.path())}));
        }
        // Damage that was dealt with by setting the file aside is already told by the line above,
        // so it is not repeated as an error. A set-aside file followed by a different failure
        // gives three lines: one for the file, two for the failure.
        if (database.lastError() && !database.lastErrorIsSetAsideDamage()) {
            lines.append(languages_.text(QStringLiteral("settings.privacy.databaseError")));
            lines.append(
                languages_.format(QStringLiteral("settings.privacy.databaseErrorCause"),
                                  {QDir::toNativeSeparators(database.filePath()),
                                   languages_.text(causeKey(database.lastErrorReason()))}));
        }
    }
    // No lines means no message at all, not an empty one. The wording stays in the language of
    // this call until the next refresh.
    assign(databaseErrorMessage_,
           lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(u'\n')));
}

void PrivacySettingsViewModel::deleteAllData() {
    try {
        // The sessions go first: if this throws, the dismissed patterns stay stored and
        // learningDataDeleted() is not emitted, so listeners do not drop data whose source still
        // exists.
        services_.database.deleteAllSessions();
        services_.settings.defaults().remove(settings_keys::dismissedCorrectionPatterns);
        emit learningDataDeleted();
        assign(deleteErrorMessage_, std::optional<QString>());
    } catch (const std::exception& error) {
        log_.error(QStringLiteral("Deleting the history failed: %{public}s"),
                   QString::fromUtf8(error.what()));
        // A user who sees nothing believes the history is gone.
        assign(deleteErrorMessage_, std::optional<QString>(languages_.text(
                                        QStringLiteral("settings.privacy.deleteFailed"))));
    }
    // Runs after success and failure alike, so the status shown reflects the database as the
    // attempt left it.
    refreshDatabaseStatus();
}

QCoro::Task<QString> PrivacySettingsViewModel::buildDiagnosticsText() {
    // Without a report source the result is an empty text, not an error.
    if (!services_.makeDiagnosticsReport) {
        co_return QString();
    }
    // The language is read before the first suspension, so a change made while the report is being
    // built does not affect it. No member is used after the await, which lets this coroutine
    // finish even if the object is deleted meanwhile.
    QCoro::Task<QString> making = services_.makeDiagnosticsReport(languages_.displayLanguage());
    QString report = co_await making;
    co_return report;
}

QString PrivacySettingsViewModel::diagnosticsFileName(const QDateTime& now) {
    // The fields run from year to second with leading zeros, so sorting the files by name also
    // sorts them by local time.
    return QStringLiteral("Pemroy-diagnostics-") +
           now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".txt");
}

void PrivacySettingsViewModel::setDiagnosticsResult(const QString& message, bool isError) {
    // The flag goes first, so that slots told of the new message already read the flag that
    // belongs to it. One call can emit changed() twice.
    assign(diagnosticsExportMessageIsError_, isError);
    assign(diagnosticsExportMessage_, std::optional<QString>(message));
}

QCoro::Task<void> PrivacySettingsViewModel::exportDiagnosticsToFile() {
    // There is no suspension between this test and setting the flag, so a second export, to a file
    // or to the clipboard, returns here while one is running.
    if (isExportingDiagnostics_) {
        co_return;
    }
    // The object can be deleted while the coroutine is suspended. The pointer then turns null, and
    // the coroutine must return without using any member.
    const QPointer<PrivacySettingsViewModel> self(this);
    assign(isExportingDiagnostics_, true);
    const QString report = co_await buildDiagnosticsText();
    if (!self) {
        co_return;
    }
    const QString title =
        languages_.text(QStringLiteral("settings.privacy.diagnostics.savePanelTitle"));
    const QString proposedName = diagnosticsFileName(QDateTime::currentDateTime());
    const std::optional<QString> path =
        services_.chooseSaveFile ? services_.chooseSaveFile(title, proposedName) : std::nullopt;
    // Tested again because the object may also have been deleted while the user was choosing a
    // file.
    if (!self) {
        co_return;
    }
    // A cancelled choice writes nothing and keeps the earlier result message, but still goes on to
    // release the lock below.
    if (path && !path->isEmpty()) {
        // The returned value is the reason for a failure, so an empty optional means that the file
        // was written.
        if (const std::optional<QString> failure =
                PrivateFiles::writeAtomically(*path, report.toUtf8())) {
            setDiagnosticsResult(
                languages_.format(QStringLiteral("settings.privacy.diagnostics.exportFailure"),
                                  {*failure}),
                true);
        } else {
            setDiagnosticsResult(
                languages_.format(QStringLiteral("settings.privacy.diagnostics.exportSuccess"),
                                  {QFileInfo(*path).fileName()}),
                false);
        }
    }
    assign(isExportingDiagnostics_, false);
}

QCoro::Task<void> PrivacySettingsViewModel::copyDiagnosticsToClipboard() {
    if (isExportingDiagnostics_) {
        co_return;
    }
    const QPointer<PrivacySettingsViewModel> self(this);
    assign(isExportingDiagnostics_, true);
    const QString report = co_await buildDiagnosticsText();
    if (!self) {
        co_return;
    }
    // One replacing write: clearing first would leave the clipboard empty when the write is
    // refused.
    const bool accepted = services_.pasteboard.writeItems(plainTextItems(report));
    // The same flag picks the text and its error state, so the two cannot disagree.
    setDiagnosticsResult(
        languages_.text(accepted ? QStringLiteral("settings.privacy.diagnostics.copiedToClipboard")
                                 : QStringLiteral("settings.privacy.diagnostics.clipboardFailure")),
        !accepted);
    // Released last, so the result is already in place when the export is announced as finished.
    assign(isExportingDiagnostics_, false);
}

} // namespace pemroy
