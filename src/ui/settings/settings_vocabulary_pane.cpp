/*
 * Shows the vocabulary of one scope at a time, global or of one application, with its term table,
 * import and export, and the corrections offered as candidates. Widgets hand the user's actions to
 * settings_, whose signals lead back to the show functions; these reread settings_ and update the
 * widgets. The constructor builds the widgets, connects the signals and calls retranslate() last,
 * which fills in both texts and contents. The import confirmation and the candidate buttons act
 * from a zero timer, after the signal that caused them has returned.
 */
#include "ui/settings/settings_vocabulary_pane.h"

#include "platform/support/async/main_thread.h"
#include "ui/inert_windows.h"
#include "ui/settings/history_suggestion_sheet.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_vocabulary_style.h"
#include "ui/settings/vocabulary_file_dialogs.h"
#include "ui/settings/vocabulary_term_delegate.h"
#include "ui/settings/vocabulary_term_table_model.h"
#include "ui/settings/wheel_only_when_focused.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemroy {
namespace {

// The height of the rows' scroll area: long lists scroll instead of growing the tab.
constexpr int kRowsHeight = 160;
constexpr int kRemoveColumnWidth = 24;

namespace style = settings_vocabulary_style;

// The default confirm_, replaceable through setConfirm(). It blocks in a nested event loop until
// the box is answered, so other events, settings signals among them, can be handled before it
// returns.
bool askWithMessageBox(QWidget* parent, const SettingsVocabularyPane::Confirmation& question) {
    QMessageBox box(parent);
    // Modal to the settings window alone: the tray's Quit works whatever is open.
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Question);
    settings_form::setQuestion(box, question.title, question.message);
    QPushButton* accept =
        box.addButton(question.acceptText, question.destructive ? QMessageBox::DestructiveRole
                                                                : QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancelText, QMessageBox::RejectRole);
    // Return and Escape both land on cancel, so a stray key press never confirms a removal or an
    // import.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    const InertWindows behind(box);
    box.exec();
    // Compares the button itself, which gives the same answer for the destructive and the accept
    // role; closing the box any other way counts as a refusal.
    return box.clickedButton() == accept;
}

// The symbol is the whole visible text. Buttons made with an empty symbol get their text in
// retranslate(), and those with a sign get a tooltip and an accessible name there.
QToolButton* symbolButton(const QString& symbol, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(symbol);
    button->setAutoRaise(true);
    return button;
}

QLabel* messageLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(style::captionFont(label->font()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Starts hidden, so that the layout keeps no empty line for a message that may never come.
    label->hide();
    return label;
}

} // namespace

SettingsVocabularyPane::SettingsVocabularyPane(VocabularySettings& settings,
                                               const Localizer& localizer, QWidget* parent)
    : QWidget(parent), settings_(settings), settingsAlive_(&settings), localizer_(localizer),
      confirm_([this](const Confirmation& question) { return askWithMessageBox(this, question); }) {
    setObjectName(QStringLiteral("settingsVocabularyPane"));
    // The pickers are given this pane, so they must not outlive it; the destructor takes them
    // back.
    settings_.setPickers(
        VocabularyFileDialogs::pickers(this, settings_.applications().applicationDirectories()));

    auto* layout = new QVBoxLayout(this);
    buildTermSection(*layout);
    buildCandidateSection(*layout);
    // Has to exist before retranslate() runs, because showCandidates() writes to it.
    learningMessage_ = messageLabel("learningMessage", this);
    layout->addWidget(learningMessage_);
    layout->addStretch(1);

    connect(&settings_, &VocabularySettings::scopesChanged, this, [this] { showScopes(); });
    connect(&settings_, &VocabularySettings::termEntriesErrorChanged, this,
            [this] { showTermError(); });
    // A reset comes for other reasons than a new row too; focusNewRow() does nothing unless
    // settings_ names an entry to focus.
    connect(&settings_, &VocabularySettings::termEntriesReset, this, [this] { focusNewRow(); });
    connect(&settings_, &VocabularySettings::vocabularySyncChanged, this, [this] { showSync(); });
    connect(&settings_, &VocabularySettings::correctionCandidatesChanged, this,
            [this] { showCandidates(); });
    // Nothing has been shown until here. This call also picks up state that was there before the
    // pane connected, such as an import still waiting for its confirmation.
    retranslate();
}

SettingsVocabularyPane::~SettingsVocabularyPane() {
    // The dialogs handed to the settings point at this pane.
    if (settingsAlive_) {
        settings_.setPickers({});
    }
}

