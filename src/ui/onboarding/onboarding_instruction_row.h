#pragma once

#include <QWidget>

class QLabel;

namespace pemroy {

// One numbered instruction: the number in a small accent-coloured disc, then the text, which
// wraps as far as it needs. Read out as one element.
class OnboardingInstructionRow : public QWidget {
    Q_OBJECT

public:
    OnboardingInstructionRow(int number, const QString& objectName, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    const int number_;
    QLabel* text_;
};

} // namespace pemroy
