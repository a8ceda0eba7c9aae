#pragma once

#include <QTimer>
#include <QWidget>

namespace pemroy {

// An indeterminate progress mark: an arc that turns while the spinner is on screen, or, for a
// wait that may last as long as the user likes (the user is the one awaited), an arc that
// stands still, so that the program stays asleep meanwhile.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    enum class Motion { turning, still };

    explicit ProgressSpinner(int diameter, QWidget* parent = nullptr,
                             Motion motion = Motion::turning);

    bool isSpinning() const { return turn_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const Motion motion_;
    QTimer turn_;
    int angle_ = 0;
};

} // namespace pemroy
