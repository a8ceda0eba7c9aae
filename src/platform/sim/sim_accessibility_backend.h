#pragma once

#include "platform/interface/accessibility_backend.h"
#include "platform/sim/sim_desktop.h"

#include <atomic>
#include <functional>
#include <memory>

namespace pemroy {

// Accessibility over a simulated desktop. Trust, and the desktop's switch for assistive
// technologies that allows the access, are the test's to change at any moment, also while a
// watch runs; trusted and on until told otherwise. Counts the trust checks so a test can wait
// for the next one, and the trust requests (the prompting checks and the requests to allow).
class SimAccessibilityBackend : public AccessibilityBackend {
public:
    explicit SimAccessibilityBackend(std::shared_ptr<SimDesktop> desktop);

    bool isTrusted() override;
    bool requestTrust() override;
    bool isAccessAllowed() override;
    // Turns the switch on; the handler is not called, as the answer goes to the one who asked.
    QCoro::Task<bool> allowAccess() override;
    bool needsRestart() override { return restartNeeded_.load(); }
    void setAccessChangedHandler(std::function<void()> handler) override;
    FocusedElement focusedElement() override;
    AccessibilityElementRef applicationFocusedElement(qint64 processId) override;
    AccessibilityElementRef applicationFocusedWindow(qint64 processId) override;
    AccessibilityElementRef windowFocusedElement(const AccessibilityElement& window) override;
    std::optional<qint64> processId(const AccessibilityElement& element) override;
    std::optional<AccessibilityRole> role(const AccessibilityElement& element) override;
    std::optional<QString> value(const AccessibilityElement& element) override;
    std::optional<TextRange> selectedTextRange(const AccessibilityElement& element) override;
    std::optional<QString>
    textAfterSelectionElsewhere(const AccessibilityElement& element) override;
    AccessibilityStatus setSelectedText(AccessibilityElement& element,
                                        const QString& text) override;
    AccessibilityStatus setValue(AccessibilityElement& element, const QString& text) override;
    AccessibilityStatus setSelectedTextRange(AccessibilityElement& element,
                                             TextRange range) override;
    AccessibilityStatus setFocused(AccessibilityElement& element) override;
    bool isPasswordField(const AccessibilityElement& element) override;
    std::optional<States> states(const AccessibilityElement& element) override;

    void setTrusted(bool trusted);
    // The user switches the desktop's support for assistive technologies on or off elsewhere:
    // the handler hears of it.
    void setAccessibilitySwitch(bool on);
    bool accessibilitySwitch() const { return switchedOn_.load(); }
    // What the access is read through is replaced: only a new process could read it. The
    // handler hears of it.
    void replaceAccessibilityBus();
    int trustChecks() const { return trustChecks_.load(); }
    int trustRequests() const { return trustRequests_.load(); }
    SimDesktop& desktop() { return *desktop_; }

private:
    // The element as the simulation's own, or null when it hangs (counted as unanswered).
    static SimElement* answering(const AccessibilityElement& element);

    std::shared_ptr<SimDesktop> desktop_;
    std::atomic<bool> trusted_{true};
    std::atomic<bool> switchedOn_{true};
    std::atomic<bool> restartNeeded_{false};
    std::function<void()> accessChanged_;
    std::atomic<int> trustChecks_{0};
    std::atomic<int> trustRequests_{0};
};

} // namespace pemroy
