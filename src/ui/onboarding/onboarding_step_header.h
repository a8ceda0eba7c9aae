#pragma once

#include "ui/onboarding/onboarding_symbol.h"

#include <QWidget>

class QLabel;

namespace pemroy {

// What four of the five steps begin with: the step's large icon, its title and its
// description, centred above each other.
class OnboardingStepHeader : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingStepHeader(QWidget* parent = nullptr);

    void set(OnboardingSymbol::Symbol symbol, QColor color, const QString& title,
             const QString& description);

    const OnboardingSymbol& icon() const { return *icon_; }
    QString title() const;
    QString description() const;

private:
    OnboardingSymbol* icon_;
    QLabel* title_;
    QLabel* description_;
};

} // namespace pemroy
