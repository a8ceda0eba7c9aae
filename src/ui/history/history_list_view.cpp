/*
 * Shows the view model's records as rows, or an empty page when there are none, with a status line
 * below. Changes to the records or their count lead to showRecords(), which rebuilds only the rows
 * from the first difference on. A click on a row only sets the selection in the view model; the
 * signal that follows makes showDetail() open the detail sheet, and losing the selection closes
 * it. Closing the sheet in turn drops the selection, so the two stay in step.
 */
#include "ui/history/history_list_view.h"

#include "ui/history/history_row_view.h"
#include "ui/history/history_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pemroy {
namespace {

// The page numbers must match the order in which the constructor adds the pages to pages_.
constexpr int kEmptyPage = 0;
constexpr int kListPage = 1;
constexpr int kClockSize = 48;
constexpr int kFooterBottomPadding = 8;

// The empty state's symbol: a clock face.
QPixmap clockSymbol(const QColor& color) {
    QPixmap pixmap(kClockSize, kClockSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    // The inset leaves room for the 3-pixel pen, half of which is drawn outside the ellipse's
    // outline.
    const QRectF face(3, 3, kClockSize - 6, kClockSize - 6);
    painter.drawEllipse(face);
    const QPointF centre = face.center();
    // The face is 42 pixels wide, so the hands are about 13.4 pixels up and 9.2 to the right. Up
    // is negative because y grows downwards.
    painter.drawLine(centre, centre + QPointF(0, -face.height() * 0.32));
    painter.drawLine(centre, centre + QPointF(face.width() * 0.22, 0));
    return pixmap;
}

// The stretches above and below the content keep it vertically centred. The caller passes finished
// texts, so the page does not change after it is built.
QWidget* emptyState(const QString& title, const QString& description, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* symbol = new QLabel(page);
    symbol->setPixmap(clockSymbol(history_style::secondaryColor(page->palette())));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("emptyTitle"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* detail = new QLabel(description, page);
    detail->setObjectName(QStringLiteral("emptyDescription"));
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    history_style::setTextColor(*detail, history_style::secondaryColor(page->palette()));
    layout->addWidget(detail);
    layout->addStretch();
    return page;
}

} // namespace

// Takes ownership of the view model, while the localizer and the row formatter are only referenced
// and must outlive the dialog. The parameter is empty after the move, so the body uses viewModel_.
HistoryListView::HistoryListView(std::unique_ptr<HistoryViewModel> viewModel,
                                 const Localizer& localizer,
                                 const HistoryRowFormatter& rowFormatter, QWidget* parent)
    : QDialog(parent), viewModel_(std::move(viewModel)), localizer_(localizer),
      rowFormatter_(rowFormatter) {
    setObjectName(QStringLiteral("historyList"));
    setWindowTitle(text(QStringLiteral("settings.history.title")));
    setWindowModality(Qt::WindowModal);
    resize(kWidth, kHeight);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(history_style::sectionTitleFont(font()));
    auto* close = new QPushButton(text(QStringLiteral("settings.common.close")), this);
    close->setObjectName(QStringLiteral("listCloseButton"));
    close->setAutoDefault(false);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close);

    auto* list = new QWidget;
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    loadMoreButton_ = new QPushButton(text(QStringLiteral("settings.history.loadMore")), list);
    loadMoreButton_->setObjectName(QStringLiteral("loadMoreButton"));
    loadMoreButton_->setAutoDefault(false);
    // The button and the stretch stay behind the rows: showRecords() inserts row i at layout index
    // i, which is right only while nothing else comes before the rows.
    rowsLayout_->addWidget(loadMoreButton_, 0, Qt::AlignHCenter);
    rowsLayout_->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("historyRows"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(emptyState(text(QStringLiteral("settings.history.empty.title")),
                                 viewModel_->emptyDescription(), pages_));
    pages_->addWidget(scroll);

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("statusFooter"));
    footer_->setAlignment(Qt::AlignHCenter);
    footer_->setFont(history_style::captionFont(font()));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(pages_, 1);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 0, 0, kFooterBottomPadding);
    footerRow->addWidget(footer_);
    layout->addLayout(footerRow);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(loadMoreButton_, &QPushButton::clicked, viewModel_.get(), &HistoryViewModel::loadMore);
    connect(viewModel_.get(), &HistoryViewModel::recordsChanged, this,
            &HistoryListView::showRecords);
    // A change of the total alone can affect the button and the footer. The rows then all match,
    // so none is rebuilt.
    connect(viewModel_.get(), &HistoryViewModel::totalCountChanged, this,
            &HistoryListView::showRecords);
    connect(viewModel_.get(), &HistoryViewModel::loadErrorMessageChanged, this,
            &HistoryListView::showFooter);
    connect(viewModel_.get(), &HistoryViewModel::selectedRecordChanged, this,
            &HistoryListView::showDetail);
    showRecords();
}

