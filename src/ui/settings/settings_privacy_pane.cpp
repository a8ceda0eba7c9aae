/*
 * Builds the privacy page once and then redraws it as a whole from its view models. User input
 * goes from a control to the privacy view model; a changed signal from either view model leads
 * back to refresh(), which rewrites texts, switches, error lines and the export state. Redrawing
 * must not look like user input, so the controls are set with their signals blocked. Deletion
 * first passes a yes-or-no question, and the history browser is a separate view of which the pane
 * keeps at most one open.
 */
#include "ui/settings/settings_privacy_pane.h"

#include "core/history/history_view_model.h"
#include "platform/support/async/main_thread.h"
#include "ui/history/history_list_view.h"
#include "ui/inert_windows.h"
#include "ui/inline_symbol.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/wheel_only_when_focused.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pemroy {

// The references are stored without ownership, so the view models, database, localizer and
// formatter must all outlive the pane.
SettingsPrivacyPane::SettingsPrivacyPane(LanguageSettingsViewModel& languages,
                                         PrivacySettingsViewModel& privacy, Database& database,
                                         const Localizer& localizer,
                                         const HistoryRowFormatter& rowFormatter, QWidget* parent)
    : QWidget(parent), languages_(languages), privacy_(privacy), database_(database),
      localizer_(localizer), rowFormatter_(rowFormatter) {
    setObjectName(QStringLiteral("settingsPrivacyPane"));
    // The controls must exist before the first refresh(), which writes through their pointers
    // without null checks. The closing call to refresh() supplies the first texts and values,
    // since build() leaves the labels and switches without them.
    build();
    connect(&languages_, &LanguageSettingsViewModel::changed, this, &SettingsPrivacyPane::refresh);
    connect(&privacy_, &PrivacySettingsViewModel::changed, this, &SettingsPrivacyPane::refresh);
    refresh();
}

SettingsPrivacyPane::~SettingsPrivacyPane() = default;

// Keys are read as Latin-1, so they have to stay plain ASCII literals; the language is left to the
// languages view model, which is why a redraw after its changed signal picks up the new one.
QString SettingsPrivacyPane::text(const char* key) const {
    return languages_.text(QString::fromLatin1(key));
}

void SettingsPrivacyPane::build() {
    QVBoxLayout* column = settings_form::makeColumn(this);
    QVBoxLayout* scope = settings_form::addSection(column, &scopeSection_);
    localProcessing_ = settings_form::makeStatusLine(scopeSection_, "green");
    // The label has a parent that is not on screen yet, so show() opens no window; it only makes
    // sure the label is not left hidden when the page appears.
    localProcessing_->show();
    localProcessingHint_ = settings_form::makeHint(scopeSection_);
    focusedTextContext_ = new QCheckBox(scopeSection_);
    focusedTextContext_->setObjectName(QStringLiteral("focusedTextContext"));
    focusedTextContextHint_ = settings_form::makeHint(scopeSection_);
    auto* localProcessingRow = new QHBoxLayout();
    localProcessingRow->setSpacing(4);
    auto* lock = new InlineSymbol(InlineSymbol::Symbol::lock, scopeSection_);
    lock->setObjectName(QStringLiteral("localProcessingLock"));
    // The symbol takes the label's font and palette so that the two match. They are copied here
    // once: a later change made to the label alone would not reach the symbol.
    lock->setFont(localProcessing_->font());
    lock->setPalette(localProcessing_->palette());
    // Top alignment keeps the symbol beside the first line when the text wraps, and the stretch of
    // 1 gives the label the remaining width.
    localProcessingRow->addWidget(lock, 0, Qt::AlignTop);
    localProcessingRow->addWidget(localProcessing_, 1);
    scope->addLayout(localProcessingRow);
    scope->addWidget(localProcessingHint_);
    scope->addWidget(focusedTextContext_);
    scope->addWidget(focusedTextContextHint_);
    buildDataSections(column);
    buildDiagnostics(column);
    // The stretch at the end takes up spare height, so the sections stay together at the top of a
    // tall window.
    column->addStretch(1);
}

