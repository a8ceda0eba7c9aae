/*
 * Draws the recorder card and swaps its content between recording, processing and translation. A
 * view model signal leads to refresh(), which picks the content, fills in its texts, settles the
 * layouts and passes the resulting card rectangle to followCard(). That either starts, redirects
 * or skips a spring transition, and applyTransitionFrame() turns the outcome into the outline on
 * screen, the fades and a geometry signal for the window's shape. The laid out rectangle is thus
 * the goal, while shownCard_ is what is painted. Audio level and elapsed time bypass this path and
 * go straight to their widgets.
 */
#include "ui/recorder_panel/floating_recorder_view.h"

#include "core/audio/recording_limit_notice.h"
#include "core/audio/recording_limits.h"
#include "core/recorder_panel/floating_recorder_view_model.h"
#include "ui/recorder_panel/audio_level_bar.h"
#include "ui/recorder_panel/line_elider.h"
#include "ui/recorder_panel/progress_spinner.h"
#include "ui/recorder_panel/recorder_panel_style.h"
#include "ui/recorder_panel/recording_indicator.h"
#include "ui/recorder_panel/symbol_mark.h"
#include "ui/recorder_panel/transcript_preview.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace pemroy {
namespace {

using recorder_panel_style::TextStyle;

// Used both for the card's margins and for the text width in refreshTranslation(), so the two stay
// in step.
constexpr int kCardPaddingHorizontal = 16;
constexpr int kCardPaddingVertical = 14;
constexpr int kSymbolSize = 12;
constexpr int kTranslationMarkSize = 16;

// Plain text is forced so that a transcript or message containing markup shows its characters
// literally instead of being interpreted as rich text.
QLabel* makeLabel(const QString& objectName, int pixelSize, QFont::Weight weight, TextStyle style,
                  QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(recorder_panel_style::font(pixelSize, weight));
    recorder_panel_style::applyTextStyle(*label, style);
    return label;
}

// A secondary notice under the processing status: a symbol and a wrapping text.
QWidget* makeNotice(const QString& objectName, SymbolMark::Symbol symbol, QLabel** text,
                    QWidget* parent) {
    // The caller receives two handles: the returned row, to show or hide the notice as a whole,
    // and the label through `text`, to change its words.
    auto* notice = new QWidget(parent);
    notice->setObjectName(objectName);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor color = recorder_panel_style::textColor(QPalette(), TextStyle::secondary);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    row->addWidget(new SymbolMark(symbol, color, kSymbolSize, notice), 0, Qt::AlignTop);
    *text = makeLabel(objectName + QStringLiteral("Text"), 11, QFont::Normal, TextStyle::secondary,
                      notice);
    (*text)->setWordWrap(true);
    (*text)->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(*text, 1);
    return notice;
}

// Settles every layout from the innermost outwards, so sizes that changed with a text are
// known at once rather than after the posted layout requests have travelled up one level per
// turn of the event loop.
void settleLayouts(QWidget& widget) {
    // Children go first because a parent's layout computes its size from theirs. Child windows are
    // skipped, as they take no part in this widget's layout.
    for (QObject* child : widget.children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget != nullptr && !childWidget->isWindow()) {
            settleLayouts(*childWidget);
        }
    }
    if (widget.layout() != nullptr) {
        widget.layout()->activate();
    }
}

// Moves each edge on its own instead of position and size, so an edge shared by both rectangles
// stays exactly still. From top 120 to top 80 at progress 0.25, the top is 120 + round(-40 * 0.25)
// = 110, while a bottom of 179 in both remains 179. Progress 1 yields `to` exactly.
QRect between(const QRect& from, const QRect& to, qreal progress) {
    const auto step = [progress](int a, int b) { return a + qRound((b - a) * progress); };
    return QRect(QPoint(step(from.left(), to.left()), step(from.top(), to.top())),
                 QPoint(step(from.right(), to.right()), step(from.bottom(), to.bottom())));
}

} // namespace

