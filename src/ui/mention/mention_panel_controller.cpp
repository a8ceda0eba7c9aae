/*
 * Runs one palette window through repeated openings and turns its keys into model changes, a
 * commit or a cancel. present() notes the application in front, makes the window if needed,
 * installs the key filter and shows it; eventFilter() then yields the hotkeys on activation and
 * passes key presses to handleKey(). Every way out goes through close(), and the committed or
 * cancelled signal follows only after it. isDismissing_ is set from close() until the next
 * present(), so that the focus loss caused by closing is not taken for a cancel.
 */
#include "ui/mention/mention_panel_controller.h"

#include "core/hotkey/stored_modifier_mapper.h"
#include "ui/mention/mention_palette_view.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace pemroy {
namespace {

// Share of the screen's usable height left free above the window.
constexpr double kTopOffsetFraction = 0.16;

// Modifiers that make a key someone else's: the keypad flag rides on Enter and the arrows.
Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers) {
    return modifiers &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The Qt modifiers of a stored modifier mask.
Qt::KeyboardModifiers qtModifiers(quint32 storedModifiers) {
    // Each bit is translated on its own: a mask with control and option gives Ctrl and Alt
    // together, and 0 gives no modifier.
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, (storedModifiers & kControlModifier) != 0);
    modifiers.setFlag(Qt::AltModifier, (storedModifiers & kOptionModifier) != 0);
    modifiers.setFlag(Qt::ShiftModifier, (storedModifiers & kShiftModifier) != 0);
    modifiers.setFlag(Qt::MetaModifier, (storedModifiers & kCommandModifier) != 0);
    return modifiers;
}

} // namespace

// The model is built with previewLoader_, so that member must stay declared before model_: members
// are constructed in declaration order and destroyed in reverse. No window is made until the first
// present().
MentionPanelController::MentionPanelController(const Localizer& localizer, Workspace& workspace,
                                               HotkeyBackend& hotkeys, QObject* parent)
    : MentionPalettePanel(parent), localizer_(localizer), workspace_(workspace), hotkeys_(hotkeys),
      model_(std::make_unique<MentionPaletteModel>(localizer, previewLoader_)) {}

// The window has no parent to delete it, and its view refers to *model_, so it must go here,
// before the members are destroyed. The filter is removed first so that events sent during the
// deletion do not reach it. If the palette was never presented, the pointer is null and the delete
// does nothing.
MentionPanelController::~MentionPanelController() {
    removeKeyFilter();
    delete panel_.data();
}

void MentionPanelController::makePanel() {
    auto* panel =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setObjectName(QStringLiteral("mentionPalettePanel"));
    // Closing the window must only hide it, since the same one is shown at the next opening.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setWindowTitle(QStringLiteral("Pemroy"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new MentionPaletteView(*model_, localizer_);
    connect(view_, &MentionPaletteView::commitRequested, this,
            &MentionPanelController::commitSelection);
    // The layout makes the view a child of the panel, so it is deleted along with it; view_ is
    // only a plain pointer to it.
    layout->addWidget(view_);
    panel->setFixedSize(MentionPaletteView::kWidth, MentionPaletteView::kHeight);
    panel_ = panel;
}

void MentionPanelController::positionPanel() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt() gives null when the pointer is on no screen; with no primary screen either, the
    // window stays where it is.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect visible = screen->availableGeometry();
    const QSize size = panel_->size();
    // Centred across, and counted from the screen's own corner so that it also works on a second
    // monitor. A usable area of 1920 by 1080 at 0,0 puts the 720 wide panel at x = 600 and y =
    // 172, the fraction of 172.8 being dropped.
    panel_->move(visible.left() + (visible.width() - size.width()) / 2,
                 visible.top() + int(visible.height() * kTopOffsetFraction));
}