// Besides its own two sections this wires up focusedTextContext_, which build() creates, so it
// must run after that checkbox exists.
void SettingsPrivacyPane::buildDataSections(QVBoxLayout* column) {
    QVBoxLayout* storage = settings_form::addSection(column, &storageSection_);
    saveHistory_ = new QCheckBox(storageSection_);
    saveHistory_->setObjectName(QStringLiteral("saveHistory"));
    saveHistoryHint_ = settings_form::makeHint(storageSection_);
    auto* retentionRow = new QHBoxLayout();
    retentionLabel_ = new QLabel(storageSection_);
    retention_ = new QComboBox(storageSection_);
    WheelOnlyWhenFocused::install(retention_);
    retention_->setObjectName(QStringLiteral("retention"));
    // Items get an empty label and the raw period as their data. refresh() fills in the labels, so
    // a language change renames the items while their data, by which a period is found again,
    // stays the same.
    for (const HistoryRetentionPeriod period : allHistoryRetentionPeriods()) {
        retention_->addItem(QString(), toRaw(period));
    }
    retentionRow->addWidget(retentionLabel_);
    retentionRow->addStretch(1);
    retentionRow->addWidget(retention_);
    retentionHint_ = settings_form::makeHint(storageSection_);
    databaseError_ = settings_form::makeErrorLine(storageSection_);
    databaseError_->setObjectName(QStringLiteral("databaseError"));
    showHistory_ = new QPushButton(storageSection_);
    showHistory_->setObjectName(QStringLiteral("showHistory"));
    storage->addWidget(saveHistory_);
    storage->addWidget(saveHistoryHint_);
    storage->addLayout(retentionRow);
    storage->addWidget(retentionHint_);
    storage->addWidget(databaseError_);
    storage->addWidget(showHistory_, 0, Qt::AlignLeft);

    QVBoxLayout* management = settings_form::addSection(column, &managementSection_);
    deleteAll_ = new QPushButton(managementSection_);
    deleteAll_->setObjectName(QStringLiteral("deleteAllData"));
    deleteError_ = settings_form::makeErrorLine(managementSection_);
    deleteError_->setObjectName(QStringLiteral("deleteError"));
    management->addWidget(deleteAll_, 0, Qt::AlignLeft);
    management->addWidget(deleteError_);

    // toggled fires for changes made by code as well as by the user, so any setChecked() on these
    // two boxes needs a signal blocker, as in refresh().
    connect(focusedTextContext_, &QCheckBox::toggled, &privacy_,
            &PrivacySettingsViewModel::setFocusedTextContext);
    connect(saveHistory_, &QCheckBox::toggled, &privacy_,
            &PrivacySettingsViewModel::setSaveHistory);
    // activated fires only when the user picks an item, so selecting an index from code does not
    // write back to the model. Item data that matches no period is ignored.
    connect(retention_, &QComboBox::activated, this, [this](int index) {
        if (const auto period =
                historyRetentionPeriodFromRaw(retention_->itemData(index).toLongLong())) {
            privacy_.setHistoryRetentionPeriod(*period);
        }
    });
    connect(showHistory_, &QPushButton::clicked, this, &SettingsPrivacyPane::openHistory);
    connect(deleteAll_, &QPushButton::clicked, this, [this] {
        // An empty std::function counts as false, so the dialog opens only when no replacement has
        // been set. Deletion starts only on a true answer.
        if (confirmDeletion ? confirmDeletion() : askToDelete()) {
            privacy_.deleteAllData();
        }
    });
}

