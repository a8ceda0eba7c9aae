#pragma once

#include <QWidget>

namespace pemroy {

// Five small dots, the current step's at full strength and the others faint; read out as one
// element whose name the owner sets ("Step 1 of 5").
class OnboardingPageDots : public QWidget {
    Q_OBJECT

public:
    OnboardingPageDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return current_; }
    // The opacity a dot is drawn with.
    double opacityOf(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kDiameter = 7;
    static constexpr int kSpacing = 8;
    const int count_;
    int current_ = 0;
};

} // namespace pemroy
