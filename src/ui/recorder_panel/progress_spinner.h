#pragma once

#include <QTimer>
#include <QWidget>

namespace pemroy {

// An indeterminate progress mark: an arc that turns while the spinner is on screen.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int diameter, QWidget* parent = nullptr);

    bool isSpinning() const { return turn_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer turn_;
    int angle_ = 0;
};

} // namespace pemroy