void SettingsPrivacyPane::buildDiagnostics(QVBoxLayout* column) {
    QVBoxLayout* diagnostics = settings_form::addSection(column, &diagnosticsSection_);
    diagnosticsHint_ = settings_form::makeHint(diagnosticsSection_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    exportFile_ = new QPushButton(diagnosticsSection_);
    exportFile_->setObjectName(QStringLiteral("exportDiagnostics"));
    copyToClipboard_ = new QPushButton(diagnosticsSection_);
    copyToClipboard_->setObjectName(QStringLiteral("copyDiagnostics"));
    exporting_ = new QProgressBar(diagnosticsSection_);
    // With minimum and maximum both 0, QProgressBar shows a moving busy indicator and no share of
    // work done, which suits an export that reports only whether it is running.
    exporting_->setRange(0, 0);
    exporting_->setMaximumWidth(60);
    exporting_->setMaximumHeight(10);
    exporting_->setTextVisible(false);
    buttons->addWidget(exportFile_);
    buttons->addWidget(copyToClipboard_);
    buttons->addWidget(exporting_);
    buttons->addStretch(1);
    diagnosticsResult_ = settings_form::makeHint(diagnosticsSection_);
    diagnosticsResult_->setObjectName(QStringLiteral("diagnosticsResult"));
    diagnostics->addWidget(diagnosticsHint_);
    diagnostics->addLayout(buttons);
    diagnostics->addWidget(diagnosticsResult_);

    connect(exportFile_, &QPushButton::clicked, this, [this] {
        // The task captures a guarded pointer to the view model and not the pane, so it does not
        // depend on the pane still existing. Progress and outcome are read back from the view
        // model in refresh().
        startMainTask(&privacy_, [model = QPointer<PrivacySettingsViewModel>(&privacy_)] {
            return model->exportDiagnosticsToFile();
        });
    });
    connect(copyToClipboard_, &QPushButton::clicked, this, [this] {
        startMainTask(&privacy_, [model = QPointer<PrivacySettingsViewModel>(&privacy_)] {
            return model->copyDiagnosticsToClipboard();
        });
    });
}

// Reads everything afresh and keeps no record of what changed, so it can run any number of times.
// A new control with text or state has to be added here too, or it will stay blank or go stale.
void SettingsPrivacyPane::refresh() {
    const DisplayLanguage language = languages_.displayLanguage();
    scopeSection_->setTitle(text("settings.privacy.section.scope"));
    localProcessing_->setText(text("settings.privacy.localProcessing"));
    localProcessingHint_->setText(text("settings.privacy.localProcessingHint"));
    focusedTextContext_->setText(text("settings.privacy.focusedTextContext"));
    focusedTextContextHint_->setText(text("settings.privacy.focusedTextContextHint"));
    {
        // Without the blocker, setChecked() would emit toggled and send the value straight back
        // into the view model in the middle of a redraw. The braces end the blocking right after
        // the call.
        const QSignalBlocker blocker(focusedTextContext_);
        focusedTextContext_->setChecked(privacy_.focusedTextContext());
    }

    storageSection_->setTitle(text("settings.privacy.section.dataStorage"));
    saveHistory_->setText(text("settings.privacy.saveHistory"));
    {
        const QSignalBlocker blocker(saveHistory_);
        saveHistory_->setChecked(privacy_.saveHistory());
    }
    saveHistoryHint_->setText(text("settings.privacy.saveHistoryHint"));
    retentionLabel_->setText(text("settings.privacy.retention.label"));
    {
        const QSignalBlocker blocker(retention_);
        for (int index = 0; index < retention_->count(); ++index) {
            // The result is dereferenced unchecked. That relies on every item's data having come
            // from toRaw() on a listed period, so an item with any other data must not be added to
            // this box.
            const auto period =
                historyRetentionPeriodFromRaw(retention_->itemData(index).toLongLong());
            retention_->setItemText(index,
                                    historyRetentionPeriodLabel(localizer_, *period, language));
        }
        // findData() gives -1 if the current period is not among the items, and the box then shows
        // no selection.
        retention_->setCurrentIndex(retention_->findData(toRaw(privacy_.historyRetentionPeriod())));
    }
    retentionHint_->setText(text("settings.privacy.retention.hint"));
    settings_form::showOptional(databaseError_,
                                privacy_.databaseErrorMessage()
                                    ? QStringLiteral("⚠ ") + *privacy_.databaseErrorMessage()
                                    : QString());
    showHistory_->setText(text("settings.privacy.showHistory"));

    managementSection_->setTitle(text("settings.privacy.section.dataManagement"));
    deleteAll_->setText(text("settings.privacy.deleteAllData"));
    settings_form::showOptional(deleteError_, privacy_.deleteErrorMessage().value_or(""));

    diagnosticsSection_->setTitle(text("settings.privacy.section.diagnostics"));
    diagnosticsHint_->setText(text("settings.privacy.diagnostics.hint"));
    exportFile_->setText(text("settings.privacy.diagnostics.exportFile"));
    copyToClipboard_->setText(text("settings.privacy.diagnostics.copyToClipboard"));
    // One flag drives all three controls: while an export runs, both buttons are disabled, so
    // neither can start a second one, and the busy bar is visible.
    const bool busy = privacy_.isExportingDiagnostics();
    exportFile_->setEnabled(!busy);
    copyToClipboard_->setEnabled(!busy);
    exporting_->setVisible(busy);
    // Works on a copy of the label's palette and replaces only the text colour. It is set on every
    // redraw, since otherwise the red of a failed export would remain under a later success
    // message.
    QPalette palette = diagnosticsResult_->palette();
    palette.setColor(QPalette::WindowText, privacy_.diagnosticsExportMessageIsError()
                                               ? QColor(Qt::red)
                                               : this->palette().color(QPalette::PlaceholderText));
    diagnosticsResult_->setPalette(palette);
    settings_form::showOptional(diagnosticsResult_,
                                privacy_.diagnosticsExportMessage().value_or(""));
}

void SettingsPrivacyPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    privacy_.refreshDatabaseStatus();
}

