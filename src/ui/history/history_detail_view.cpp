/*
 * Builds the detail dialog and ties it to the view model in both directions. Clicks and typing
 * call the view model; its change signals call the show functions, which read the state back and
 * update the widgets. The dialog keeps no copy of the record or draft beyond what the widgets
 * display, so a change made elsewhere appears here in the same way as one made in the dialog.
 * Clearing a correction takes a detour through a confirmation box.
 */
#include "ui/history/history_detail_view.h"

#include "ui/history/history_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pemroy {
namespace {

QLabel* sectionTitle(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setFont(history_style::sectionTitleFont(label->font()));
    return label;
}

// Plain text is forced because a QLabel otherwise guesses the format, and a transcript containing
// something like <b> would be rendered as markup instead of shown as it is. The object name lets
// the label be found among the dialog's children.
QLabel* transcriptLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// The view model and the localizer are kept by reference and must outlive the dialog. The titles
// and button captions are fetched once, here; a later change of the display language does not
// update them.
HistoryDetailView::HistoryDetailView(HistoryViewModel& viewModel, const Localizer& localizer,
                                     QWidget* parent)
    : QDialog(parent), viewModel_(viewModel), localizer_(localizer) {
    setObjectName(QStringLiteral("historyDetail"));
    setWindowTitle(text(QStringLiteral("settings.history.detail.title")));
    setWindowModality(Qt::WindowModal);
    resize(kWidth, kHeight);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(history_style::sectionTitleFont(font()));
    auto* close = new QPushButton(text(QStringLiteral("settings.common.close")), this);
    close->setObjectName(QStringLiteral("detailCloseButton"));
    close->setDefault(false);
    // Push buttons in a QDialog are auto-default, so Enter could press one of them while the focus
    // is elsewhere. This is turned off here and, further down, for the three action buttons.
    close->setAutoDefault(false);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close);

    // Created without a parent: the scroll area takes ownership in setWidget() below.
    auto* form = new QWidget;
    auto* sections = new QVBoxLayout(form);
    sections->addWidget(sectionTitle(text(QStringLiteral("settings.history.detail.raw")), form));
    rawText_ = transcriptLabel(QStringLiteral("rawText"), form);
    sections->addWidget(rawText_);
    sections->addSpacing(8);
    sections->addWidget(
        sectionTitle(text(QStringLiteral("settings.history.detail.processed")), form));
    processedText_ = transcriptLabel(QStringLiteral("processedText"), form);
    sections->addWidget(processedText_);
    sections->addSpacing(8);
    sections->addWidget(
        sectionTitle(text(QStringLiteral("settings.history.detail.corrected")), form));
    editor_ = new QPlainTextEdit(form);
    editor_->setObjectName(QStringLiteral("correctionEditor"));
    editor_->setMinimumHeight(kEditorMinimumHeight);
    sections->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    saveButton_ = new QPushButton(text(QStringLiteral("settings.history.correction.save")), form);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    approveButton_ =
        new QPushButton(text(QStringLiteral("settings.history.correction.approve")), form);
    approveButton_->setObjectName(QStringLiteral("approveButton"));
    buttons->addWidget(saveButton_);
    buttons->addWidget(approveButton_);
    buttons->addStretch();
    sections->addLayout(buttons);
    clearButton_ = new QPushButton(text(QStringLiteral("settings.history.correction.clear")), form);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    // Destructive: drawn in red, as the confirmation's button is.
    QPalette destructive = clearButton_->palette();
    destructive.setColor(QPalette::ButtonText, history_style::kErrorRed);
    clearButton_->setPalette(destructive);
    sections->addWidget(clearButton_, 0, Qt::AlignLeft);
    message_ = new QLabel(form);
    message_->setObjectName(QStringLiteral("correctionMessage"));
    message_->setWordWrap(true);
    message_->setFont(history_style::captionFont(font()));
    sections->addWidget(message_);
    sections->addStretch();

    auto* scroll = new QScrollArea(this);
    // The form follows the width of the viewport, so long transcripts wrap instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(scroll);

