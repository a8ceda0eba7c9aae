/*
 * Answers accessibility requests from the elements and applications of a simulated desktop, each
 * element behaving as it is scripted. Requests on an element, except the one for its owner, first
 * pass a check where a hanging element gives no answer and the request is counted. Text and focus
 * writes are then counted and answered from the element's scripted response, which decides
 * separately whether the change is made and which status the caller sees. Access rests on two
 * flags, trust and the accessibility switch, which can be set from outside while the backend is in
 * use.
 */
#include "platform/sim/sim_accessibility_backend.h"

namespace pemroy {
namespace {

// Takes SimElements only: the reference cast throws std::bad_cast for another type. The const is
// cast away because even a read can change the element, by counting an unanswered request or using
// up a scripted reading.
SimElement& simElement(const AccessibilityElement& element) {
    return const_cast<SimElement&>(dynamic_cast<const SimElement&>(element));
}

// A write as the element is scripted to answer it; `change` makes an applied write's change.
template <typename Change>
AccessibilityStatus answerWrite(SimElement& element, SimWriteResponse response, Change change) {
    switch (response) {
    case SimWriteResponse::apply:
        change();
        return AccessibilityStatus::success;
    // Reports success though nothing changed, so a caller notices only by reading the element
    // back.
    case SimWriteResponse::ignore:
        return AccessibilityStatus::success;
    case SimWriteResponse::refuse:
        return element.refusal;
    // The change is made although the caller is told the write did not complete; a caller that
    // simply repeats an insertion would insert twice.
    case SimWriteResponse::applyLate:
        change();
        return AccessibilityStatus::cannotComplete;
    // The hang starts after the change, so this write lands and later requests that need the
    // element's answer get none.
    case SimWriteResponse::applyLateThenHang:
        change();
        element.hangs = true;
        return AccessibilityStatus::cannotComplete;
    // The same status as applyLate but without the change: the status alone does not tell the two
    // apart.
    case SimWriteResponse::timeOut:
        return AccessibilityStatus::cannotComplete;
    }
    return AccessibilityStatus::failure;
}

} // namespace

SimAccessibilityBackend::SimAccessibilityBackend(std::shared_ptr<SimDesktop> desktop)
    : desktop_(std::move(desktop)) {}

bool SimAccessibilityBackend::isTrusted() {
    ++trustChecks_;
    return trusted_.load();
}

bool SimAccessibilityBackend::requestTrust() {
    ++trustRequests_;
    return trusted_.load();
}

// Needs both flags, whereas isTrusted looks at trust alone. Both methods add to the same counter
// of checks.
bool SimAccessibilityBackend::isAccessAllowed() {
    ++trustChecks_;
    return trusted_.load() && switchedOn_.load();
}

// Turns the switch on but cannot grant trust: with trusted_ false the answer is false, though the
// switch is now on. The change handler is not called, unlike in setAccessibilitySwitch.
QCoro::Task<bool> SimAccessibilityBackend::allowAccess() {
    ++trustRequests_;
    switchedOn_.store(true);
    co_return trusted_.load();
}

void SimAccessibilityBackend::setAccessChangedHandler(std::function<void()> handler) {
    accessChanged_ = std::move(handler);
}

void SimAccessibilityBackend::setTrusted(bool trusted) {
    trusted_.store(trusted);
}

void SimAccessibilityBackend::setAccessibilitySwitch(bool on) {
    // exchange returns the old value, so the handler runs only on a real change: switching on
    // twice in a row calls it at most once.
    if (switchedOn_.exchange(on) != on && accessChanged_) {
        accessChanged_();
    }
}

// Reports a change on every call, with no comparison to an earlier state; trust and the switch
// keep their values.
void SimAccessibilityBackend::replaceAccessibilityBus() {
    restartNeeded_.store(true);
    if (accessChanged_) {
        accessChanged_();
    }
}

// Stands for asking the application itself. Callers turn nullptr into an empty result, false or
// cannotComplete. Each call on a hanging element adds one to unansweredRequests, so a method
// should call this once per request.
SimElement* SimAccessibilityBackend::answering(const AccessibilityElement& element) {
    SimElement& sim = simElement(element);
    if (sim.hangs) {
        ++sim.unansweredRequests;
        return nullptr;
    }
    return &sim;
}

AccessibilityBackend::FocusedElement SimAccessibilityBackend::focusedElement() {
    return desktop_->focusedElement();
}

AccessibilityElementRef SimAccessibilityBackend::applicationFocusedElement(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    // An application that is not on the accessibility bus gives nothing, even while the simulated
    // desktop records a focused element for it.
    return application && application->onAccessibilityBus ? application->focusedElement : nullptr;
}

AccessibilityElementRef SimAccessibilityBackend::applicationFocusedWindow(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    return application && application->onAccessibilityBus ? application->focusedWindow : nullptr;
}

AccessibilityElementRef
SimAccessibilityBackend::windowFocusedElement(const AccessibilityElement& window) {
    const SimElement* sim = answering(window);
    return sim ? sim->focusedChild : nullptr;
}

std::optional<qint64> SimAccessibilityBackend::processId(const AccessibilityElement& element) {
    const SimElement& sim = simElement(element);
    // The owner is known without asking the application, as a bus knows its clients.
    return sim.ownerReadable ? std::optional(sim.ownerProcessId) : std::nullopt;
}

std::optional<AccessibilityRole>
SimAccessibilityBackend::role(const AccessibilityElement& element) {
    const SimElement* sim = answering(element);
    return sim ? sim->role : std::nullopt;
}

bool SimAccessibilityBackend::isPasswordField(const AccessibilityElement& element) {
    const SimElement* sim = answering(element);
    return sim != nullptr && sim->password;
}

std::optional<AccessibilityBackend::States>
SimAccessibilityBackend::states(const AccessibilityElement& element) {
    const SimElement* sim = answering(element);
    // An element without a role has no states, just like one that does not answer.
    if (sim == nullptr || !sim->role) {
        return std::nullopt;
    }
    const SimApplicationRef owner = desktop_->application(sim->ownerProcessId);
    // Focused means having the focus within the owning application, whether or not that
    // application is in front. reportsFocusLeft makes the element claim the focus even when its
    // owner's is elsewhere.
    return States{.focused = (owner && owner->focusedElement.get() == sim) || sim->reportsFocusLeft,
                  .editable = sim->editable};
}

std::optional<QString> SimAccessibilityBackend::value(const AccessibilityElement& element) {
    SimElement* sim = answering(element);
    // Scripted readings are used up one per call and hide the real value until none are left. A
    // reading may itself be empty, and it is returned as it stands, without bullets even for a
    // password entry.
    if (sim != nullptr && !sim->readingsInPassing.empty()) {
        const std::optional<QString> reading = sim->readingsInPassing.front();
        sim->readingsInPassing.pop_front();
        return reading;
    }
    // Plain and missing values leave here. The bullets below are counted by code point, so a
    // character that QString stores as two units still gives one bullet.
    if (sim == nullptr || !sim->value || !sim->password) {
        return sim ? sim->value : std::nullopt;
    }
    // A password entry shows a bullet for each character, as GTK's does.
    return QString(sim->value->toUcs4().size(), QChar(0x25CF));
}

std::optional<TextRange>
SimAccessibilityBackend::selectedTextRange(const AccessibilityElement& element) {
    const SimElement* sim = answering(element);
    return sim ? sim->selection : std::nullopt;
}

std::optional<QString>
SimAccessibilityBackend::textAfterSelectionElsewhere(const AccessibilityElement& element) {
    const SimElement* sim = answering(element);
    return sim ? sim->textAfterSelectionElsewhere : std::nullopt;
}

AccessibilityStatus SimAccessibilityBackend::setSelectedText(AccessibilityElement& element,
                                                             const QString& text) {
    SimElement* sim = answering(element);
    if (sim == nullptr) {
        return AccessibilityStatus::cannotComplete;
    }
    // Counted once the element is known to answer, so refused, ignored and timed-out writes count,
    // but requests to a hanging element do not.
    ++sim->selectedTextWriteCount;
    const AccessibilityStatus status =
        answerWrite(*sim, sim->selectedTextWrites, [&] { sim->insertAtSelection(text); });
    // The hook runs whatever the response was, after the status is settled: it can alter the
    // element but not what this call returns.
    if (sim->afterWrite) {
        sim->afterWrite(*sim);
    }
    return status;
}

AccessibilityStatus SimAccessibilityBackend::setValue(AccessibilityElement& element,
                                                      const QString& text) {
    SimElement* sim = answering(element);
    if (sim == nullptr) {
        return AccessibilityStatus::cannotComplete;
    }
    ++sim->valueWriteCount;
    const AccessibilityStatus status =
        answerWrite(*sim, sim->valueWrites, [&] { sim->value = text; });
    if (sim->afterWrite) {
        sim->afterWrite(*sim);
    }
    return status;
}

AccessibilityStatus SimAccessibilityBackend::setSelectedTextRange(AccessibilityElement& element,
                                                                  TextRange range) {
    SimElement* sim = answering(element);
    if (sim == nullptr) {
        return AccessibilityStatus::cannotComplete;
    }
    // Range writes have no scripted response: an element that answers takes the range as given,
    // without a check against its value's length.
    ++sim->rangeWriteCount;
    sim->selection = range;
    return AccessibilityStatus::success;
}

AccessibilityStatus SimAccessibilityBackend::setFocused(AccessibilityElement& element) {
    SimElement* sim = answering(element);
    if (sim == nullptr) {
        return AccessibilityStatus::cannotComplete;
    }
    ++sim->focusRequestCount;
    return answerWrite(*sim, sim->focusWrites, [&] {
        // The value "hello" gets the range {0, 5}. An element without a value keeps its selection.
        if (sim->selectsAllOnFocus && sim->value) {
            sim->selection = TextRange{0, sim->value->size()};
        }
        // With an unknown owner no focus moves, yet the selection above may have changed and the
        // scripted status is still returned.
        const SimApplicationRef owner = desktop_->application(sim->ownerProcessId);
        if (owner) {
            // Focus moves inside the owner; the front application stays what it is.
            owner->focusedElement = sim->shared_from_this();
            // Keeps the two views of the focus in step: windowFocusedElement reads the window's
            // focusedChild, applicationFocusedElement the application's own field.
            if (owner->focusedWindow) {
                owner->focusedWindow->focusedChild = owner->focusedElement;
            }
        }
    });
}

} // namespace pemroy