HistorySuggestionSheet* SettingsVocabularyPane::suggestionSheet() const {
    return sheet_;
}

void SettingsVocabularyPane::setConfirm(Confirm confirm) {
    confirm_ = std::move(confirm);
}

QString SettingsVocabularyPane::text(const QString& key) const {
    return localizer_.text(key);
}

// ---- Building ----

void SettingsVocabularyPane::buildTermSection(QVBoxLayout& layout) {
    termSection_ = new QGroupBox(this);
    termSection_->setObjectName(QStringLiteral("termSection"));
    auto* section = new QVBoxLayout(termSection_);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(8);
    scopeLabel_ = new QLabel(termSection_);
    scopePicker_ = new QComboBox(termSection_);
    // Keeps a wheel turn meant for scrolling the tab from switching the scope when the pointer
    // happens to pass over the picker.
    WheelOnlyWhenFocused::install(scopePicker_);
    scopePicker_->setObjectName(QStringLiteral("scopePicker"));
    scopePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    scopeLabel_->setBuddy(scopePicker_);
    addScopeButton_ = symbolButton(QStringLiteral("+"), "addScopeButton", termSection_);
    removeScopeButton_ = symbolButton(QStringLiteral("\u2212"), "removeScopeButton", termSection_);
    scopeRow->addWidget(scopeLabel_);
    scopeRow->addWidget(scopePicker_, 1);
    scopeRow->addWidget(addScopeButton_);
    scopeRow->addWidget(removeScopeButton_);
    section->addLayout(scopeRow);
    // This fires for changes made by code as well as by the user, which is why showScopes() blocks
    // the signals while it refills the picker.
    connect(scopePicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { pickScope(index); });
    connect(addScopeButton_, &QToolButton::clicked, this,
            [this] { settings_.chooseAndAddAppVocabularyScope(); });
    connect(removeScopeButton_, &QToolButton::clicked, this, [this] { confirmScopeRemoval(); });

    scopeError_ = messageLabel("scopeError", termSection_);
    section->addWidget(scopeError_);
    buildActions(*section);
    buildTermTable(*section);

    termHint_ = new QLabel(termSection_);
    termHint_->setObjectName(QStringLiteral("termHint"));
    style::makeNote(*termHint_);
    section->addWidget(termHint_);
    usageNote_ = new QLabel(termSection_);
    usageNote_->setObjectName(QStringLiteral("usageNote"));
    style::makeNote(*usageNote_, true);
    section->addWidget(usageNote_);
    layout.addWidget(termSection_);
}

void SettingsVocabularyPane::buildActions(QVBoxLayout& layout) {
    auto* buttons = new QHBoxLayout;
    suggestionsButton_ = new QPushButton(termSection_);
    suggestionsButton_->setObjectName(QStringLiteral("suggestionsButton"));
    suggestionsButton_->setDefault(false);
    exportButton_ = symbolButton(QString(), "exportButton", termSection_);
    exportButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    importButton_ = symbolButton(QString(), "importButton", termSection_);
    importButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons->addWidget(suggestionsButton_);
    buttons->addStretch(1);
    buttons->addWidget(exportButton_);
    buttons->addWidget(importButton_);
    layout.addLayout(buttons);
    connect(suggestionsButton_, &QPushButton::clicked, this, [this] { openSuggestionSheet(); });
    connect(exportButton_, &QToolButton::clicked, this,
            [this] { settings_.exportVocabularyToFile(); });
    // The import is started and not waited for. Its message and its request for confirmation are
    // read from settings_ in showSync().
    connect(importButton_, &QToolButton::clicked, this,
            [this] { detach(settings_.importVocabularyFromFile()); });

    syncNote_ = new QLabel(termSection_);
    syncNote_->setObjectName(QStringLiteral("syncNote"));
    style::makeNote(*syncNote_, true);
    layout.addWidget(syncNote_);
    syncMessage_ = messageLabel("syncMessage", termSection_);
    layout.addWidget(syncMessage_);
}

