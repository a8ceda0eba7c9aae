#pragma once

#include "core/history/history_row_formatter.h"

#include <QAbstractButton>

namespace pemroy {

// One dictation in the history list, a plain button: the date on the left and the application
// on the right of its first line, then up to two lines of what was inserted. Read by
// accessibility as one element.
class HistoryRowView : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kPadding = 4;
    static constexpr int kSpacing = 4;
    static constexpr int kHorizontalPadding = 8;

    HistoryRowView(HistoryRowTexts texts, bool alternate, QWidget* parent = nullptr);

    const HistoryRowTexts& texts() const { return texts_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistoryRowTexts texts_;
    bool alternate_;
};

} // namespace pemroy
