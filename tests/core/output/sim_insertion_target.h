#pragma once

#include "core/output/insertion_target.h"
#include "platform/sim/sim_desktop.h"

#include <optional>
#include <utility>

namespace pemroy::test {

// The target a press makes in the simulated application's window, with the element captured
// there and its caret and selection.
inline InsertionTarget targetIn(const SimApplicationRef& application,
                                AccessibilityElementRef element = nullptr,
                                std::optional<TextRange> selection = std::nullopt) {
    return InsertionTarget{application->identity, SimDesktop::windowOf(*application),
                           std::move(element), selection};
}

} // namespace pemroy::test
