#pragma once

#include "core/localization/localizer.h"
#include "core/settings/vocabulary_settings.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pemroy {

// The sheet in which the user asks the language model for vocabulary and reviews what it
// proposes: the scope, the prompt, the history switch, the generate button with the status
// line, then one row per proposal with its add and dismiss buttons. Keeps no state of its own:
// a request that ends while the sheet is closed shows at the next opening.
class HistorySuggestionSheet : public QDialog {
    Q_OBJECT

public:
    HistorySuggestionSheet(VocabularySettings& settings, const Localizer& localizer,
                           QWidget* parent = nullptr);

    // The name of the scope the proposals are for.
    QString scopeLabel() const;

private:
    QString text(const QString& key) const;
    void showState();
    void showResults();
    QWidget* resultRow(const HistorySuggestionCandidate& candidate);

    VocabularySettings& settings_;
    const Localizer& localizer_;
    QLabel* scopeLine_ = nullptr;
    QPlainTextEdit* prompt_ = nullptr;
    QCheckBox* useHistory_ = nullptr;
    QPushButton* generate_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QGroupBox* results_ = nullptr;
    QVBoxLayout* resultRows_ = nullptr;
    QList<HistorySuggestionCandidate> shown_;
};

} // namespace pemroy
