#pragma once

#include "core/history/history_row_formatter.h"
#include "core/history/history_view_model.h"
#include "core/localization/localizer.h"
#include "ui/history/history_detail_view.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pemroy {

class HistoryRowView;

// The history browser, shown as a sheet of the settings: the stored dictations newest first,
// page by page, each opening its detail sheet; the empty state when there are none; a footer
// with the count or the load failure. Owns its view model for as long as it is open.
class HistoryListView : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 480;

    HistoryListView(std::unique_ptr<HistoryViewModel> viewModel, const Localizer& localizer,
                    const HistoryRowFormatter& rowFormatter, QWidget* parent = nullptr);
    ~HistoryListView() override;

    HistoryViewModel& viewModel() { return *viewModel_; }
    // The detail sheet, while a dictation is open in it.
    HistoryDetailView* detailView() const { return detail_; }
    const QList<HistoryRowView*>& rows() const { return rows_; }

private:
    QString text(const QString& key) const;
    void showRecords();
    void select(const QString& sessionId);
    void showFooter();
    void showDetail();

    std::unique_ptr<HistoryViewModel> viewModel_;
    const Localizer& localizer_;
    const HistoryRowFormatter& rowFormatter_;
    QStackedWidget* pages_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<HistoryRowView*> rows_;
    // The records the rows were built from.
    QList<SessionRecord> shown_;
    QPushButton* loadMoreButton_ = nullptr;
    QLabel* footer_ = nullptr;
    QPointer<HistoryDetailView> detail_;
};

} // namespace pemroy
