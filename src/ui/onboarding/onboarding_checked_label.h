#pragma once

#include <QWidget>

class QLabel;

namespace pemroy {

// A done state in green: a small filled tick and its text.
class OnboardingCheckedLabel : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingCheckedLabel(const QString& objectName, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* label_;
};

} // namespace pemroy