void MentionPanelController::present() {
    // Reset before the window is shown, because eventFilter() ignores an activation while this
    // flag is set and the hotkeys would then keep the keyboard.
    isDismissing_ = false;
    composing_ = false;
    // Has to be read before the window appears, since afterwards this process would be the one in
    // front. When it already is, nothing is remembered and closing activates no one.
    const std::optional<RunningApplication> frontmost = workspace_.frontmostApplication();
    previousApplication_ = frontmost && frontmost->processId != workspace_.currentProcessId()
                               ? std::optional(frontmost->processId)
                               : std::nullopt;
    if (!panel_) {
        makePanel();
    }
    view_->retranslate();
    positionPanel();
    // Installed ahead of show(), so the window's first activation already passes through the
    // filter.
    installKeyFilter();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    view_->searchField().setFocus(Qt::OtherFocusReason);
    // A window manager may hand the focus back to where it was after the first request.
    QTimer::singleShot(0, panel_, [panel = panel_, view = view_] {
        // By the time this runs the palette may have been closed, and activating it then would
        // take the focus back from the application that just received it.
        if (panel && panel->isVisible()) {
            panel->activateWindow();
            view->searchField().setFocus(Qt::OtherFocusReason);
        }
    });
}

bool MentionPanelController::isVisible() const {
    return panel_ && panel_->isVisible();
}

void MentionPanelController::installKeyFilter() {
    // The flag keeps installing and removing paired, so repeated calls from present(), close() and
    // the destructor do no harm.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void MentionPanelController::removeKeyFilter() {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

void MentionPanelController::close() {
    // Comes first, since clearing the focus and hiding can deliver a deactivation, which would
    // otherwise start a second, cancelling close.
    isDismissing_ = true;
    removeKeyFilter();
    if (panel_) {
        panel_->clearFocus();
    }
    if (panel_) {
        panel_->hide();
        // Told that a window lost the focus, Qt keeps it as its focus window for another
        // 100 ms in case the focus comes back: a palette opened again meanwhile would get the
        // X focus without Qt ever making it active (no keys reach it, no deactivation closes
        // it). Without its native window it is no one's focus; the next opening makes a new one.
        if (QWindow* window = panel_->windowHandle()) {
            window->destroy();
        }
    }
    giveFocusBack();
}

void MentionPanelController::giveFocusBack() {
    // The exchange empties the field, so the application is activated at most once per opening; a
    // repeated close finds nothing to activate.
    if (const std::optional<qint64> application = std::exchange(previousApplication_, {})) {
        workspace_.activate(*application);
    }
}

void MentionPanelController::closeAsCancel() {
    // Closing comes before the signal: a receiver that presents the palette again would otherwise
    // have the new opening shut by this close().
    close();
    emit cancelled();
}

void MentionPanelController::cancel() {
    // A palette that is not showing emits no cancelled signal. dismiss(), by contrast, closes
    // without any signal at all.
    if (isVisible()) {
        closeAsCancel();
    }
}

void MentionPanelController::dismiss() {
    close();
}

void MentionPanelController::commitSelection() {
    // Both are taken as copies before closing, so the mention does not depend on the model's state
    // afterwards.
    const std::optional<MentionPaletteModel::Candidate> candidate = model_->selectedCandidate();
    const std::optional<RegisteredRepository> repository = model_->selectedRepository();
    if (!candidate || !repository) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Mention commit requested without a selected file -> "
                                      "cancel"));
        closeAsCancel();
        return;
    }
    const FileMention mention{candidate->path, repository->path, repository->name};
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Mention committed"));
    close();
    emit committed(mention);
}

