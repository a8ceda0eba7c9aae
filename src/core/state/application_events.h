#pragma once

#include "core/errors/voice_input_error.h"

#include <QObject>

#include <optional>

namespace pemroy {

// Announcements that concern the whole program rather than one object's listeners: the
// composition root makes one and hands it to whoever announces or listens. Emitted and
// received on the main thread.
class ApplicationEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The Accessibility trust went from untrusted to trusted.
    void accessibilityDidChange();
    // The programs' fields can be read again only by a new process of this program (the
    // desktop replaced its accessibility bus). Announced once.
    void accessibilityNeedsRestart();
    // A hotkey could not be registered; the error, when known, says which and why.
    void hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error);
    // The dictation hotkey was given another chord than the user had, for a reason the user is
    // to be told: `title` names the chord, `detail` says why.
    void dictationHotkeyWasMoved(const QString& title, const QString& detail);
    // The stored dictation hotkey changed.
    void hotkeyDidChange();
    // The stored translation hotkey changed.
    void translationHotkeyDidChange();
    // The stored speech language changed.
    void speechLanguageDidChange();
    // The stored vocabulary document was written.
    void vocabularyDidChange();
    // The "show in the status bar" setting changed.
    void statusItemVisibilityDidChange();
};

} // namespace pemroy
