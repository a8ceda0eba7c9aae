// The vocabulary file of the vocabulary settings: export, and import after a preview and the
// user's confirmation.
#include "core/settings/vocabulary_file_reader.h"
#include "core/settings/vocabulary_settings.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_parser.h"
#include "core/vocabulary/vocabulary_sync_codec.h"
#include "platform/support/async/run_off_main_thread.h"
#include "platform/support/private_files.h"

#include <QPointer>

namespace pemroy {

// Moves the whole vocabulary out to a file and back in. An import only parks the decoded document
// with its preview; the store is replaced when the user confirms, and cancelling drops both. The
// counts of left-out terms are kept beside them, because the confirmation text and the final
// message both report them. Each outcome ends in one message line, whose setter signals only on a
// change.
void VocabularySettings::setShowVocabularyImportConfirmation(bool show) {
    if (showImportConfirmation_ != show) {
        showImportConfirmation_ = show;
        emit vocabularySyncChanged();
    }
}

std::optional<QString> VocabularySettings::vocabularyImportSummary() const {
    if (!importPreview_) {
        return std::nullopt;
    }
    const VocabularyImportPreview& p = *importPreview_;
    QStringList counts;
    // The counts travel as a bare list, so their order is all that tells them apart; a change here
    // has to be matched in the localized text.
    for (const qint64 count :
         {p.addedGlobalTerms, p.removedGlobalTerms, p.addedAppLists, p.removedAppLists,
          p.changedAppLists, p.addedRules, p.removedRules, p.changedRules}) {
        counts.append(QString::number(count));
    }
    return withLeftOutTerms(
        format(QStringLiteral("settings.vocabulary.sync.confirmMessage"), counts));
}

// The message, and on lines of their own the terms the file held that the vocabulary did not
// take, with why: a cut list or a dropped term is otherwise lost without a word.
QString VocabularySettings::withLeftOutTerms(const QString& message) const {
    // With 30 terms over the limit and none too long, the result is two lines: the message, then
    // one naming 30 and the list limit. With both counts at zero the message stands alone.
    QStringList lines = {message};
    if (importLeftOut_.overLimit > 0) {
        lines.append(format(QStringLiteral("settings.vocabulary.sync.leftOut.overLimit"),
                            {QString::number(importLeftOut_.overLimit),
                             QString::number(VocabularyDocumentValidator::kMaximumTermsPerList)}));
    }
    if (importLeftOut_.tooLong > 0) {
        lines.append(format(QStringLiteral("settings.vocabulary.sync.leftOut.tooLong"),
                            {QString::number(importLeftOut_.tooLong),
                             QString::number(VocabularyParser::kMaximumTermLength)}));
    }
    return lines.join(QLatin1Char('\n'));
}

void VocabularySettings::exportVocabularyToFile() {
    clearOtherOutcomeLines(ActionGroup::file);
    clearSyncMessage();
    const QString failed = text(QStringLiteral("settings.vocabulary.sync.failed"));
    QByteArray data;
    try {
        // Encoded before the file dialog opens, so a document that cannot be encoded never asks
        // for a path.
        data = VocabularySyncCodec::encode(store_.vocabularyDocument());
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Vocabulary not exported: %{public}s"),
                      QString::fromUtf8(error.what()));
        setSyncMessage(failed, true);
        return;
    }
    // A picker that was not set counts as a cancelled dialog: no file and no message.
    const std::optional<QString> path =
        pickers_.chooseExportFile
            ? pickers_.chooseExportFile(
                  text(QStringLiteral("settings.vocabulary.sync.exportPanelTitle")),
                  kExportFileName)
            : std::nullopt;
    if (!path) {
        return;
    }
    // The whole file or nothing, and the user's alone: it names their projects and people.
    if (PrivateFiles::writeAtomically(*path, data)) {
        // A result that tests true is handled as the failure, so this branch comes first.
        setSyncMessage(failed, true);
    } else {
        setSyncMessage(text(QStringLiteral("settings.vocabulary.sync.exported")), false);
    }
}

