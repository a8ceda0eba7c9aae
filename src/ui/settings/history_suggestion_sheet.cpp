/*
 * Builds a window-modal dialog over the vocabulary settings and redraws it from them. Edits to the
 * prompt, the history switch and clicks on the buttons go straight to the settings object. Its
 * historySuggestionsChanged and scopesChanged signals lead back to showState, which copies the
 * settings into the widgets and ends in showResults. That method rebuilds the proposal rows only
 * when the list differs from shown_, the copy the present rows were built from.
 */
#include "ui/settings/history_suggestion_sheet.h"

#include "platform/support/async/main_thread.h"
#include "ui/settings/settings_vocabulary_style.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pemroy {
namespace {

namespace style = settings_vocabulary_style;

// A floor, not a fixed height: the layout may still make the editor taller.
constexpr int kMinimumPromptHeight = 70;

// Plain text format keeps any markup in a proposal from being rendered, so the user sees the exact
// characters. The parent owns the label.
QLabel* selectableLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The settings and the localizer are held by reference, so both must outlive the sheet. The
// widgets are freed with it through their parents.
HistorySuggestionSheet::HistorySuggestionSheet(VocabularySettings& settings,
                                               const Localizer& localizer, QWidget* parent)
    : QDialog(parent), settings_(settings), localizer_(localizer) {
    setObjectName(QStringLiteral("historySuggestionSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text(QStringLiteral("settings.vocabulary.suggestions.title")));
    auto* layout = new QVBoxLayout(this);

    auto* input = new QGroupBox(this);
    auto* inputLayout = new QVBoxLayout(input);
    scopeLine_ = new QLabel(input);
    scopeLine_->setObjectName(QStringLiteral("scopeLine"));
    scopeLine_->setTextFormat(Qt::PlainText);
    style::makeNote(*scopeLine_);
    prompt_ = new QPlainTextEdit(input);
    prompt_->setObjectName(QStringLiteral("promptEditor"));
    prompt_->setMinimumHeight(kMinimumPromptHeight);
    prompt_->setAccessibleName(text(QStringLiteral("settings.vocabulary.suggestions.prompt")));
    useHistory_ =
        new QCheckBox(text(QStringLiteral("settings.vocabulary.suggestions.useHistory")), input);
    useHistory_->setObjectName(QStringLiteral("useHistory"));
    auto* note =
        new QLabel(text(QStringLiteral("settings.vocabulary.suggestions.historyNote")), input);
    note->setObjectName(QStringLiteral("historyNote"));
    style::makeNote(*note, true);
    generate_ =
        new QPushButton(text(QStringLiteral("settings.vocabulary.suggestions.generate")), input);
    generate_->setObjectName(QStringLiteral("generateButton"));
    progress_ = new QProgressBar(input);
    progress_->setObjectName(QStringLiteral("generateProgress"));
    // An equal minimum and maximum turn the bar into a busy indicator. No progress value is ever
    // set; showState only shows or hides it.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(80);
    message_ = new QLabel(input);
    message_->setObjectName(QStringLiteral("suggestionMessage"));
    message_->setFont(style::captionFont(message_->font()));
    auto* generateRow = new QHBoxLayout;
    generateRow->addWidget(generate_);
    generateRow->addWidget(progress_);
    generateRow->addStretch(1);
    inputLayout->addWidget(scopeLine_);
    inputLayout->addWidget(prompt_);
    inputLayout->addWidget(useHistory_);
    inputLayout->addWidget(note);
    inputLayout->addLayout(generateRow);
    inputLayout->addWidget(message_);
    layout->addWidget(input);

    results_ = new QGroupBox(text(QStringLiteral("settings.vocabulary.suggestions.results")), this);
    results_->setObjectName(QStringLiteral("results"));
    // Holds proposal rows and nothing else: showResults compares its item count with the number of
    // proposals and empties it whole, so a stretch or caption added here would force a rebuild
    // each time and then be removed.
    resultRows_ = new QVBoxLayout(results_);
    layout->addWidget(results_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(text(QStringLiteral("settings.common.close")),
                                            QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // textChanged also fires when showState loads text with setPlainText, so that text is written
    // to the settings as well. The comparison in showState is what keeps the two from calling each
    // other without need.
    connect(prompt_, &QPlainTextEdit::textChanged, this,
            [this] { settings_.setHistorySuggestionPrompt(prompt_->toPlainText()); });
    connect(useHistory_, &QCheckBox::toggled, this,
            [this](bool on) { settings_.setHistorySuggestionUsesHistory(on); });
    // The click does not wait for the request. The sheet learns of its progress and outcome when
    // the settings signal a change and showState reads them again.
    connect(generate_, &QPushButton::clicked, this,
            [this] { detach(settings_.generateHistorySuggestions()); });
    // Passing this as the context ends the connection when the sheet is destroyed, so a request
    // that finishes later cannot call into it.
    connect(&settings_, &VocabularySettings::historySuggestionsChanged, this,
            [this] { showState(); });
    connect(&settings_, &VocabularySettings::scopesChanged, this, [this] { showState(); });

    prompt_->setPlainText(settings_.historySuggestionPrompt());
    showState();
}

QString HistorySuggestionSheet::text(const QString& key) const {
    return localizer_.text(key);
}

// Looks the name up from the selected scope at each call, so the scope line follows a new
// selection at the next showState.
QString HistorySuggestionSheet::scopeLabel() const {
    return settings_.scopeName(settings_.selectedVocabularyScope().bundleIdentifier());
}

// Reads every value afresh, so it can answer either signal without knowing what changed.
void HistorySuggestionSheet::showState() {
    // The localized sentence marks the place of the scope name with %@.
    scopeLine_->setText(text(QStringLiteral("settings.vocabulary.suggestions.scope"))
                            .replace(QStringLiteral("%@"), scopeLabel()));
    // setPlainText moves the cursor to the start and clears the undo history. While the user
    // types, the handler has already passed the text to the settings, so the texts normally match
    // and the editor is left alone; only a change from elsewhere replaces it.
    if (prompt_->toPlainText() != settings_.historySuggestionPrompt()) {
        prompt_->setPlainText(settings_.historySuggestionPrompt());
    }
    const bool generating = settings_.isGeneratingHistorySuggestions();
    // setChecked emits toggled only when the value changes, so copying an unchanged setting does
    // not write it back.
    useHistory_->setChecked(settings_.historySuggestionUsesHistory());
    // The switch and the generate button are locked while a request runs; the prompt stays
    // editable.
    useHistory_->setEnabled(!generating);
    generate_->setEnabled(!generating);
    // The visible caption stays the same during a request, so the accessible name is what tells a
    // screen reader that generation is running.
    generate_->setAccessibleName(
        text(generating ? QStringLiteral("settings.vocabulary.suggestions.generating")
                        : QStringLiteral("settings.vocabulary.suggestions.generate")));
    progress_->setVisible(generating);
    style::showMessage(*message_, settings_.historySuggestionMessage(),
                       settings_.historySuggestionMessageIsError());
    showResults();
}

// Compares before it rebuilds because showState also runs for changes that do not touch the
// proposals, such as a new status message. Keeping the rows then preserves focus and any text
// selected in them.
void HistorySuggestionSheet::showResults() {
    // Each proposal has exactly one layout item, so the counts must agree too. At the first call
    // without proposals both lists are empty and the count is 0, so this branch also has to hide
    // the empty group box.
    if (shown_ == settings_.historySuggestions() && resultRows_->count() == shown_.size()) {
        results_->setVisible(!shown_.isEmpty());
        return;
    }
    shown_ = settings_.historySuggestions();
    // takeAt gives up the layout item but leaves its widget a child of results_, so the row must
    // be deleted separately or it would stay on screen. The loop ends when takeAt returns null for
    // the empty layout.
    while (QLayoutItem* item = resultRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const HistorySuggestionCandidate& candidate : shown_) {
        resultRows_->addWidget(resultRow(candidate));
    }
    results_->setVisible(!shown_.isEmpty());
    // Fits the dialog to the new rows. It runs only after a rebuild, so a size the user has chosen
    // survives other updates.
    adjustSize();
}

// Builds one row as a child of results_; the caller places it in the layout. The canonical form
// and the add-hint and dismiss buttons are always there, the other parts only if the candidate has
// them.
QWidget* HistorySuggestionSheet::resultRow(const HistorySuggestionCandidate& candidate) {
    auto* row = new QWidget(results_);
    row->setObjectName(QStringLiteral("suggestionRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setSpacing(7);
    layout->setContentsMargins(0, 3, 0, 3);
    QLabel* canonical = selectableLabel(candidate.canonicalForm, "canonicalForm", row);
    canonical->setFont(style::headlineFont(canonical->font()));
    layout->addWidget(canonical);
    // An observed form "kuber netes" with the canonical form "Kubernetes" gives the line "kuber
    // netes → Kubernetes".
    if (candidate.observedForm) {
        layout->addWidget(selectableLabel(*candidate.observedForm + QStringLiteral(" \u2192 ") +
                                              candidate.canonicalForm,
                                          "correctionLine", row));
    }
    if (!candidate.rationale.isEmpty()) {
        QLabel* rationale = selectableLabel(candidate.rationale, "rationale", row);
        style::makeNote(*rationale);
        layout->addWidget(rationale);
    }
    // Shows how many pieces of evidence there are, not which: three identifiers put 3 in place of
    // %d.
    if (!candidate.evidenceIds.isEmpty()) {
        QLabel* evidence = selectableLabel(
            text(QStringLiteral("settings.vocabulary.suggestions.evidence"))
                .replace(QStringLiteral("%d"), QString::number(candidate.evidenceIds.size())),
            "evidence", row);
        style::makeNote(*evidence, true);
        layout->addWidget(evidence);
    }
    auto* buttons = new QHBoxLayout;
    // The helper may capture by reference because it is used only within this call. The slot it
    // connects outlives the call and therefore holds the action by value.
    const auto addButton = [&](const QString& key, const char* name, auto action) {
        auto* button = new QPushButton(text(key), row);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(button);
        // Queued: the action rebuilds the row that holds the button.
        connect(button, &QPushButton::clicked, this,
                [this, action] { QTimer::singleShot(0, this, action); });
    };
    // The action keeps its own copy of the candidate, since the reference points into shown_,
    // which the next rebuild replaces.
    addButton(QStringLiteral("settings.vocabulary.suggestions.addHint"), "addHint",
              [this, candidate] { settings_.applyHistorySuggestion(candidate, false); });
    // Only an exact correction offers this second way to apply it, which passes true instead of
    // false; other kinds get the hint and dismiss buttons alone.
    if (candidate.kind == HistorySuggestionKind::exactCorrection) {
        addButton(QStringLiteral("settings.vocabulary.suggestions.addCorrection"), "addCorrection",
                  [this, candidate] { settings_.applyHistorySuggestion(candidate, true); });
    }
    addButton(QStringLiteral("settings.vocabulary.suggestions.dismiss"), "dismiss",
              [this, candidate] { settings_.dismissHistorySuggestion(candidate); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return row;
}

} // namespace pemroy