// Both references are used for the whole life of the view, so the view model and localizer must
// outlive it. The parts are built before the signals are connected, because the handlers use them
// without null checks.
FloatingRecorderView::FloatingRecorderView(FloatingRecorderViewModel& viewModel,
                                           const Localizer& localizer, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), localizer_(localizer) {
    // The view keeps one size whatever the card holds; the card changes height inside it, and the
    // window follows through its shape rather than by resizing.
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The stretch takes up the free space above the card, so a taller card grows upwards from a
    // fixed bottom edge.
    root->addStretch(1);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("card"));
    card_->setFixedWidth(kWidth);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(kCardPaddingHorizontal, kCardPaddingVertical,
                                   kCardPaddingHorizontal, kCardPaddingVertical);
    cardLayout->setSpacing(0);
    recordingContent_ = buildRecordingContent();
    processingContent_ = buildProcessingContent();
    translationContent_ = buildTranslationContent();
    // All three contents share one column. refresh() shows at most one, and hidden widgets take no
    // room in a layout, so the card's height is that of the visible content plus padding.
    for (QWidget* content : {recordingContent_, processingContent_, translationContent_}) {
        cardLayout->addWidget(content);
    }
    root->addWidget(card_, 0, Qt::AlignHCenter | Qt::AlignBottom);

    // Only switched on while the content fades in: an effect redraws the card off screen.
    contentFade_ = new QGraphicsOpacityEffect(card_);
    contentFade_->setEnabled(false);
    card_->setGraphicsEffect(contentFade_);
    cardTransition_ = new QVariantAnimation(this);
    cardTransition_->setObjectName(QStringLiteral("cardTransition"));
    // The animated value is plain progress from 0 to 1; the rectangles it blends are kept in
    // springFrom_ and springTo_, so the goal can change during a run.
    cardTransition_->setStartValue(0.0);
    cardTransition_->setEndValue(1.0);
    cardTransition_->setDuration(kSpringDuration_ms);
    QEasingCurve spring;
    spring.setCustomType(&FloatingRecorderView::springProgress);
    cardTransition_->setEasingCurve(spring);
    connect(cardTransition_, &QVariantAnimation::valueChanged, this,
            [this] { applyTransitionFrame(); });
    // The last valueChanged arrives while the animation still counts as running. This extra frame
    // runs once it has stopped, and so removes the mask and switches the fade effect off.
    connect(cardTransition_, &QVariantAnimation::finished, this,
            [this] { applyTransitionFrame(); });
    // Taken before the first refresh(), so that call sees no change in dictating and places the
    // card without a transition.
    dictating_ = viewModel_.isDictating();

    const auto redraw = [this] { refresh(); };
    connect(&viewModel_, &FloatingRecorderViewModel::stateChanged, this, redraw);
    // Readings come many times a second and never alter the layout, so they skip refresh() and the
    // layout pass it brings.
    connect(&viewModel_, &FloatingRecorderViewModel::audioLevelChanged, this,
            [this](float level) { levelBar_->setLevel(level); });
    // Sets one label and leaves any resizing to the layout request that may follow, which event()
    // picks up.
    connect(&viewModel_, &FloatingRecorderViewModel::elapsedSecondsChanged, this,
            [this] { elapsedTime_->setText(viewModel_.elapsedTimeString()); });
    connect(&viewModel_, &FloatingRecorderViewModel::liveTranscriptChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::formattingStatusChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::formattingSkipReasonChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::recordingStopReasonChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::translationStateChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::pressedWhileProcessingChanged, this, redraw);
    connect(&viewModel_, &FloatingRecorderViewModel::mentionKeyUnavailableChanged, this, redraw);
    // Shown again after a change of language or hotkey in the settings: read the texts anew.
    connect(&viewModel_, &FloatingRecorderViewModel::isVisibleChanged, this, redraw);
    // Fills the texts and settles the card now, so cardGeometry() is already meaningful when the
    // constructor returns.
    refresh();
}