QCoro::Task<void> VocabularySettings::importVocabularyFromFile() {
    clearOtherOutcomeLines(ActionGroup::file);
    clearSyncMessage();
    const std::optional<QString> path =
        pickers_.chooseImportFile
            ? pickers_.chooseImportFile(
                  text(QStringLiteral("settings.vocabulary.sync.importPanelTitle")))
            : std::nullopt;
    if (!path) {
        co_return;
    }
    // The settings may be gone by the time the file has been read; this pointer then reads as
    // null.
    const QPointer<VocabularySettings> self(this);
    // Off the main thread: even a file at the size limit must not stall the window.
    const auto readAndDecode = [path = *path] {
        return VocabularySyncCodec::decodeCounting(
            VocabularyFileReader::readRegularFile(path, kLargestVocabularyFile_bytes));
    };
    // Stays empty when reading or decoding throws. Both cases give the user the same message; the
    // cause goes only to the log.
    std::optional<VocabularyDocumentValidator::ValidatedDocument> incoming;
    try {
        incoming = co_await runOffMainThread(readAndDecode);
    } catch (const std::exception& error) {
        // The logger is a member too, so the check is needed here as well as after the handler.
        if (self) {
            logger_.error(QStringLiteral("Vocabulary file refused: %{public}s"),
                          QString::fromUtf8(error.what()));
        }
    }
    if (!self) {
        co_return;
    }
    if (!incoming) {
        setSyncMessage(text(QStringLiteral("settings.vocabulary.sync.invalid")), true);
        co_return;
    }
    // Compared with the store as it is after the wait, so edits made while the file was being read
    // are counted.
    const VocabularyImportPreview preview =
        VocabularyImportPreview::compare(store_.vocabularyDocument(), incoming->document);
    // Set before either path below, since the message without changes and the confirmation summary
    // both read it.
    importLeftOut_ = incoming->leftOut;
    // A preview equal to a default one means there is nothing to confirm. Terms the file's lists
    // could not keep are still reported.
    if (preview == VocabularyImportPreview{}) {
        setSyncMessage(withLeftOutTerms(text(QStringLiteral("settings.vocabulary.sync.noChanges"))),
                       false);
        co_return;
    }
    // The document and preview go in before the confirmation is shown, so its summary has counts
    // to display.
    setPendingImport(incoming->document, preview);
    setShowVocabularyImportConfirmation(true);
}

void VocabularySettings::confirmVocabularyImport() {
    // Without a parked document there is nothing to write, so confirming a second time has no
    // effect.
    if (!pendingDocument_) {
        return;
    }
    const VocabularyDocument pending = *pendingDocument_;
    // A refused write leaves the parked document, the preview and the confirmation as they are, so
    // the user can still retry or cancel.
    if (!writeVocabulary([&] { store_.replaceVocabularyDocument(pending); })) {
        setSyncMessage(text(QStringLiteral("settings.vocabulary.sync.invalid")), true);
        return;
    }
    setPendingImport(std::nullopt, std::nullopt);
    setShowVocabularyImportConfirmation(false);
    // Read back from the store rather than taken from the parked document, so the scopes show what
    // was actually kept.
    const QList<AppVocabularyList> lists = store_.vocabularyDocument().appVocabularies;
    // The import may have dropped the list being edited. With one application selected and a file
    // listing only two others, no list matches and the editor falls back to the global scope,
    // which needs no such test.
    if (!selectedScope_.isGlobal() &&
        std::none_of(lists.cbegin(), lists.cend(), [&](const AppVocabularyList& list) {
            return VocabularyScope::app(list.bundleIdentifier) == selectedScope_;
        })) {
        selectScopeAndReload(VocabularyScope::global());
    }
    setAppScopes(lists);
    reloadTermEntries();
    // The left-out counts are still at hand here, because clearing the parked import does not
    // reset them.
    setSyncMessage(withLeftOutTerms(text(QStringLiteral("settings.vocabulary.sync.imported"))),
                   false);
}

void VocabularySettings::cancelVocabularyImport() {
    // The stored vocabulary has not been touched yet, so dropping the parked document is all it
    // takes to undo the import.
    setPendingImport(std::nullopt, std::nullopt);
    setShowVocabularyImportConfirmation(false);
}

void VocabularySettings::setSyncMessage(const std::optional<QString>& message, bool isError) {
    if (syncMessage_ != message || syncMessageIsError_ != isError) {
        syncMessage_ = message;
        syncMessageIsError_ = isError;
        emit vocabularySyncChanged();
    }
}

// The error flag stays until the next outcome sets it.
void VocabularySettings::clearSyncMessage() {
    setSyncMessage(std::nullopt, syncMessageIsError_);
}

void VocabularySettings::setPendingImport(const std::optional<VocabularyDocument>& document,
                                          const std::optional<VocabularyImportPreview>& preview) {
    // Document and preview are replaced together under one signal, so a listener does not see a
    // new document beside an old preview.
    if (!(pendingDocument_ == document) || importPreview_ != preview) {
        pendingDocument_ = document;
        importPreview_ = preview;
        emit vocabularySyncChanged();
    }
}

} // namespace pemroy
