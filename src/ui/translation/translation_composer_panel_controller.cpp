/*
 * Runs the composer's sessions around one panel that is built on first use. While the panel is up,
 * an event filter on the whole application picks out its keys and maps them to commit() or
 * cancel(). Commit and copy run as coroutines that wait for the model and then compare the session
 * generation they started with against the current one, so work from an ended session stops there.
 * A commit hides the panel before it emits the text, and finishCommit() then either clears the
 * model or presents the panel again.
 */
#include "ui/translation/translation_composer_panel_controller.h"

#include "core/hotkey/hotkey_display_formatter.h"
#include "platform/support/async/main_thread.h"
#include "ui/translation/translation_composer_panel.h"
#include "ui/translation/translation_composer_view.h"
#include "ui/window_centering.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace pemroy {

TranslationComposerPanelController::TranslationComposerPanelController(
    TranslationComposerModel& model, const SettingsStore& settings, const Localizer& localizer,
    Workspace& workspace, QObject* parent)
    : QObject(parent), model_(model), settings_(settings), localizer_(localizer),
      workspace_(workspace) {}

TranslationComposerPanelController::~TranslationComposerPanelController() {
    removeKeyMonitor();
}

bool TranslationComposerPanelController::isVisible() const {
    return panel_ && panel_->isVisible();
}

// The view is a child of the panel, so view_ is a plain pointer that lives exactly as long as
// panel_.
void TranslationComposerPanelController::makePanel() {
    panel_ = std::make_unique<TranslationComposerPanel>();
    connect(panel_.get(), &TranslationComposerPanel::closeRequested, this,
            &TranslationComposerPanelController::cancel);
    // The two callbacks read the settings each time they are called, so a changed commit key or
    // hotkey shows without rebuilding the view.
    const SettingsStore* settings = &settings_;
    // The display language is read once: a later change reaches the composer after a
    // relaunch.
    view_ = new TranslationComposerView(
        model_, localizer_, settings_.displayLanguage(),
        [settings] { return settings->translationComposerCommitShortcut(); },
        [settings] {
            return HotkeyDisplayFormatter::displayString(settings->hotkeyConfiguration());
        },
        panel_.get());
    connect(view_, &TranslationComposerView::commitRequested, this,
            &TranslationComposerPanelController::commit);
    connect(view_, &TranslationComposerView::copyRequested, this,
            &TranslationComposerPanelController::copyTranslation);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void TranslationComposerPanelController::refreshView() {
    if (view_ != nullptr) {
        view_->refresh();
    }
}

void TranslationComposerPanelController::presentPanel() {
    if (!panel_) {
        makePanel();
    }
    // With the panel already up, the noted application is kept: asking again would find the
    // composer itself in front. When this application was in front at opening, nothing is noted
    // and hidePanel() activates no one.
    if (!panel_->isVisible()) {
        const std::optional<RunningApplication> front = workspace_.frontmostApplication();
        notedProcessId_.reset();
        if (front && front->processId != workspace_.currentProcessId()) {
            notedProcessId_ = front->processId;
        }
    }
    // The refresh comes before the positioning because it decides which rows are visible, and with
    // them the height that positionPanel() measures.
    view_->refresh();
    positionPanel();
    installKeyMonitor();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    view_->focusSource();
}

void TranslationComposerPanelController::positionPanel() {
    panel_->adjustSize();
    const int height = panel_->sizeHint().height();
    // An invalid size hint is not positive; the panel then keeps the size adjustSize() gave it.
    if (height > 0) {
        panel_->resize(kWidth, height);
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        centerOnActiveScreen(panel_.get());
        return;
    }
    // The available geometry leaves out desktop panels and has its own origin on a second screen.
    // For an area of 1920 by 1080 at (0, 0) and a panel 560 wide, x is (1920 - 560) / 2 = 680 and
    // y is 0.22 * 1080 = 237.6, cut to 237.
    const QRect visible = screen->availableGeometry();
    const QSize size = panel_->frameGeometry().size();
    const int x = visible.x() + (visible.width() - size.width()) / 2;
    const int y = visible.y() + static_cast<int>(kTopOffsetRatio * visible.height());
    panel_->move(x, y);
}

// May be called again while the panel is up; the flag keeps one installation matched by one
// removal.
void TranslationComposerPanelController::installKeyMonitor() {
    if (!keyMonitorInstalled_) {
        qApp->installEventFilter(this);
        keyMonitorInstalled_ = true;
    }
}

void TranslationComposerPanelController::removeKeyMonitor() {
    if (keyMonitorInstalled_) {
        qApp->removeEventFilter(this);
        keyMonitorInstalled_ = false;
    }
}

// Sees the events of all objects in the application before they do, which is how Return can commit
// instead of breaking the line in the text field. Keys sent to other windows, or to objects that
// are not widgets, pass through untouched.
bool TranslationComposerPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !panel_) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != panel_.get()) {
        return false;
    }
    return handleKeyPress(static_cast<const QKeyEvent&>(*event));
}

