/*
 * Lays out the composer and keeps it in step with its model. Typing and the swap and download
 * buttons act on the model, whose change signals all lead to refresh(), which redraws every part
 * from the model's current state. Copy and insert are only announced as signals, because waiting
 * for the translation and delivering it happen outside the view. The commit shortcut and the
 * dictation hotkey come through callbacks and have no change signal here, so they are read at each
 * footer refresh and again when the view is shown.
 */
#include "ui/translation/translation_composer_view.h"

#include "core/localization/localizer.h"
#include "core/translation/translation_language_names.h"
#include "ui/recorder_panel/progress_spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemroy {
namespace {

constexpr int kSpinnerDiameter = 12;

QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* smallLabel(QWidget* parent, int pointSize, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(parent);
    label->setFont(systemFont(pointSize, weight));
    return label;
}

// Replaces the widget's whole style sheet, so the last colour set wins; the status line relies on
// this when it goes from a warning to a failure.
void setColor(QWidget* widget, const QString& color) {
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(color));
}

} // namespace

// Model and localizer are kept by reference and must outlive the view. Either callback may be
// empty; refreshFooter() has a fallback for each. Labels set here are looked up once, in the
// display language passed in.
TranslationComposerView::TranslationComposerView(
    TranslationComposerModel& model, const Localizer& localizer, DisplayLanguage displayLanguage,
    std::function<TranslationComposerCommitShortcut()> currentCommitShortcut,
    std::function<QString()> currentDictationHotkey, QWidget* parent)
    : QWidget(parent), model_(model), localizer_(localizer), displayLanguage_(displayLanguage),
      currentCommitShortcut_(std::move(currentCommitShortcut)),
      currentDictationHotkey_(std::move(currentDictationHotkey)) {
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 16, 18, 16);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    sourceLanguage_ = smallLabel(this, 12, QFont::Medium);
    swap_ = new QToolButton(this);
    swap_->setText(QStringLiteral("⇄"));
    swap_->setAutoRaise(true);
    swap_->setToolTip(text("translationComposer.swap.help"));
    swap_->setAccessibleName(text("translationComposer.swap.accessibilityLabel"));
    connect(swap_, &QToolButton::clicked, this, [this] { model_.swapDirection(); });
    targetLanguage_ = smallLabel(this, 12, QFont::Medium);
    dictating_ = smallLabel(this, 11, QFont::Medium);
    dictating_->setText(QStringLiteral("● ") + text("translationComposer.status.dictating"));
    setColor(dictating_, QStringLiteral("#d70015"));
    spinner_ = new ProgressSpinner(kSpinnerDiameter, this);
    // The object names make these parts reachable for findChild() and style sheets.
    for (auto [part, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {sourceLanguage_, "sourceLanguage"},
             {swap_, "swapButton"},
             {targetLanguage_, "targetLanguage"},
             {dictating_, "dictatingLabel"},
             {spinner_, "translatingSpinner"}}) {
        part->setObjectName(QString::fromLatin1(name));
    }
    header->addWidget(sourceLanguage_);
    header->addWidget(swap_);
    header->addWidget(targetLanguage_);
    header->addStretch(1);
    header->addWidget(dictating_);
    header->addWidget(spinner_);
    stack->addLayout(header);

    source_ = new QPlainTextEdit(this);
    source_->setFont(systemFont(14));
    source_->setPlaceholderText(text("translationComposer.source.placeholder"));
    source_->setFixedHeight(96);
    source_->setAccessibleName(text("translationComposer.source.accessibilityLabel"));
    // Tab moves on to the next control instead of putting a tab character into the text to be
    // translated.
    source_->setTabChangesFocus(true);
    // Reports every change of the text, by typing or pasting. When the model's signal leads back
    // to refresh(), the field already holds the same text and the caret stays where it is.
    connect(source_, &QPlainTextEdit::textChanged, this,
            [this] { model_.setSourceText(source_->toPlainText()); });
    stack->addWidget(source_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);

    translation_ = new QPlainTextEdit(this);
    // Read-only rather than disabled, so the translation can still be selected with the mouse and
    // scrolled.
    translation_->setReadOnly(true);
    translation_->setFont(systemFont(14));
    translation_->setFixedHeight(104);
    translation_->setFrameShape(QFrame::NoFrame);
    translation_->setAccessibleName(text("translationComposer.translation.accessibilityLabel"));
    stack->addWidget(translation_);

    statusLine_ = smallLabel(this, 11);
    statusLine_->setWordWrap(true);
    stack->addWidget(statusLine_);

    // A widget of its own rather than a bare layout, so the label, button and spinner can be shown
    // and hidden together.
    downloadBanner_ = new QWidget(this);
    auto* banner = new QHBoxLayout(downloadBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    auto* bannerLabel = smallLabel(downloadBanner_, 11);
    bannerLabel->setText(QStringLiteral("⬇ ") +
                         text("translationComposer.status.modelNotInstalled"));
    setColor(bannerLabel, QStringLiteral("#c93400"));
    download_ = new QPushButton(text("translationComposer.action.downloadModel"), downloadBanner_);
    connect(download_, &QPushButton::clicked, this, [this] { model_.downloadModel(); });
    downloadSpinner_ = new ProgressSpinner(kSpinnerDiameter, downloadBanner_);
    banner->addWidget(bannerLabel);
    banner->addStretch(1);
    banner->addWidget(downloadSpinner_);
    banner->addWidget(download_);
    downloadBanner_->setObjectName(QStringLiteral("downloadBanner"));
    downloadSpinner_->setObjectName(QStringLiteral("downloadSpinner"));
    stack->addWidget(downloadBanner_);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    hint_ = smallLabel(this, 10);
    setColor(hint_, QStringLiteral("palette(mid)"));
    copy_ = new QPushButton(text("translationComposer.action.copy"), this);
    connect(copy_, &QPushButton::clicked, this, &TranslationComposerView::copyRequested);
    insert_ = new QPushButton(this);
    insert_->setDefault(true);
    connect(insert_, &QPushButton::clicked, this, &TranslationComposerView::commitRequested);
    hint_->setObjectName(QStringLiteral("hint"));
    // The hint while dictating is longer than the room beside the buttons in every language:
    // it wraps, and the panel grows by its second line.
    hint_->setWordWrap(true);
    footer->addWidget(hint_, 1);
    footer->addWidget(copy_);
    footer->addWidget(insert_);
    stack->addLayout(footer);

    // Any change redraws everything, which spares the view from knowing which signal affects which
    // part. The list compiles only while all its signals have the same parameter list.
    for (const auto signal :
         {&TranslationComposerModel::translatedTextChanged,
          &TranslationComposerModel::statusChanged,
          &TranslationComposerModel::downloadingModelChanged,
          &TranslationComposerModel::directionChanged, &TranslationComposerModel::dictatingChanged,
          &TranslationComposerModel::sourceTextChanged,
          &TranslationComposerModel::selectionNotReadChanged}) {
        connect(&model_, signal, this, &TranslationComposerView::refresh);
    }
    // The signals report later changes only; this call picks up what the model already holds.
    refresh();
}