// Builds the parts with no state-dependent text; refreshRecording() supplies that each time this
// content is shown.
QWidget* FloatingRecorderView::buildRecordingContent() {
    auto* content = new QWidget(card_);
    content->setObjectName(QStringLiteral("recordingContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    // Shares the leading place in the row with the recording indicator; refreshRecording() shows
    // exactly one of the two.
    pauseMark_ = new SymbolMark(SymbolMark::Symbol::pause, recorder_panel_style::kPausedOrange,
                                kSymbolSize, content);
    pauseMark_->setObjectName(QStringLiteral("pauseMark"));
    recordingIndicator_ = new RecordingIndicator(content);
    recordingIndicator_->setObjectName(QStringLiteral("recordingIndicator"));
    recordingStatus_ = makeLabel(QStringLiteral("recordingStatus"), 13, QFont::Medium,
                                 TextStyle::primary, content);
    elapsedTime_ =
        makeLabel(QStringLiteral("elapsedTime"), 12, QFont::Normal, TextStyle::secondary, content);
    status->addWidget(pauseMark_);
    status->addWidget(recordingIndicator_);
    status->addWidget(recordingStatus_);
    status->addStretch(1);
    status->addWidget(elapsedTime_);
    column->addLayout(status);

    levelBar_ = new AudioLevelBar(kMeterBars, content);
    levelBar_->setObjectName(QStringLiteral("audioLevelBar"));
    column->addWidget(levelBar_, 0, Qt::AlignHCenter);

    transcriptPreview_ = new TranscriptPreview(content);
    transcriptPreview_->setObjectName(QStringLiteral("transcriptPreview"));
    column->addWidget(transcriptPreview_);

    mentionKeyNotice_ = makeNotice(QStringLiteral("mentionKeyNotice"), SymbolMark::Symbol::warning,
                                   &mentionKeyNoticeText_, content);
    column->addWidget(mentionKeyNotice_);

    confirmHint_ =
        makeLabel(QStringLiteral("confirmHint"), 10, QFont::Normal, TextStyle::tertiary, content);
    confirmHint_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    column->addWidget(confirmHint_);
    return content;
}

// The status row is followed by three independent notices, any number of which may show together.
// Each is hidden or shown by refreshProcessing(), and the card's height follows.
QWidget* FloatingRecorderView::buildProcessingContent() {
    auto* content = new QWidget(card_);
    content->setObjectName(QStringLiteral("processingContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    // No member keeps this spinner, since it shows and hides with the content around it.
    auto* spinner = new ProgressSpinner(13, content); // the small spinner at four fifths
    spinner->setObjectName(QStringLiteral("processingSpinner"));
    processingStatus_ = makeLabel(QStringLiteral("processingStatus"), 13, QFont::Medium,
                                  TextStyle::primary, content);
    status->addWidget(spinner);
    status->addWidget(processingStatus_);
    status->addStretch(1);
    column->addLayout(status);

    limitNotice_ = makeNotice(QStringLiteral("recordingLimitNotice"),
                              SymbolMark::Symbol::clockAlert, &limitNoticeText_, content);
    column->addWidget(limitNotice_);
    formattingNotice_ =
        makeNotice(QStringLiteral("formattingNotice"), SymbolMark::Symbol::textUnformatted,
                   &formattingNoticeText_, content);
    column->addWidget(formattingNotice_);
    pressedWhileProcessingNotice_ =
        makeNotice(QStringLiteral("pressedWhileProcessingNotice"), SymbolMark::Symbol::warning,
                   &pressedWhileProcessingNoticeText_, content);
    column->addWidget(pressedWhileProcessingNotice_);
    return content;
}

// Spinner and mark have the same size, so the text starts at the same place with either one, and
// the width worked out in refreshTranslation() holds for both.
QWidget* FloatingRecorderView::buildTranslationContent() {
    auto* content = new QWidget(card_);
    content->setObjectName(QStringLiteral("translationContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    translationSpinner_ = new ProgressSpinner(kTranslationMarkSize, content);
    translationSpinner_->setObjectName(QStringLiteral("translationSpinner"));
    translationMark_ =
        new SymbolMark(SymbolMark::Symbol::checkmark, recorder_panel_style::kDoneGreen,
                       kTranslationMarkSize, content);
    translationMark_->setObjectName(QStringLiteral("translationMark"));
    translationText_ = makeLabel(QStringLiteral("translationText"), 13, QFont::Medium,
                                 TextStyle::primary, content);
    translationText_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(translationSpinner_);
    row->addWidget(translationMark_);
    row->addWidget(translationText_, 1);
    return content;
}

// The order of the checks sets the priority: a dictation under way covers everything, its
// processing stage comes next, and a translation notice appears when neither applies. A notice set
// during a recording therefore stays in the view model unseen until the dictation is done.
FloatingRecorderView::Content
FloatingRecorderView::contentFor(const FloatingRecorderViewModel& viewModel) {
    if (viewModel.isDictating()) {
        return Content::recording;
    }
    if (isProcessingStage(viewModel.state())) {
        return Content::processing;
    }
    if (viewModel.translationState()) {
        return Content::translation;
    }
    return Content::none;
}

// The outline as drawn at this moment, which during a transition differs from the layout's
// rectangle.
QRect FloatingRecorderView::cardGeometry() const {
    return shownCard_;
}

// isVisibleTo(this) ignores whether the panel window itself is on screen, so the card has a
// rectangle while the panel is still hidden and the window's shape can be set before it is shown.
// A hidden card gives an empty rectangle, which followCard() reads as nothing to draw.
QRect FloatingRecorderView::laidOutCard() const {
    return card_->isVisibleTo(this) ? card_->geometry() : QRect();
}

// A spring without overshoot. After one full response time ωt is 2π, and x is 1 - 7.283 * 0.00187,
// about 0.986. Cut off at a finite time the curve would end short of 1 and the card would jump the
// rest, so the result is divided by the value at the end of the run. Progress 0 gives 0 and
// progress 1 gives 1.
qreal FloatingRecorderView::springProgress(qreal progress) {
    // x(t) = 1 - (1 + ωt)·e^(-ωt), with ω = 2π / response; scaled so the run ends exactly there.
    constexpr double omega = 2.0 * std::numbers::pi / kSpringResponse_s;
    const auto settled = [](double seconds) {
        return 1.0 - (1.0 + omega * seconds) * std::exp(-omega * seconds);
    };
    constexpr double run_s = kSpringDuration_ms / 1000.0;
    return settled(progress * run_s) / settled(run_s);
}

// A transition starts just when dictating begins or ends with a card to show. Other changes, such
// as a longer transcript or a notice appearing on an empty panel, take effect at once unless a run
// is already going.
void FloatingRecorderView::followCard(bool dictatingChanged) {
    const QRect target = laidOutCard();
    if (target.isEmpty()) {
        // Nothing left to draw: the card goes at once (the panel itself is usually hidden too).
        cardTransition_->stop();
    } else if (dictatingChanged) {
        // With no card on screen there is nothing to grow from, so the outline stands at its
        // target from the first frame and the whole card fades in.
        fadingCard_ = shownCard_.isEmpty();
        // Starting from the drawn outline, not the old layout, lets a change in the middle of a
        // run continue from where the card is.
        springFrom_ = fadingCard_ ? target : shownCard_;
        springTo_ = target;
        // start() has no effect on a running animation, so it is stopped first to begin again from
        // progress 0.
        cardTransition_->stop();
        cardTransition_->start();
    } else if (cardTransition_->state() != QAbstractAnimation::Stopped) {
        // The goal moves but the clock goes on, so frequent text changes cannot keep restarting
        // the run.
        springTo_ = target;
    }
    applyTransitionFrame();
}

// Called for each animation step and after each layout change; the animation's state alone decides
// between a blended frame and the settled card. The mask is given in the card's own coordinates:
// with the card at y = 100 and the outline's top at 120, it starts at 20.
void FloatingRecorderView::applyTransitionFrame() {
    if (cardTransition_->state() != QAbstractAnimation::Stopped) {
        const qreal progress = cardTransition_->currentValue().toReal();
        shownCard_ = between(springFrom_, springTo_, progress);
        // The painted background fades just for a card that appears from nothing. When the outline
        // moves between two sizes the background stays solid and the new content alone fades in.
        cardOpacity_ = fadingCard_ ? progress : 1.0;
        contentFade_->setOpacity(progress);
        contentFade_->setEnabled(true);
        // The content is laid out at its final size; only what lies inside the outline shows.
        card_->setMask(QRegion(shownCard_.translated(-card_->pos())));
    } else {
        // Settled, so the layout's rectangle is taken as it is and everything the transition put
        // on the card is undone.
        shownCard_ = laidOutCard();
        cardOpacity_ = 1.0;
        contentFade_->setEnabled(false);
        card_->clearMask();
    }
    // Sent on every frame whose outline differs, so the window's shape keeps pace with the painted
    // card.
    announceCardGeometry();
    update();
}

// Rebuilds the display from the view model alone, so it can be called at any time and in response
// to any change. Hidden contents keep their old texts until they are next shown.
void FloatingRecorderView::refresh() {
    const bool dictating = viewModel_.isDictating();
    // Compared before dictating_ is overwritten; followCard() needs to know whether this refresh
    // crosses the start or end of a dictation.
    const bool dictatingChanged = dictating != dictating_;
    dictating_ = dictating;
    content_ = contentFor(viewModel_);
    recordingContent_->setVisible(content_ == Content::recording);
    processingContent_->setVisible(content_ == Content::processing);
    translationContent_->setVisible(content_ == Content::translation);
    card_->setVisible(content_ != Content::none);
    switch (content_) {
    case Content::recording:
        refreshRecording();
        break;
    case Content::processing:
        refreshProcessing();
        break;
    case Content::translation:
        // contentFor() returns translation only when a translation state is present, so the
        // optional holds a value here.
        refreshTranslation(*viewModel_.translationState());
        break;
    case Content::none:
        break;
    }
    // Must come before followCard(), which reads the card's geometry; otherwise it would aim at
    // the size from before the text change.
    settleLayouts(*this);
    followCard(dictatingChanged);
}

// Sets every value again, including level and time, because the direct connections may have run
// while other content was showing.
void FloatingRecorderView::refreshRecording() {
    // Selecting a mention still counts as part of the recording content, but swaps the indicator
    // for the pause mark.
    const bool paused = viewModel_.state() == DictationState::mentionSelecting;
    pauseMark_->setVisible(paused);
    recordingIndicator_->setVisible(!paused);
    recordingStatus_->setText(viewModel_.statusMessage());
    elapsedTime_->setText(viewModel_.elapsedTimeString());
    levelBar_->setLevel(viewModel_.audioLevel());
    const DisplayLanguage language = viewModel_.displayLanguage();
    transcriptPreview_->setTranscript(
        viewModel_.liveTranscript(),
        localizer_.text(QStringLiteral("floatingRecorder.transcript.placeholder"), language),
        localizer_.text(QStringLiteral("floatingRecorder.transcript.accessibilityLabel"),
                        language));
    const std::optional<QString> mentionKey = viewModel_.mentionKeyUnavailableNotice();
    // The optional decides visibility: no value hides the whole row, symbol included, so it takes
    // up no height.
    mentionKeyNotice_->setVisible(mentionKey.has_value());
    mentionKeyNoticeText_->setText(mentionKey.value_or(QString()));
    confirmHint_->setText(viewModel_.confirmHint());
}

void FloatingRecorderView::refreshProcessing() {
    processingStatus_->setText(viewModel_.statusMessage());
    // The notice depends on why the recording stopped; without a message its row disappears from
    // the card.
    const std::optional<QString> limit =
        RecordingLimitNotice::message(localizer_, viewModel_.recordingStopReason(),
                                      kLongestRecordingSeconds, viewModel_.displayLanguage());
    limitNotice_->setVisible(limit.has_value());
    limitNoticeText_->setText(limit.value_or(QString()));
    const std::optional<QString> formatting = viewModel_.formattingNotice();
    formattingNotice_->setVisible(formatting.has_value());
    formattingNoticeText_->setText(formatting.value_or(QString()));
    const std::optional<QString> pressed = viewModel_.pressedWhileProcessingNotice();
    pressedWhileProcessingNotice_->setVisible(pressed.has_value());
    pressedWhileProcessingNoticeText_->setText(pressed.value_or(QString()));
}

// Called with a state that is present. The spinner stands for a running translation and the mark
// for every finished one, whose symbol is set in the matching case below.
void FloatingRecorderView::refreshTranslation(const TranslationDisplayState& state) {
    const DisplayLanguage language = viewModel_.displayLanguage();
    translationSpinner_->setVisible(state.kind() == TranslationDisplayState::Kind::inProgress);
    translationMark_->setVisible(state.kind() != TranslationDisplayState::Kind::inProgress);
    QString text;
    switch (state.kind()) {
    case TranslationDisplayState::Kind::inProgress:
        text = localizer_.text(QStringLiteral("floatingRecorder.status.translating"), language);
        break;
    case TranslationDisplayState::Kind::completed:
        // The same mark also serves failures, so symbol and colour are set again each time rather
        // than relying on their initial values.
        translationMark_->setSymbol(SymbolMark::Symbol::checkmark,
                                    recorder_panel_style::kDoneGreen);
        text = localizer_.text(QStringLiteral("translation.hud.completed"), language);
        break;
    case TranslationDisplayState::Kind::copied: {
        translationMark_->setSymbol(SymbolMark::Symbol::checkmark,
                                    recorder_panel_style::kDoneGreen);
        // Computed from the fixed measures because the label may not have been laid out yet when
        // its text is chosen. A card 300 wide would leave 300 - 32 - 16 - 8 = 244 for the text.
        const int textWidth = kWidth - 2 * kCardPaddingHorizontal - kTranslationMarkSize -
                              translationContent_->layout()->spacing();
        // The label does not wrap by itself, so the text is broken and shortened here to two lines
        // at most, which bounds the card's height for a long message.
        text = line_elider::elideToLines(
            localizer_.format(QStringLiteral("translation.hud.copiedFormat"), {state.message()},
                              language),
            translationText_->font(), textWidth, 2);
        break;
    }
    case TranslationDisplayState::Kind::failed: {
        translationMark_->setSymbol(SymbolMark::Symbol::warning, recorder_panel_style::kWarningRed);
        const int textWidth = kWidth - 2 * kCardPaddingHorizontal - kTranslationMarkSize -
                              translationContent_->layout()->spacing();
        // The message is shown as it is, without a surrounding format, and under the same two-line
        // limit.
        text = line_elider::elideToLines(state.message(), translationText_->font(), textWidth, 2);
        break;
    }
    }
    translationText_->setText(text);
    // One element for assistive technology: the notice reads as its text.
    translationContent_->setAccessibleName(text);
}

// Skips repeats, since followCard() also runs for layout events that leave the card where it was.
// The new rectangle is stored before the signal goes out, so a call made from a receiver does not
// announce it twice.
void FloatingRecorderView::announceCardGeometry() {
    const QRect card = cardGeometry();
    if (card == announcedCard_) {
        return;
    }
    announcedCard_ = card;
    emit cardGeometryChanged(card);
}

bool FloatingRecorderView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Layout requests can arrive while the constructor is still building the parts.
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
        cardTransition_ != nullptr) {
        // Layout events can move the card without a view model signal, as when the elapsed time's
        // text changes width. Passing false means they never start a transition; they redirect a
        // running one or settle the card.
        followCard(false);
    }
    return handled;
}

// Paints just the background and edge; the content consists of child widgets that draw themselves
// on top and fade through their own effect.
void FloatingRecorderView::paintEvent(QPaintEvent*) {
    const QRect card = cardGeometry();
    if (card.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(cardOpacity_);
    QPainterPath outline;
    // A pen one pixel wide is centred on its path, so the path is inset by half a pixel: for a
    // left edge at 0 it runs at 0.5 and the line covers 0 to 1, inside the card and on whole
    // pixels.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kCardCornerRadius,
                           kCardCornerRadius);
    QColor fill = recorder_panel_style::cardFill(palette());
    if (!window()->testAttribute(Qt::WA_TranslucentBackground)) {
        fill.setAlpha(255); // nothing shows through a window the desktop does not composite
    }
    painter.fillPath(outline, fill);
    painter.setPen(QPen(recorder_panel_style::cardEdge(palette()), 1));
    painter.drawPath(outline);
}

} // namespace pemroy
