/*
 * Shows a hotkey and replaces it with one the user presses. Starting a recording puts an event
 * filter on the application object, which hands key presses to handleKeyPress; that turns the
 * event into a key code with modifier flags and passes a usable combination to accept. Reset goes
 * through accept as well, so both routes share the conflict check and the change signal. State
 * changes are followed by refresh, which rebuilds the visible texts, colours and visibility from
 * the members.
 */
#include "ui/hotkey_recorder_view.h"

#include "core/hotkey/hotkey_display_formatter.h"
#include "core/hotkey/stored_modifier_mapper.h"
#include "core/hotkey/virtual_key_code_mapper.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {
namespace {

constexpr quint32 kEscapeKeyCode = 53;

QString rgba(const QColor& color, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

} // namespace

HotkeyRecorderView::HotkeyRecorderView(HotkeyBackend& hotkeys, const Localizer& localizer,
                                       const HotkeyConfiguration& configuration,
                                       DisplayLanguage displayLanguage,
                                       const HotkeyConfiguration& defaultConfiguration,
                                       QWidget* parent)
    : QWidget(parent), hotkeys_(hotkeys), localizer_(localizer), configuration_(configuration),
      displayLanguage_(displayLanguage), defaultConfiguration_(defaultConfiguration) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    column->addLayout(row);

    keyBox_ = new QLabel(this);
    keyBox_->setObjectName(QStringLiteral("keyBox"));
    keyBox_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    keyBox_->setMinimumWidth(140);
    keyBox_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(keyBox_);

    recordButton_ = new QPushButton(this);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    // One button both starts and cancels; refresh changes its caption to match recording_.
    connect(recordButton_, &QPushButton::clicked, this, [this] {
        if (recording_) {
            stopRecording();
        } else {
            startRecording();
        }
    });
    row->addWidget(recordButton_);

    resetButton_ = new QPushButton(this);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetToDefault(); });
    row->addWidget(resetButton_);
    row->addStretch();

    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    QFont caption = errorLabel_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    errorLabel_->setFont(caption);
    errorLabel_->setStyleSheet(QStringLiteral("color: red;"));
    errorLabel_->setWordWrap(true);
    column->addWidget(errorLabel_);

    refresh();
}

// Takes the filter off the application object, which outlives this control. The child widgets
// still exist here, because the QWidget base destroys them later, so the refresh inside
// stopRecording can use them. If a recording was running, recordingChanged is emitted from here.
HotkeyRecorderView::~HotkeyRecorderView() {
    stopRecording();
}

// Leaves a running recording and any error message as they are; while recording, the key box goes
// on showing the prompt instead of the new value.
void HotkeyRecorderView::setConfiguration(const HotkeyConfiguration& configuration) {
    configuration_ = configuration;
    refresh();
}

// The value is consulted in accept, so setting it does not recheck the configuration already held.
void HotkeyRecorderView::setOtherHotkey(std::optional<HotkeyConfiguration> otherHotkey) {
    otherHotkey_ = otherHotkey;
}

// Calling this during a recording clears the last error but neither installs the filter again nor
// emits recordingChanged a second time.
void HotkeyRecorderView::startRecording() {
    validationError_.reset();
    if (!monitorInstalled_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
        monitorInstalled_ = true;
    }
    setRecording(true);
    refresh();
}

// May be called when nothing is being recorded: the flag skips the filter removal and setRecording
// emits nothing. The destructor, hiding and resetting rely on this.
void HotkeyRecorderView::stopRecording() {
    if (monitorInstalled_) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
        monitorInstalled_ = false;
    }
    setRecording(false);
    refresh();
}

void HotkeyRecorderView::setRecording(bool recording) {
    if (recording_ != recording) {
        recording_ = recording;
        emit recordingChanged(recording);
    }
}