bool SettingsPrivacyPane::askToDelete() {
    QMessageBox box(this);
    // Modal to the settings window alone: the tray's Quit works whatever is open.
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    settings_form::setQuestion(box, text("settings.privacy.deleteConfirmTitle"),
                               text("settings.privacy.deleteConfirmMessage"));
    // The button is kept because the answer is decided by comparing pointers: exec() returns no
    // useful code for custom buttons. Escape or closing the box counts as the reject button, so
    // the result is false.
    QPushButton* confirm =
        box.addButton(text("settings.privacy.deleteConfirmButton"), QMessageBox::DestructiveRole);
    box.addButton(text("settings.common.cancel"), QMessageBox::RejectRole);
    // It needs a name to live through exec(); an unnamed temporary would be destroyed on this very
    // line. Declared after the box, it is also destroyed before it.
    const InertWindows behind(box);
    box.exec();
    return box.clickedButton() == confirm;
}

void SettingsPrivacyPane::openHistory() {
    // A second request brings the open browser to the front and does not create another.
    if (historyView_) {
        historyView_->raise();
        historyView_->activateWindow();
        return;
    }
    // The display language is read at the moment of opening and handed to the new view model,
    // which the browser receives as a unique_ptr.
    historyView_ = new HistoryListView(
        std::make_unique<HistoryViewModel>(database_, localizer_, languages_.displayLanguage(),
                                           HistoryViewModel::kPageSize),
        localizer_, rowFormatter_, this);
    historyView_->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the browser because of WA_DeleteOnClose. Clearing the pointer then lets the
    // next click create a new one; otherwise openHistory() would call raise() on a deleted object.
    connect(historyView_, &QObject::destroyed, this, [this] { historyView_ = nullptr; });
    // Must be set before show(): Qt does not apply a changed modality to a window that is already
    // visible.
    historyView_->setWindowModality(Qt::WindowModal);
    historyView_->show();
}

} // namespace pemroy