// Members such as viewModel_ are destroyed before the base class deletes the child widgets, so
// leaving the sheet to its parent would let it outlive the view model it uses.
HistoryListView::~HistoryListView() {
    // The detail sheet refers to the view model: it goes first.
    delete detail_;
}

QString HistoryListView::text(const QString& key) const {
    return localizer_.text(key, viewModel_->displayLanguage());
}

// Keeps rows_ and shown_ the same length and in the order of the records. Loading more after 50
// rows keeps those 50 and builds only the new ones, whereas a new record at the top rebuilds them
// all.
void HistoryListView::showRecords() {
    const QList<SessionRecord>& records = viewModel_->records();
    // Rows that still show the same dictation as it is stay; the rest are built anew.
    qsizetype kept = 0;
    // With A, B, C shown and A, X, C arriving, kept ends at 1: the rows of B and C are deleted,
    // and X and C are built. Since whole records are compared, an edited one counts as different.
    while (kept < shown_.size() && kept < records.size() && shown_.at(kept) == records.at(kept)) {
        ++kept;
    }
    // From the back, so that the indexes still to be visited stay valid. Deleting a row also takes
    // it out of the layout.
    for (qsizetype i = rows_.size() - 1; i >= kept; --i) {
        delete rows_.takeAt(i);
    }
    shown_ = records;
    for (qsizetype i = kept; i < records.size(); ++i) {
        const SessionRecord& record = records.at(i);
        auto* row = new HistoryRowView(rowFormatter_.texts(record, viewModel_->displayLanguage()),
                                       i % 2 == 1);
        row->setObjectName(QStringLiteral("historyRow"));
        // The id is captured by value, because the list that record refers to may be replaced
        // before the click.
        connect(row, &HistoryRowView::clicked, this, [this, id = record.id] { select(id); });
        rowsLayout_->insertWidget(static_cast<int>(i), row);
        rows_.append(row);
    }
    loadMoreButton_->setVisible(viewModel_->hasMore());
    pages_->setCurrentIndex(records.isEmpty() ? kEmptyPage : kListPage);
    showFooter();
}

// Looks the record up at the time of the click, so the view model gets its current state. An id
// that is no longer in the list does nothing.
void HistoryListView::select(const QString& id) {
    for (const SessionRecord& record : viewModel_->records()) {
        if (record.id == id) {
            viewModel_->select(record);
            return;
        }
    }
}

// A load error takes the place of the count, and the rows already shown are left alone. Without an
// error the count returns in the ordinary colour.
void HistoryListView::showFooter() {
    const std::optional<QString>& failure = viewModel_->loadErrorMessage();
    footer_->setText(failure.value_or(viewModel_->countStatusText()));
    history_style::setTextColor(*footer_, failure ? history_style::kErrorRed
                                                  : history_style::secondaryColor(palette()));
}

// Acts only when selection and sheet disagree. If the selection changes while a sheet is open,
// nothing happens here, because the sheet listens to the same signal and updates itself.
void HistoryListView::showDetail() {
    const bool selected = viewModel_->selectedRecord().has_value();
    if (selected && !detail_) {
        detail_ = new HistoryDetailView(*viewModel_, localizer_, this);
        detail_->setAttribute(Qt::WA_DeleteOnClose);
        connect(detail_, &QDialog::finished, this, [this] {
            // However the sheet went away, the selection goes with it.
            detail_ = nullptr;
            // This can lead back into showDetail(). With detail_ already null and the selection
            // gone, neither branch runs there.
            viewModel_->dismissDetail();
        });
        detail_->open();
    } else if (!selected && detail_) {
        HistoryDetailView* closing = detail_;
        // Cleared before reject(), which emits finished at once and so runs the handler above. The
        // sheet then deletes itself through WA_DeleteOnClose.
        detail_ = nullptr;
        closing->reject();
    }
}

} // namespace pemroy