void SettingsVocabularyPane::buildTermTable(QVBoxLayout& layout) {
    // The model works on settings_ directly, so the table needs no filling here; a change of scope
    // reaches it through settings_ and not through this pane.
    termModel_ = new VocabularyTermTableModel(settings_, localizer_, this);
    termTable_ = new QTableView(termSection_);
    termTable_->setObjectName(QStringLiteral("termTable"));
    termTable_->setModel(termModel_);
    termTable_->setItemDelegate(new VocabularyTermDelegate(termTable_));
    // With every edit trigger on and selection off, a single click on an editable cell starts
    // typing instead of marking a row.
    termTable_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    termTable_->setSelectionMode(QAbstractItemView::NoSelection);
    termTable_->setWordWrap(false);
    termTable_->verticalHeader()->hide();
    // Fixed row heights: measuring a thousand rows would cost more than drawing them.
    termTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = termTable_->horizontalHeader();
    header->setSectionResizeMode(VocabularyTermTableModel::termColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(VocabularyTermTableModel::misheardColumn, QHeaderView::Stretch);
    // The two text columns share the width that is left, while the remove column keeps its fixed
    // size however wide the window gets.
    header->setSectionResizeMode(VocabularyTermTableModel::removeColumn, QHeaderView::Fixed);
    header->resizeSection(VocabularyTermTableModel::removeColumn, kRemoveColumnWidth);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The rows get kRowsHeight for themselves; header and frame come on top. With a header of 24
    // and a frame of 1 the table is 160 + 24 + 2 = 186 high.
    termTable_->setFixedHeight(kRowsHeight + header->sizeHint().height() +
                               2 * termTable_->frameWidth());
    // The remove column has no widget in its cells: a click anywhere in one counts as its button.
    // Clicks in the other columns are left to the edit triggers.
    connect(termTable_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == VocabularyTermTableModel::removeColumn) {
            termModel_->removeRowAt(index.row());
        }
    });
    layout.addWidget(termTable_);

    auto* footer = new QHBoxLayout;
    addTermButton_ = symbolButton(QStringLiteral("+"), "addTermButton", termSection_);
    footer->addWidget(addTermButton_);
    footer->addStretch(1);
    layout.addLayout(footer);
    connect(addTermButton_, &QToolButton::clicked, this, [this] { settings_.addTermEntry(); });

    termError_ = messageLabel("termError", termSection_);
    layout.addWidget(termError_);
}

void SettingsVocabularyPane::buildCandidateSection(QVBoxLayout& layout) {
    candidateSection_ = new QGroupBox(this);
    candidateSection_->setObjectName(QStringLiteral("candidateSection"));
    candidateRows_ = new QVBoxLayout(candidateSection_);
    // Hidden until showCandidates() finds at least one candidate, so no empty group box appears.
    candidateSection_->hide();
    layout.addWidget(candidateSection_);
}

// ---- Showing ----

void SettingsVocabularyPane::retranslate() {
    termSection_->setTitle(text(QStringLiteral("settings.vocabulary.section.terms")));
    scopeLabel_->setText(text(QStringLiteral("settings.vocabulary.scope.label")));
    addScopeButton_->setToolTip(text(QStringLiteral("settings.vocabulary.scope.addApp")));
    // The button shows only a sign, which a screen reader could not explain, so the tooltip's text
    // serves as its name too.
    addScopeButton_->setAccessibleName(addScopeButton_->toolTip());
    removeScopeButton_->setToolTip(text(QStringLiteral("settings.vocabulary.scope.removeApp")));
    removeScopeButton_->setAccessibleName(removeScopeButton_->toolTip());
    suggestionsButton_->setText(text(QStringLiteral("settings.vocabulary.suggestions.open")));
    exportButton_->setText(text(QStringLiteral("settings.vocabulary.sync.export")));
    importButton_->setText(text(QStringLiteral("settings.vocabulary.sync.import")));
    syncNote_->setText(text(QStringLiteral("settings.vocabulary.sync.warning")));
    addTermButton_->setToolTip(text(QStringLiteral("settings.vocabulary.addTerm")));
    addTermButton_->setAccessibleName(addTermButton_->toolTip());
    termHint_->setText(text(QStringLiteral("settings.vocabulary.list.hint")));
    usageNote_->setText(text(QStringLiteral("settings.vocabulary.usageNote")));
    candidateSection_->setTitle(
        text(QStringLiteral("settings.vocabulary.corrections.suggestionSection")));
    // The header texts come from the model, and views ask for them again only on this signal. The
    // range is inclusive, hence the last column is the count minus one.
    emit termModel_->headerDataChanged(Qt::Horizontal, 0,
                                       VocabularyTermTableModel::columnCount_ - 1);
    // These build texts from the localizer as well, or show messages held by settings_, so they
    // are run again after the fixed labels are set.
    showScopes();
    showTermError();
    showSync();
    showCandidates();
    showSuggestionAvailability();
}