QString TranslationComposerView::text(const char* key) const {
    return localizer_.text(QString::fromLatin1(key), displayLanguage_);
}

void TranslationComposerView::focusSource() {
    source_->setFocus(Qt::OtherFocusReason);
}

void TranslationComposerView::refresh() {
    // Differs when the text was changed from outside the field. Rewriting equal text would throw
    // away the caret, the selection and the undo history at each refresh.
    if (source_->toPlainText() != model_.sourceText()) {
        // Without the blocker, setPlainText() would emit textChanged and send the model's own text
        // back to it as if the user had typed it.
        const QSignalBlocker blocker(source_);
        source_->setPlainText(model_.sourceText());
        // setPlainText() leaves the caret at the start; at the end, typing continues after the new
        // text.
        source_->moveCursor(QTextCursor::End);
    }
    // Written only when it differs, so a refresh for another reason keeps the reader's selection
    // and scroll position.
    if (translation_->toPlainText() != model_.translatedText()) {
        translation_->setPlainText(model_.translatedText());
    }
    refreshHeader();
    refreshStatusLine();
    refreshFooter();
}

// Until the model has a direction, both language names and the swap button are hidden. Dictation
// takes precedence over the spinner: while it runs, a translation in progress shows no spinner.
void TranslationComposerView::refreshHeader() {
    const std::optional<ResolvedTranslationLanguagePair>& direction = model_.direction();
    sourceLanguage_->setVisible(direction.has_value());
    swap_->setVisible(direction.has_value());
    targetLanguage_->setVisible(direction.has_value());
    if (direction) {
        sourceLanguage_->setText(nativeName(direction->source));
        targetLanguage_->setText(nativeName(direction->target));
    }
    dictating_->setVisible(model_.isDictating());
    spinner_->setVisible(!model_.isDictating() &&
                         model_.status().kind == TranslationComposerStatus::Kind::translating);
}