    for (QPushButton* button : {saveButton_, approveButton_, clearButton_}) {
        button->setAutoDefault(false);
    }
    // The selection is dropped first. An opener that watches it may already have rejected the
    // dialog by the time accept() runs; without such an opener, accept() is what closes it.
    connect(close, &QPushButton::clicked, this, [this] {
        viewModel_.dismissDetail();
        accept();
    });
    connect(saveButton_, &QPushButton::clicked, &viewModel_, &HistoryViewModel::saveCorrection);
    connect(approveButton_, &QPushButton::clicked, &viewModel_,
            &HistoryViewModel::approveProcessedText);
    // Unlike the other two buttons, this one does not reach the view model directly:
    // confirmClear() asks first.
    connect(clearButton_, &QPushButton::clicked, this, &HistoryDetailView::confirmClear);
    // Each edit goes to the view model as the new draft. When the draft's change signal comes
    // back, showDraft() finds the same text in the editor and leaves it alone, which ends the
    // round trip.
    connect(editor_, &QPlainTextEdit::textChanged, this,
            [this] { viewModel_.setCorrectionDraft(editor_->toPlainText()); });
    connect(&viewModel_, &HistoryViewModel::selectedRecordChanged, this,
            &HistoryDetailView::showRecord);
    connect(&viewModel_, &HistoryViewModel::correctionDraftChanged, this,
            &HistoryDetailView::showDraft);
    connect(&viewModel_, &HistoryViewModel::correctionMessageChanged, this,
            &HistoryDetailView::showMessage);
    // Text and error flag are announced separately, so both signals refresh the message; otherwise
    // the colour could stay behind the text.
    connect(&viewModel_, &HistoryViewModel::correctionMessageIsErrorChanged, this,
            &HistoryDetailView::showMessage);
    // The signals report only later changes, so the current state is filled in by hand once all
    // widgets exist.
    showRecord();
    showDraft();
    showMessage();
}

QString HistoryDetailView::text(const QString& key) const {
    return localizer_.text(key, viewModel_.displayLanguage());
}

// Without a record, or with a record that lacks a text, the placeholder is shown. A text that is
// present but empty is shown as empty, not as the placeholder.
void HistoryDetailView::showRecord() {
    const std::optional<SessionRecord>& record = viewModel_.selectedRecord();
    const QString none = text(QStringLiteral("settings.history.preview.empty"));
    rawText_->setText(record && record->rawText ? *record->rawText : none);
    processedText_->setText(record && record->processedText ? *record->processedText : none);
    // There is something to clear only when the record holds a corrected text; an unsaved draft
    // alone does not bring up the button.
    clearButton_->setVisible(record && record->correctedText.has_value());
    editor_->setEnabled(record.has_value());
    updateButtons();
}

void HistoryDetailView::showDraft() {
    // Only a change from elsewhere is written back, so typing keeps its cursor.
    if (editor_->toPlainText() != viewModel_.correctionDraft()) {
        editor_->setPlainText(viewModel_.correctionDraft());
    }
    // Needed even when the editor was left alone: typing is exactly that case, and it can change
    // whether the draft may be saved.
    updateButtons();
}

void HistoryDetailView::showMessage() {
    const std::optional<QString>& message = viewModel_.correctionMessage();
    message_->setVisible(message.has_value());
    message_->setText(message.value_or(QString()));
    // Set on each call, so the red of an earlier error does not stay on the next ordinary message.
    history_style::setTextColor(*message_, viewModel_.correctionMessageIsError()
                                               ? history_style::kErrorRed
                                               : history_style::secondaryColor(palette()));
}

// Runs after a change of record or draft. If either answer came to depend on anything else, that
// change would have to call this too.
void HistoryDetailView::updateButtons() {
    saveButton_->setEnabled(viewModel_.canSaveCorrection());
    approveButton_->setEnabled(viewModel_.canApproveProcessedText());
}

// Asks without blocking: open() returns at once, and the correction is cleared only if the
// destructive button is clicked later. The box deletes itself when closed, and clearConfirmation_,
// a QPointer, then becomes null by itself.
void HistoryDetailView::confirmClear() {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("clearConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const QString title = text(QStringLiteral("settings.history.correction.clearConfirmTitle"));
    box->setWindowTitle(title);
    box->setText(title);
    QPushButton* remove =
        box->addButton(text(QStringLiteral("settings.history.correction.clearConfirmButton")),
                       QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("clearConfirmButton"));
    QPushButton* cancel =
        box->addButton(text(QStringLiteral("settings.common.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("clearCancelButton"));
    // Enter cancels, so a hasty key press does not delete the correction.
    box->setDefaultButton(cancel);
    connect(remove, &QPushButton::clicked, &viewModel_, &HistoryViewModel::clearCorrection);
    clearConfirmation_ = box;
    box->open();
}

} // namespace pemroy