// No signal is connected for this state. It is read again whenever the pane is shown or
// retranslated, and the tooltip gives the reason only while the button is disabled.
void SettingsVocabularyPane::showSuggestionAvailability() {
    const bool available = settings_.canGenerateHistorySuggestions();
    suggestionsButton_->setEnabled(available);
    suggestionsButton_->setToolTip(
        available ? QString()
                  : text(QStringLiteral("settings.vocabulary.suggestions.unavailable")));
}

void SettingsVocabularyPane::showScopes() {
    {
        // clear() and the first addItem() both change the current index. Unblocked, each would
        // reach pickScope() with an entry that has no data and switch the user's selection to the
        // global scope.
        const QSignalBlocker blocker(scopePicker_);
        scopePicker_->clear();
        scopePicker_->addItem(text(QStringLiteral("settings.vocabulary.scope.global")));
        // Entry 0 is the global scope and carries no data. With two applications of which the
        // second is selected, the count is 3 when it matches, so index 2 is chosen. A selected
        // scope that is not in the list shows as global.
        int selected = 0;
        for (const AppVocabularyList& list : settings_.appVocabularyScopes()) {
            scopePicker_->addItem(list.appName, list.bundleIdentifier);
            if (VocabularyScope::app(list.bundleIdentifier) ==
                settings_.selectedVocabularyScope()) {
                selected = scopePicker_->count() - 1;
            }
        }
        scopePicker_->setCurrentIndex(selected);
    }
    removeScopeButton_->setVisible(!settings_.selectedVocabularyScope().isGlobal());
    style::showMessage(*scopeError_, settings_.vocabularyScopeErrorMessage(), true);
}

void SettingsVocabularyPane::showTermError() {
    style::showMessage(*termError_, settings_.termEntriesErrorMessage(), true);
}

void SettingsVocabularyPane::showSync() {
    style::showMessage(*syncMessage_, settings_.vocabularySyncMessage(),
                       settings_.vocabularySyncMessageIsError());
    // presentingImport_ stays true from here until the dialog has been answered, so further sync
    // changes in between cannot queue a second dialog for the same import.
    if (settings_.showVocabularyImportConfirmation() && !presentingImport_) {
        presentingImport_ = true;
        // Not inside the change that raised the flag: that may be an import still unwinding.
        QTimer::singleShot(0, this, [this] { presentImportConfirmation(); });
    }
}