// False leaves the key to the widget it was sent to, such as letters for the search field.
bool MentionPanelController::handleKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = significant(event.modifiers());
    const int key = event.key();
    // Only Ctrl alone counts here. Ctrl with any other key is passed on, so editing shortcuts such
    // as Ctrl+A still work in the search field, and Ctrl+Return does not commit.
    if (modifiers == Qt::ControlModifier) {
        if (key == Qt::Key_1) {
            model_->setTab(MentionPaletteModel::Tab::changes);
            return true;
        }
        if (key == Qt::Key_2) {
            model_->setTab(MentionPaletteModel::Tab::allFiles);
            return true;
        }
        return false;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While composing, Return belongs to the input method, which uses it to accept its text;
        // committing then would insert a file in the middle of a word.
        if (composing_ || modifiers != Qt::NoModifier) {
            return false;
        }
        commitSelection();
        return true;
    case Qt::Key_Tab:
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        model_->setPreviewVisible(!model_->isPreviewVisible());
        return true;
    // Shift+Tab arrives as this key of its own, so it does not toggle the preview.
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Escape:
        if (composing_) {
            return false;
        }
        closeAsCancel();
        return true;
    case Qt::Key_Down:
        model_->moveSelection(1);
        return true;
    case Qt::Key_Up:
        model_->moveSelection(-1);
        return true;
    default:
        return false;
    }
}

bool MentionPanelController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod && view_ && watched == &view_->searchField()) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        // An empty preedit string means the composition has ended or been dropped. The event is
        // not consumed, because the field needs it to show the text.
        composing_ = !input->preeditString().isEmpty();
        return false;
    }
    if (type == QEvent::WindowActivate && watched == panel_.data() && !isDismissing_) {
        // Only now: keys yielded before the focus is here would reach the window behind.
        hotkeys_.yieldKeyboard();
        return false;
    }
    if (type == QEvent::WindowDeactivate && watched == panel_.data()) {
        if (!isDismissing_ && isVisible()) {
            // Asynchronously: the deactivation is still being delivered.
            QTimer::singleShot(0, this, [this] {
                // Checked again once the event loop is back: the palette may have closed or
                // regained activation in the meantime, and neither should end in a cancel.
                if (!isDismissing_ && isVisible() && !panel_->isActiveWindow()) {
                    closeAsCancel();
                }
            });
        }
        return false;
    }
    if (type != QEvent::KeyPress || !panel_ || !panel_->isActiveWindow()) {
        return false;
    }
    // Qt delivers a key press to the native window object first and then to the focused widget,
    // and an application filter sees both. Accepting only widgets handles each press once;
    // otherwise one press of Down would move two rows.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != panel_.data()) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (const std::unique_ptr<QKeyEvent> meant = withoutHeldHotkeyModifiers(key)) {
        if (!handleKey(*meant)) {
            // The sent event passes through this filter again. It no longer carries a held
            // modifier, so no further copy is made, handleKey() declines it as before, and it
            // reaches the widget. Returning true then swallows the original.
            QCoreApplication::sendEvent(widget, meant.get());
        }
        return true;
    }
    return handleKey(key);
}

std::unique_ptr<QKeyEvent>
MentionPanelController::withoutHeldHotkeyModifiers(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers held = qtModifiers(hotkeys_.heldHotkeyModifiers());
    // Also the case when no hotkey is held: the mask is then empty and the original event is used.
    if ((event.modifiers() & held) == Qt::NoModifier) {
        return nullptr;
    }
    // With Ctrl+Alt held for the hotkey, Ctrl+Alt+A becomes plain A, and Ctrl+Alt+Shift+A keeps
    // its Shift. Only modifiers belonging to the chord are taken off.
    const Qt::KeyboardModifiers meant = event.modifiers() & ~held;
    // Read off the key itself, as the layout in use types it without the chord's modifiers:
    // a layout without Latin letters has no stored key code for them.
    QString text;
    // Without a layout the text stays empty: keys such as Return or the arrows still work by their
    // key code, but a letter adds nothing to the query.
    if (const std::unique_ptr<KeyboardLayout> layout = hotkeys_.currentKeyboardLayout()) {
        text = layout->typedTextOfScanCode(event.nativeScanCode(),
                                           StoredModifierMapper::carbonFlags(meant));
    }
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, event.key(), meant, event.nativeScanCode(),
                                       event.nativeVirtualKey(), event.nativeModifiers(), text,
                                       event.isAutoRepeat(), quint16(event.count()));
}

} // namespace pemroy