// Qt sends ShortcutOverride before KeyPress to ask whether a key should bypass shortcuts;
// accepting it makes the KeyPress follow, and that is where the key is recorded. Returning true
// ends delivery. Key releases and other events pass through.
bool HotkeyRecorderView::eventFilter(QObject* watched, QEvent* event) {
    if (recording_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so that no shortcut of any window acts on it.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            handleKeyPress(*static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A hidden control must not go on swallowing the application's key presses.
void HotkeyRecorderView::hideEvent(QHideEvent* event) {
    stopRecording();
    QWidget::hideEvent(event);
}

void HotkeyRecorderView::handleKeyPress(const QKeyEvent& event) {
    if (VirtualKeyCodeMapper::isModifierKey(event.key())) {
        return; // the start of a combination
    }
    std::optional<quint32> keyCode;
    // A scan code of 0 means the event carries none, as with synthesized events. The physical key
    // is looked up first through the backend, and Qt's key value serves as the fallback when that
    // gives nothing.
    if (event.nativeScanCode() != 0) {
        keyCode = hotkeys_.virtualKeyCodeForScanCode(event.nativeScanCode());
    }
    if (!keyCode) {
        keyCode = VirtualKeyCodeMapper::fromQtKey(event.key(), event.modifiers());
    }
    // Tested before the missing-code and modifier checks, so Escape cancels even if it has no key
    // code or is held with modifiers. An empty keyCode compares unequal to the constant.
    if (event.key() == Qt::Key_Escape || keyCode == kEscapeKeyCode) {
        stopRecording();
        return;
    }
    if (!keyCode) {
        return; // a key no hotkey can use: keep waiting
    }
    const HotkeyConfiguration recorded{*keyCode,
                                       StoredModifierMapper::carbonFlags(event.modifiers())};
    // A refused key leaves the recording running, so the user can read the message and press
    // another combination straight away.
    if (!recorded.hasRequiredModifier()) {
        validationError_ = text("hotkeyRecorder.error.missingModifier");
        refresh();
        return;
    }
    accept(recorded);
}

// Recording ends before the check, so it stays ended even when the default is refused for matching
// the other hotkey.
void HotkeyRecorderView::resetToDefault() {
    stopRecording();
    accept(defaultConfiguration_);
}

// A conflict leaves configuration_ untouched and does not stop a recording. On success the new
// value is stored and the error cleared before stopRecording, because its refresh is the one that
// displays them. The change signal is sent even if the same combination was recorded again.
void HotkeyRecorderView::accept(const HotkeyConfiguration& configuration) {
    if (otherHotkey_ && configuration == *otherHotkey_) {
        validationError_ = localizer_.format(
            QStringLiteral("hotkeyRecorder.error.conflictsWithOtherHotkey"),
            {HotkeyDisplayFormatter::displayString(configuration)}, displayLanguage_);
        refresh();
        return;
    }
    configuration_ = configuration;
    validationError_.reset();
    stopRecording();
    emit configurationChanged(configuration_);
}

void HotkeyRecorderView::setDisplayLanguage(DisplayLanguage displayLanguage) {
    displayLanguage_ = displayLanguage;
    refresh();
}

QString HotkeyRecorderView::text(const char* key) const {
    return localizer_.text(QString::fromLatin1(key), displayLanguage_);
}

// Has to run after a change to the configuration, recording state, error or language, as nothing
// else updates the child widgets once they are built.
void HotkeyRecorderView::refresh() {
    const QString display = HotkeyDisplayFormatter::displayString(configuration_);
    keyBox_->setText(recording_ ? text("hotkeyRecorder.waitingForKey") : display);
    keyBox_->setAccessibleName(
        recording_ ? text("hotkeyRecorder.accessibility.waitingForKey")
                   : localizer_.format(QStringLiteral("hotkeyRecorder.accessibility.current"),
                                       {display}, displayLanguage_));
    const QPalette palette = keyBox_->palette();
    const QColor accent = palette.color(QPalette::Highlight);
    keyBox_->setStyleSheet(
        QStringLiteral("QLabel { padding: 4px 8px; border-radius: 6px; background: %1; "
                       "border: 1px solid %2; }")
            .arg(recording_ ? rgba(accent, 0.15) : palette.color(QPalette::Button).name(),
                 recording_ ? accent.name() : palette.color(QPalette::Mid).name()));

    recordButton_->setText(recording_ ? text("settings.common.cancel")
                                      : text("hotkeyRecorder.button.change"));
    resetButton_->setText(text("hotkeyRecorder.button.resetToDefault"));
    // With the default already in place there is nothing to reset, so the button is hidden.
    resetButton_->setVisible(configuration_ != defaultConfiguration_);

    errorLabel_->setText(validationError_.value_or(QString()));
    errorLabel_->setVisible(validationError_.has_value());
}

} // namespace pemroy
