/*
 * Lays out the test page and keeps it in line with the view model, which holds the input, the
 * outcome and the error. Typing in the field passes the text to the view model, and a click on the
 * confirm button asks it to run the test. In the other direction, refresh copies texts, input,
 * completion and error back into the widgets. The constructor sets no visible texts, so refresh
 * has to run before the page is shown; OnboardingView calls it whenever this step is current.
 */
#include "ui/onboarding/onboarding_test_step.h"

#include "core/hotkey/hotkey_display_formatter.h"
#include "ui/onboarding/onboarding_checked_label.h"
#include "ui/onboarding/onboarding_instruction_row.h"
#include "ui/onboarding/onboarding_step_header.h"
#include "ui/onboarding/onboarding_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {

using namespace onboarding_style;

OnboardingTestStep::OnboardingTestStep(OnboardingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), header_(new OnboardingStepHeader(this)),
      instructionsTitle_(makeLabel(this, QStringLiteral("instructionsTitle"), TextStyle::headline,
                                   std::nullopt, Qt::AlignLeft)),
      steps_{new OnboardingInstructionRow(1, QStringLiteral("instruction1"), this),
             new OnboardingInstructionRow(2, QStringLiteral("instruction2"), this),
             new OnboardingInstructionRow(3, QStringLiteral("instruction3"), this)},
      field_(new QLineEdit(this)),
      confirmHint_(makeLabel(this, QStringLiteral("confirmHint"), TextStyle::caption,
                             secondaryColor(*this))),
      confirm_(makeButton(this, QStringLiteral("confirmButton"), ButtonStyle::prominent)),
      completed_(new OnboardingCheckedLabel(QStringLiteral("completed"), this)),
      error_(makeLabel(this, QStringLiteral("error"), TextStyle::caption, kRed)) {
    setObjectName(QStringLiteral("testStep"));
    field_->setObjectName(QStringLiteral("testField"));
    // Wide enough for a dictated sentence to be read back.
    field_->setFixedWidth(300);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("instructions"));
    // A fixed width lets the rows wrap to their full height.
    box->setFixedWidth(360);
    // The object name in the selector limits the background to this box. A plain QFrame rule would
    // also match the labels inside, since QLabel derives from QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#instructions { background: rgba(128, 128, 128, 30); "
                                      "border-radius: 10px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    // The title and the rows were made in the initialiser list, with the step as parent, before
    // the box existed. They move into the box here so that its layout places them in its own
    // coordinates.
    instructionsTitle_->setParent(box);
    boxLayout->addWidget(instructionsTitle_);
    for (OnboardingInstructionRow* row : steps_) {
        row->setParent(box);
        boxLayout->addWidget(row);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This stretch and the one at the end share the spare height, which keeps the column centred
    // vertically.
    layout->addStretch();
    layout->addWidget(header_);
    // Centred between stretches, not by alignment: an aligned item is asked for its height at
    // the column's width, wider than the box, and its wrapped rows would lose their last lines.
    auto* boxRow = new QHBoxLayout;
    boxRow->addStretch();
    boxRow->addWidget(box);
    boxRow->addStretch();
    layout->addLayout(boxRow);
    auto* entry = new QVBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(field_, 0, Qt::AlignHCenter);
    entry->addWidget(confirmHint_);
    entry->addWidget(confirm_, 0, Qt::AlignHCenter);
    entry->addWidget(completed_, 0, Qt::AlignHCenter);
    layout->addLayout(entry);
    layout->addWidget(error_);
    layout->addStretch();

    // textChanged also fires when the program sets the text, so the write in refresh comes back
    // through here too, carrying the value the view model already has.
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { viewModel_.setTestInput(text); });
    connect(confirm_, &QPushButton::clicked, this, [this] { viewModel_.runTest(); });
}

void OnboardingTestStep::refresh() {
    const Localizer& localizer = viewModel_.localizer();
    header_->set(OnboardingSymbol::Symbol::checkmarkSeal, kGreen,
                 localizer.text(QStringLiteral("onboarding.test.title")),
                 localizer.text(QStringLiteral("onboarding.test.description")));
    instructionsTitle_->setText(
        localizer.text(QStringLiteral("onboarding.test.instructions.title")));
    // Read from the settings on each call, so a hotkey changed in the meantime appears in the
    // second instruction at the next refresh.
    const QString hotkey =
        HotkeyDisplayFormatter::displayString(viewModel_.settings().hotkeyConfiguration());
    steps_[0]->setText(localizer.text(QStringLiteral("onboarding.test.instructions.step1")));
    steps_[1]->setText(
        localizer.format(QStringLiteral("onboarding.test.instructions.step2"), {hotkey}));
    steps_[2]->setText(localizer.text(QStringLiteral("onboarding.test.instructions.step3")));
    field_->setPlaceholderText(localizer.text(QStringLiteral("onboarding.test.placeholder")));
    // A placeholder is no longer visible once the field has text, so the same words also serve as
    // the accessible name. The placeholder must be set first, because it is read back here.
    field_->setAccessibleName(field_->placeholderText());
    // Only a change from elsewhere is written back: rewriting the field's own text would move
    // the caret under the user.
    if (field_->text() != viewModel_.testInput()) {
        field_->setText(viewModel_.testInput());
    }
    confirmHint_->setText(localizer.text(QStringLiteral("onboarding.test.confirmHint")));
    confirm_->setText(localizer.text(QStringLiteral("onboarding.test.confirmButton")));
    completed_->setText(localizer.text(QStringLiteral("onboarding.test.completed")));
    // One flag drives both widgets, so the confirm button and the done mark replace each other and
    // are never shown together.
    const bool done = viewModel_.testCompleted();
    confirm_->setVisible(!done);
    completed_->setVisible(done);
    // Without a message the text is cleared and the label hidden, so an earlier error does not
    // linger after the view model drops it.
    error_->setText(viewModel_.errorMessage().value_or(QString()));
    error_->setVisible(viewModel_.errorMessage().has_value());
}

} // namespace pemroy