bool TranslationComposerPanelController::handleKeyPress(const QKeyEvent& event) {
    if (!panel_ || !panel_->isVisible()) {
        return false;
    }
    if (event.key() == Qt::Key_Escape) {
        // An unset callback counts as no dictation, so Escape then cancels.
        if (isDictationActive && isDictationActive()) {
            return false;
        }
        cancel();
        return true;
    }
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
        return false;
    }
    // The Enter key of the number pad carries the keypad modifier; without masking it out, that
    // key would match neither commit shortcut.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Gives up plain Return alone: Ctrl+Return still commits during a recording if it is the
    // chosen shortcut.
    if (modifiers == Qt::NoModifier && isDictationRecording && isDictationRecording()) {
        return false;
    }
    // The modifiers must match exactly. Shift+Return commits under neither setting, and with
    // Ctrl+Return chosen a plain Return goes on to the text field; false is returned for both.
    const bool commits = settings_.translationComposerCommitShortcut() ==
                                 TranslationComposerCommitShortcut::commandEnter
                             ? modifiers == Qt::ControlModifier
                             : modifiers == Qt::NoModifier;
    if (commits) {
        commit();
    }
    return commits;
}

void TranslationComposerPanelController::hidePanel() {
    removeKeyMonitor();
    if (panel_) {
        panel_->hide();
    }
    if (notedProcessId_) {
        workspace_.activate(*notedProcessId_);
    }
}

// Returns without waiting for the translation. The generation is taken now, at the key press, so
// that whatever ends the session during the wait can be noticed.
void TranslationComposerPanelController::commit() {
    const QPointer<TranslationComposerPanelController> self(this);
    const int generation = sessionGeneration_;
    startMainTask(self, [self, generation]() -> QCoro::Task<void> {
        if (self) {
            co_await self->runCommit(generation);
        }
    });
}

QCoro::Task<void> TranslationComposerPanelController::runCommit(int generation) {
    const QPointer<TranslationComposerPanelController> self(this);
    co_await model_.settle(kSettleTimeout_ms);
    // The controller may have been destroyed during the wait, so this check stands before any use
    // of a member, the log included.
    if (!self) {
        co_return;
    }
    if (sessionGeneration_ != generation) {
        log_.debug(QStringLiteral("Commit dropped: session was cancelled while translating"));
        co_return;
    }
    const std::optional<QString> text = model_.committableText();
    if (!text) {
        log_.debug(QStringLiteral("Commit requested with no translation available"));
        co_return;
    }
    // Ends the session before anything is emitted. If two commits were waiting with generation 3,
    // the first raises it to 4 and the second, still holding 3, is dropped, so the text is
    // delivered once.
    ++sessionGeneration_;
    model_.cancelPendingWork();
    hidePanel();
    // Without a listener nobody would call finishCommit(), and the panel would stay hidden with
    // the user's text in it; so the failed delivery is reported here.
    if (isSignalConnected(
            QMetaMethod::fromSignal(&TranslationComposerPanelController::commitRequested))) {
        emit commitRequested(*text);
    } else {
        finishCommit(false);
    }
}

void TranslationComposerPanelController::finishCommit(bool delivered) {
    if (delivered) {
        model_.clearSourceTextWithoutScheduling();
        model_.setTranslatedText(QString());
        model_.setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::idle));
    } else {
        // Nothing reached the field or the clipboard: the composer keeps the user's work.
        presentPanel();
    }
}

void TranslationComposerPanelController::copyTranslation() {
    const QPointer<TranslationComposerPanelController> self(this);
    const int generation = sessionGeneration_;
    startMainTask(self, [self, generation]() -> QCoro::Task<void> {
        if (self) {
            co_await self->runCopy(generation);
        }
    });
}

// Leaves the generation and the panel alone: the session goes on, and a later copy or commit still
// counts. With no translation to copy it ends silently.
QCoro::Task<void> TranslationComposerPanelController::runCopy(int generation) {
    const QPointer<TranslationComposerPanelController> self(this);
    co_await model_.settle(kSettleTimeout_ms);
    if (!self || sessionGeneration_ != generation) {
        co_return;
    }
    if (const std::optional<QString> text = model_.committableText()) {
        emit copyRequested(*text);
    }
}

void TranslationComposerPanelController::cancel() {
    // Raised first, so a commit or copy still waiting in settle() finds another number when it
    // resumes and gives up.
    ++sessionGeneration_;
    model_.cancelPendingWork();
    hidePanel();
    emit cancelled();
}

} // namespace pemroy
