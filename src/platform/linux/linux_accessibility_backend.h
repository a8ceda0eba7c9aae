#pragma once

#include "platform/interface/accessibility_backend.h"
#include "platform/linux/assistive_technology_switch.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/synthetic_input_check.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// Driving other applications on an X11 desktop needs a display that takes synthetic input:
// the process counts as trusted when the display opens and offers the XTEST extension.
// No display (a Wayland-only session, a console) means not trusted. Elements and their text
// come from the desktop's accessibility bus; without one, no element is found and insertion
// falls back to the paste.
//
// The user allows the access by switching the desktop's support for assistive technologies
// on: without it firefox and Qt 6 programs keep their fields off the bus. Trust alone still
// reads the programs that are there.
//
// A hotkey's key grab hides the focused element from the bus while the key is held: told of
// the grab, the backend answers with the element that had the focus when it began.
class LinuxAccessibilityBackend : public QObject, public AccessibilityBackend {
    Q_OBJECT

public:
    // display: an X display name (":1"); empty for $DISPLAY. sessionBusAddress: the D-Bus
    // session bus on which the desktop's switch is asked; empty for the process's own.
    explicit LinuxAccessibilityBackend(QByteArray display = {},
                                       const QString& sessionBusAddress = {});
    // Takes back the bus's address it published on the display, if nobody replaced it.
    ~LinuxAccessibilityBackend() override;

    // Starts following the desktop's focus, so that the focused element is known before a
    // grab hides it.
    void followFocus() { atspi_.followFocus(); }
    void keyboardGrabStarted() { atspi_.keyboardGrabStarted(); }
    void keyboardGrabEnded() { atspi_.keyboardGrabEnded(); }

    bool isTrusted() override;
    // An X display has nobody to ask: the same answer as isTrusted().
    bool requestTrust() override { return isTrusted(); }
    bool isAccessAllowed() override { return isTrusted() && assistiveTechnologies_.isOn(); }
    bool isAccessKnown() override { return !isTrusted() || assistiveTechnologies_.isKnown(); }
    // The desktop's switch is followed through its launcher's signals; whether the display
    // takes synthetic input does not change while it runs.
    bool announcesAccessChanges() const override { return true; }
    bool needsRestart() override { return restartNeeded_; }
    QCoro::Task<bool> allowAccess() override;
    void setAccessChangedHandler(std::function<void()> handler) override {
        accessChanged_ = std::move(handler);
    }

    FocusedElement focusedElement() override { return atspi_.focusedElement(); }
    AccessibilityElementRef applicationFocusedElement(qint64 processId) override {
        return atspi_.applicationFocusedElement(processId);
    }
    AccessibilityElementRef applicationFocusedWindow(qint64 processId) override {
        return atspi_.applicationFocusedWindow(processId);
    }
    AccessibilityElementRef windowFocusedElement(const AccessibilityElement& window) override {
        return atspi_.windowFocusedElement(window);
    }
    std::optional<qint64> processId(const AccessibilityElement& element) override {
        return atspi_.processId(element);
    }
    std::optional<AccessibilityRole> role(const AccessibilityElement& element) override {
        return atspi_.role(element);
    }
    std::optional<QString> value(const AccessibilityElement& element) override {
        return atspi_.value(element);
    }
    std::optional<TextRange> selectedTextRange(const AccessibilityElement& element) override {
        return atspi_.selectedTextRange(element);
    }
    std::optional<QString>
    textAfterSelectionElsewhere(const AccessibilityElement& element) override {
        return atspi_.textAfterSelectionElsewhere(element);
    }
    AccessibilityStatus setSelectedText(AccessibilityElement& element,
                                        const QString& text) override {
        return atspi_.setSelectedText(element, text);
    }
    AccessibilityStatus setValue(AccessibilityElement& element, const QString& text) override {
        return atspi_.setValue(element, text);
    }
    AccessibilityStatus setSelectedTextRange(AccessibilityElement& element,
                                             TextRange range) override {
        return atspi_.setSelectedTextRange(element, range);
    }
    AccessibilityStatus setFocused(AccessibilityElement& element) override {
        return atspi_.setFocused(element);
    }
    bool isSameElement(const AccessibilityElement& first,
                       const AccessibilityElement& second) override {
        return AtspiDesktop::isSameElement(first, second);
    }
    bool isPasswordField(const AccessibilityElement& element) override {
        return atspi_.isPasswordField(element);
    }
    std::optional<States> states(const AccessibilityElement& element) override {
        return atspi_.states(element);
    }

private:
    const QByteArray display_;
    SyntheticInputCheck syntheticInput_;
    AssistiveTechnologySwitch assistiveTechnologies_;
    std::function<void()> accessChanged_;
    // The bus's address as this process published it on the X display, where none was.
    std::optional<QString> publishedBusAddress_;
    // The accessibility bus was replaced: only a new process reads the new one.
    bool restartNeeded_ = false;
    AtspiDesktop atspi_;
};

} // namespace pemroy
