/*
 * Puts a green tick beside a single-line green text, both built by the constructor, and mirrors
 * the text into the widget's accessible name. The text starts empty until setText() is called.
 */
#include "ui/onboarding/onboarding_checked_label.h"

#include "ui/onboarding/onboarding_style.h"
#include "ui/onboarding/onboarding_symbol.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pemroy {

OnboardingCheckedLabel::OnboardingCheckedLabel(const QString& objectName, QWidget* parent)
    : QWidget(parent),
      label_(onboarding_style::makeLabel(this, objectName + QStringLiteral("Text"),
                                         onboarding_style::TextStyle::callout,
                                         onboarding_style::kGreen, Qt::AlignLeft)) {
    // The inner label gets the same name with "Text" appended: "granted" gives "grantedText", so
    // both can be looked up separately.
    setObjectName(objectName);
    label_->setWordWrap(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new OnboardingSymbol(OnboardingSymbol::Symbol::checkmarkCircle,
                                           onboarding_style::kGreen, 16, this));
    layout->addWidget(label_);
}

void OnboardingCheckedLabel::setText(const QString& text) {
    label_->setText(text);
    // Keeps the spoken name equal to the visible text.
    setAccessibleName(text);
}

QString OnboardingCheckedLabel::text() const {
    return label_->text();
}

} // namespace pemroy