void SettingsVocabularyPane::showCandidates() {
    // The rows are rebuilt from nothing each time. A layout item does not own its widget, so both
    // are deleted, and the widget takes its labels and buttons with it.
    while (QLayoutItem* item = candidateRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<CorrectionPatternCandidate>& candidates = settings_.correctionCandidates();
    for (const CorrectionPatternCandidate& candidate : candidates) {
        auto* row = new QWidget(candidateSection_);
        row->setObjectName(QStringLiteral("candidateRow"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setSpacing(6);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        auto* title = new QLabel(
            localizer_.format(QStringLiteral("settings.vocabulary.corrections.suggestionTitle"),
                              {candidate.phrase, QString::number(candidate.occurrenceCount),
                               candidate.replacement}),
            row);
        title->setObjectName(QStringLiteral("candidateTitle"));
        // Phrase and replacement are user text: as plain text, something like "<b>" is shown as
        // typed instead of being read as markup.
        title->setTextFormat(Qt::PlainText);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        title->setWordWrap(true);
        auto* scope = new QLabel(
            text(QStringLiteral("settings.vocabulary.suggestions.scope"))
                .replace(QStringLiteral("%@"), settings_.scopeName(candidate.targetAppBundleId)),
            row);
        scope->setObjectName(QStringLiteral("candidateScope"));
        scope->setTextFormat(Qt::PlainText);
        style::makeNote(*scope, true);
        auto* buttons = new QHBoxLayout;
        auto* add =
            new QPushButton(text(QStringLiteral("settings.vocabulary.corrections.addToList")), row);
        add->setObjectName(QStringLiteral("candidateAdd"));
        auto* dismiss =
            new QPushButton(text(QStringLiteral("settings.vocabulary.corrections.dismiss")), row);
        dismiss->setObjectName(QStringLiteral("candidateDismiss"));
        buttons->addWidget(add);
        buttons->addWidget(dismiss);
        buttons->addStretch(1);
        rowLayout->addWidget(title);
        rowLayout->addWidget(scope);
        rowLayout->addLayout(buttons);
        candidateRows_->addWidget(row);
        // Queued: the row that holds the button is rebuilt by the action.
        connect(add, &QPushButton::clicked, this, [this, candidate] {
            QTimer::singleShot(0, this,
                               [this, candidate] { settings_.addCandidateToTermList(candidate); });
        });
        connect(dismiss, &QPushButton::clicked, this, [this, candidate] {
            QTimer::singleShot(
                0, this, [this, candidate] { settings_.dismissCorrectionCandidate(candidate); });
        });
    }
    candidateSection_->setVisible(!candidates.isEmpty());
    style::showMessage(*learningMessage_, settings_.correctionLearningMessage(),
                       settings_.correctionLearningMessageIsError());
}

// A row just added by the add button is scrolled to and opened for typing.
void SettingsVocabularyPane::focusNewRow() {
    const std::optional<QUuid> id = settings_.focusedTermEntryId();
    // No entry to focus, or one that the table does not hold, both end as -1 and leave the view as
    // it is.
    const int row = id ? termModel_->rowOf(*id) : -1;
    if (row < 0) {
        return;
    }
    const QModelIndex index = termModel_->index(row, VocabularyTermTableModel::termColumn);
    // Waits for the event loop, so that the editor opens after the reset has been handled. With
    // the table as context, the call is dropped if the table is gone, which makes the captured
    // pointer usable.
    QTimer::singleShot(0, termTable_, [table = termTable_, index] {
        table->scrollTo(index);
        table->setCurrentIndex(index);
        table->edit(index);
    });
}

// ---- Actions ----

void SettingsVocabularyPane::pickScope(int index) {
    // The global entry has no data, so an invalid value means global. The same holds for index -1,
    // which an empty picker reports.
    const QVariant bundle = scopePicker_->itemData(index);
    settings_.setSelectedVocabularyScope(bundle.isValid() ? VocabularyScope::app(bundle.toString())
                                                          : VocabularyScope::global());
    // Set here directly, so the button matches the new scope even when the selection brings no
    // scopesChanged.
    removeScopeButton_->setVisible(!settings_.selectedVocabularyScope().isGlobal());
}

void SettingsVocabularyPane::confirmScopeRemoval() {
    // The global vocabulary cannot be removed. The button is hidden for it, and this keeps the
    // rule independent of the button.
    if (settings_.selectedVocabularyScope().isGlobal()) {
        return;
    }
    const bool remove = confirm_(
        Confirmation{text(QStringLiteral("settings.vocabulary.scope.removeConfirm.title")),
                     text(QStringLiteral("settings.vocabulary.scope.removeConfirm.message")),
                     text(QStringLiteral("settings.vocabulary.scope.removeConfirm.delete")),
                     text(QStringLiteral("settings.common.cancel")), true});
    if (remove) {
        settings_.removeSelectedAppVocabularyScope();
    }
}

void SettingsVocabularyPane::presentImportConfirmation() {
    // The request can be withdrawn between queuing and this call. presentingImport_ must be
    // cleared here too, or no later import could ask again.
    if (!settings_.showVocabularyImportConfirmation()) {
        presentingImport_ = false;
        return;
    }
    const bool accepted =
        confirm_(Confirmation{text(QStringLiteral("settings.vocabulary.sync.confirmTitle")),
                              settings_.vocabularyImportSummary().value_or(
                                  text(QStringLiteral("settings.vocabulary.sync.confirmWarning"))),
                              text(QStringLiteral("settings.vocabulary.sync.confirmButton")),
                              text(QStringLiteral("settings.common.cancel")), false});
    // The request is lowered before presentingImport_ is, so a sync change emitted here does not
    // open the dialog again. Both are settled before the import is confirmed or cancelled, so that
    // a new request raised by either call can be presented.
    settings_.setShowVocabularyImportConfirmation(false);
    presentingImport_ = false;
    if (accepted) {
        settings_.confirmVocabularyImport();
    } else {
        settings_.cancelVocabularyImport();
    }
}

void SettingsVocabularyPane::openSuggestionSheet() {
    // An open sheet is reused. A closed one deletes itself, so sheet_ has to read as null
    // afterwards for the next press to build a new one.
    if (!sheet_) {
        sheet_ = new HistorySuggestionSheet(settings_, localizer_, this);
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
    }
    sheet_->open();
}

void SettingsVocabularyPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Edits may still be waiting to be written; leaving the tab or closing the window writes them
    // now instead of leaving them pending.
    settings_.flushPendingWrites();
}

void SettingsVocabularyPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Dictations made while the pane was hidden can change both the candidates and whether
    // suggestions are possible, so both are brought up to date on each showing.
    settings_.refreshCorrectionCandidates();
    showSuggestionAvailability();
}

} // namespace pemroy
