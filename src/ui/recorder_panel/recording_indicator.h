#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace pemroy {

// The red recording dot. Once shown it pulses between full and 0.3 opacity for as long as it
// stays on screen.
class RecordingIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 10;
    static constexpr int kPulseDuration_ms = 600;
    static constexpr qreal kDimOpacity = 0.3;

    explicit RecordingIndicator(QWidget* parent = nullptr);

    bool isAnimating() const { return isAnimating_; }
    qreal opacity() const { return opacity_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setAnimating(bool animating);

    bool isAnimating_ = false;
    qreal opacity_ = 1.0;
    QVariantAnimation pulse_;
};

} // namespace pemroy
