#pragma once

#include "core/history/history_view_model.h"
#include "core/localization/localizer.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pemroy {

// The detail sheet of one dictation: what was recognised, what was inserted, and the text that
// should have come out, with the buttons that label it. Everything it shows and does goes
// through the view model.
class HistoryDetailView : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 560;
    static constexpr int kEditorMinimumHeight = 110;

    HistoryDetailView(HistoryViewModel& viewModel, const Localizer& localizer,
                      QWidget* parent = nullptr);

    // The confirmation that asks before the label is removed, while it is open.
    QMessageBox* clearConfirmation() const { return clearConfirmation_; }

private:
    QString text(const QString& key) const;
    void showRecord();
    void showDraft();
    void showMessage();
    void updateButtons();
    void confirmClear();

    HistoryViewModel& viewModel_;
    const Localizer& localizer_;
    QLabel* rawText_ = nullptr;
    QLabel* processedText_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* approveButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* message_ = nullptr;
    QPointer<QMessageBox> clearConfirmation_;
};

} // namespace pemroy
