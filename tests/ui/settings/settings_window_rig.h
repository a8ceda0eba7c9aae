#pragma once

#include "core/settings/settings_test_rig.h"
#include "ui/settings/settings_window_controller.h"

namespace pemroy::test {

// The whole settings window's services over the rig's simulated platform.
inline SettingsWindowController::Services windowServices(SettingsRig& rig) {
    return {rig.services(), *rig.platformScope->hotkeys, *rig.platformScope->languageModel, {}};
}

} // namespace pemroy::test
