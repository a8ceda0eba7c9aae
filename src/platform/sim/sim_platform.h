#pragma once

#include "platform/interface/platform.h"

namespace pemroy {

class SimSystemLanguages;
class SimAudioInputBackend;
class SimAccessibilityBackend;
class SimLoginItemService;
class SimRelauncher;
class SimSpeechEngine;
class SimHotkeyBackend;
class SimLanguageModel;
class SimUpdater;
class SimDesktop;
class SimWorkspace;
class SimPasteboard;
class SimKeyEventPoster;

// A platform of simulated backends for tests and headless runs. settingsPath is the INI file
// of the user defaults (empty: in memory only); the log stays in memory.
std::unique_ptr<Platform> makeSimPlatform(const QString& settingsPath = {});

// The simulated backends of the installed platform, for tests to drive.
SimSystemLanguages& simLanguages();
SimAudioInputBackend& simAudioInput();
SimAccessibilityBackend& simAccessibility();
SimLoginItemService& simLoginItem();
SimRelauncher& simRelauncher();
SimSpeechEngine& simSpeechEngine();
SimHotkeyBackend& simHotkeys();
SimLanguageModel& simLanguageModel();
SimUpdater& simUpdater();
// The desktop behind the simulated accessibility, workspace and key events.
SimDesktop& simDesktop();
SimWorkspace& simWorkspace();
SimPasteboard& simPasteboard();
SimKeyEventPoster& simKeyEvents();

} // namespace pemroy
