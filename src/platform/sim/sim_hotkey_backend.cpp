/*
 * Keeps hotkey registrations in memory and routes simulated key presses to the installed handler.
 * Registering consults the refusal table, logs the attempt and, unless refused, adds an entry
 * under a new handle. A press or release finds that entry by its exact key code and modifiers and
 * delivers the entry's identifier. Presses are also counted per combination, which is where the
 * held modifiers come from. The handler runs inside the call that plays the key.
 */
#include "platform/sim/sim_hotkey_backend.h"

#include <algorithm>

namespace pemroy {

SimHotkeyBackend::SimHotkeyBackend()
    : layout_(std::vector<SimKeyboardLayout::Table>{{{{19, 0x200}, "@"}}}) {}

HotkeyStatus SimHotkeyBackend::installEventHandler(EventHandler handler) {
    // A failed install leaves an earlier handler in place, because the status is checked before
    // the assignment.
    if (installStatus_ != HotkeyStatus::ok) {
        return installStatus_;
    }
    handler_ = std::move(handler);
    return HotkeyStatus::ok;
}

void SimHotkeyBackend::removeEventHandler() {
    handler_ = nullptr;
}

HotkeyRegistration SimHotkeyBackend::registerHotkey(quint32 keyCode, quint32 modifierFlags,
                                                    HotkeyIdentifier identifier) {
    const auto refusal = refusals_.find({keyCode, modifierFlags});
    const HotkeyStatus status = refusal == refusals_.end() ? HotkeyStatus::ok : refusal->second;
    attempts_.push_back(Attempt{keyCode, modifierFlags, identifier, status});
    if (status != HotkeyStatus::ok) {
        return {status, std::nullopt};
    }
    // Handles count up from 1 and are not given out again after unregistering. A combination that
    // is already registered is accepted too: the second entry gets its own handle, but lookups
    // find the first one until it is removed.
    const HotkeyHandle handle = nextHandle_++;
    registrations_.push_back(Registration{handle, keyCode, modifierFlags, identifier});
    return {HotkeyStatus::ok, handle};
}

void SimHotkeyBackend::unregisterHotkey(HotkeyHandle handle) {
    std::erase_if(registrations_,
                  [handle](const Registration& entry) { return entry.handle == handle; });
}

std::unique_ptr<KeyboardLayout> SimHotkeyBackend::currentKeyboardLayout() {
    if (!layout_) {
        return nullptr;
    }
    // The layout gets copies, so a keymap set later does not reach layouts already handed out.
    return std::make_unique<SimKeyboardLayout>(*layout_, activeGroup_, scanCodes_);
}

std::optional<quint32> SimHotkeyBackend::virtualKeyCodeForScanCode(quint32 scanCode) {
    const auto found = scanCodes_.find(scanCode);
    return found == scanCodes_.end() ? std::nullopt : std::optional<quint32>(found->second);
}

void SimHotkeyBackend::refuse(quint32 keyCode, quint32 modifierFlags, HotkeyStatus status) {
    // Consulted only while registering, so a registration that already exists keeps working.
    refusals_[{keyCode, modifierFlags}] = status;
}

void SimHotkeyBackend::allow(quint32 keyCode, quint32 modifierFlags) {
    refusals_.erase({keyCode, modifierFlags});
}

const SimHotkeyBackend::Registration*
SimHotkeyBackend::registrationFor(quint32 keyCode, quint32 modifierFlags) const {
    const auto match =
        std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& entry) {
            return entry.keyCode == keyCode && entry.modifierFlags == modifierFlags;
        });
    return match == registrations_.end() ? nullptr : &*match;
}

bool SimHotkeyBackend::isRegistered(quint32 keyCode, quint32 modifierFlags) const {
    return registrationFor(keyCode, modifierFlags) != nullptr;
}

std::optional<HotkeyStatus> SimHotkeyBackend::press(quint32 keyCode, quint32 modifierFlags) {
    return send(HotkeyEvent::Kind::pressed, keyCode, modifierFlags);
}

std::optional<HotkeyStatus> SimHotkeyBackend::release(quint32 keyCode, quint32 modifierFlags) {
    return send(HotkeyEvent::Kind::released, keyCode, modifierFlags);
}

std::optional<HotkeyStatus> SimHotkeyBackend::send(HotkeyEvent::Kind kind, quint32 keyCode,
                                                   quint32 modifierFlags) {
    const Registration* match = registrationFor(keyCode, modifierFlags);
    if (match == nullptr) {
        return std::nullopt;
    }
    const std::pair combination{keyCode, modifierFlags};
    // Counted before delivery, so a handler that asks for the held modifiers sees this key's new
    // state. Two presses of one combination need two releases: the count goes 1, 2, 1, and at 0
    // the entry is erased. A release without a press changes no count but is still delivered.
    if (kind == HotkeyEvent::Kind::pressed) {
        ++held_[combination];
    } else if (const auto found = held_.find(combination);
               found != held_.end() && --found->second == 0) {
        held_.erase(found);
    }
    return deliver(HotkeyEvent{kind, match->identifier});
}

quint32 SimHotkeyBackend::heldHotkeyModifiers() const {
    quint32 modifiers = 0;
    for (const auto& [combination, presses] : held_) {
        // Masks are combined bit by bit: holding combinations with 0x200 and 0x100 gives 0x300.
        modifiers |= combination.second;
    }
    return modifiers;
}

std::optional<HotkeyStatus> SimHotkeyBackend::deliver(const HotkeyEvent& event) {
    if (!handler_) {
        return std::nullopt;
    }
    // Called through a copy, so a handler that removes or replaces itself does not destroy the
    // function object while it runs.
    const EventHandler handler = handler_;
    return handler(event);
}

void SimHotkeyBackend::setKeyboardLayout(std::optional<SimKeyboardLayout::Table> table) {
    if (table) {
        // A lone table becomes group 0, which also resets an active group chosen earlier for a
        // larger keymap.
        setKeyboardGroups({std::move(*table)}, 0);
    } else {
        layout_.reset();
    }
}

void SimHotkeyBackend::setKeyboardGroups(std::vector<SimKeyboardLayout::Table> groups,
                                         int activeGroup) {
    layout_ = std::move(groups);
    // The index is not checked here; one outside the groups makes the layout type nothing.
    activeGroup_ = activeGroup;
}

void SimHotkeyBackend::setScanCodes(std::map<quint32, quint32> virtualKeyCodeByScanCode) {
    scanCodes_ = std::move(virtualKeyCodeByScanCode);
}

} // namespace pemroy