void TranslationComposerView::refreshStatusLine() {
    using Kind = TranslationComposerStatus::Kind;
    const TranslationComposerStatus& status = model_.status();
    const QString warning = QStringLiteral("⚠ ");
    switch (status.kind) {
    // These three states have no message of their own for this line, which leaves it free for the
    // note about the unread selection. A missing model is told by the banner below, so the note
    // and the banner can appear together; the other states replace the note.
    case Kind::idle:
    case Kind::translating:
    case Kind::modelNotInstalled:
        if (model_.isSelectionNotRead()) {
            const QString& application = model_.unansweredApplication();
            statusLine_->setText(
                warning +
                (application.isEmpty()
                     ? text("translationComposer.status.selectionNotRead")
                     : localizer_.format(
                           QStringLiteral("translationComposer.status.selectionNotReadFormat"),
                           {application}, displayLanguage_)));
            setColor(statusLine_, QStringLiteral("#c93400"));
        } else {
            statusLine_->clear();
        }
        break;
    case Kind::overCharacterLimit:
        statusLine_->setText(
            warning +
            localizer_.format(QStringLiteral("translationComposer.status.overLimitFormat"),
                              {QString::number(TranslationComposerModel::kMaximumCharacters)},
                              displayLanguage_));
        setColor(statusLine_, QStringLiteral("#c93400"));
        break;
    case Kind::pairUnresolved:
        statusLine_->setText(warning + text("translationComposer.status.pairUnresolved"));
        setColor(statusLine_, QStringLiteral("#c93400"));
        break;
    case Kind::failed:
        // The message is shown as the status carries it, without a lookup in the localizer.
        statusLine_->setText(warning + status.message);
        setColor(statusLine_, QStringLiteral("#d70015"));
        break;
    }
    // An empty line is hidden, as a visible label would still take its height and spacing in the
    // layout.
    statusLine_->setVisible(!statusLine_->text().isEmpty());
    const bool notInstalled = status.kind == Kind::modelNotInstalled;
    downloadBanner_->setVisible(notInstalled);
    // Inside the banner exactly one of the two shows: the button before a download, the spinner in
    // its place while one runs, so a second download cannot be started from here.
    download_->setVisible(notInstalled && !model_.isDownloadingModel());
    downloadSpinner_->setVisible(notInstalled && model_.isDownloadingModel());
}

// The buttons follow committableText(), the same answer that decides a commit or copy in the
// controller. The keyboard does not pass through them: Return can request a commit while insert is
// still disabled, and the controller then waits for the translation.
void TranslationComposerView::refreshFooter() {
    hint_->setText(model_.isDictating()
                       ? text("translationComposer.hint.dictating")
                       : localizer_.format(
                             QStringLiteral("translationComposer.hint.cancelWithDictationFormat"),
                             {currentDictationHotkey_ ? currentDictationHotkey_() : QString()},
                             displayLanguage_));
    // Names the key that the panel's key handling obeys; without a callback the button says plain
    // Enter.
    const bool commandEnter =
        currentCommitShortcut_ &&
        currentCommitShortcut_() == TranslationComposerCommitShortcut::commandEnter;
    insert_->setText(localizer_.format(
        QStringLiteral("translationComposer.action.insertFormat"),
        {commandEnter ? QStringLiteral("Ctrl+Enter") : QStringLiteral("Enter")}, displayLanguage_));
    const bool committable = model_.committableText().has_value();
    insert_->setEnabled(committable);
    copy_->setEnabled(committable);
}

void TranslationComposerView::showEvent(QShowEvent* event) {
    // The commit key and the dictation hotkey may have changed in the settings since the last
    // time.
    refreshFooter();
    QWidget::showEvent(event);
}

} // namespace pemroy
