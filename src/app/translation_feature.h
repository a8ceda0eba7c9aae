#pragma once

#include "app/dictation_orchestrator.h"
#include "app/menu_bar_controller.h"
#include "app/menu_bar_translation_hooks.h"
#include "app/selected_text_translation_controller.h"
#include "app/translation_dbus_service.h"
#include "app/translation_service_provider.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/selection_capture.h"
#include "core/state/dictation_state_machine.h"
#include "core/translation/focused_field_translation_target_reader.h"
#include "core/translation/selected_text_translation_flow.h"
#include "core/translation/translation_composer_model.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "platform/interface/platform.h"
#include "ui/translation/translation_composer_panel_controller.h"

#include <QObject>

#include <memory>

namespace pemroy {

// Translation of selected text, the composer and the entry point for other programs: builds
// their objects over one platform and, at launch, connects them to the translation hotkey, the
// status menu, the dictation (whose text goes to a visible composer) and, in the program, the
// session bus. Owns what it builds. Main thread only.
class TranslationFeature : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Offer TranslateSelection on the session bus (the program does; tests call the
        // provider directly).
        bool exportOnSessionBus = false;
        // The composer's quiet time after the last edit.
        std::chrono::milliseconds composerDebounce = TranslationComposerModel::kDebounce_ms;
    };

    // The composer and the hotkey follow the dictation's state; insertionWait: the pauses of
    // the translation's own inserter and of the composer's commit.
    TranslationFeature(Platform& platform, SettingsStore& settings, const Localizer& localizer,
                       const DictationStateMachine& dictationState, HotkeyManager& hotkeys,
                       FloatingPanelController& floatingPanel,
                       const ClipboardPasteInserter::Wait& insertionWait, Options options,
                       QObject* parent = nullptr);
    ~TranslationFeature() override;

    // What the status menu's translation-language submenu asks.
    MenuBarTranslationHooks menuBarHooks();

    // Connects the hotkey, the menu's composer item, the dictation, the announcements of
    // changed settings and the session bus.
    void launch(DictationOrchestrator& orchestrator, MenuBarController& menuBar,
                ApplicationEvents& events);

    TranslationService& service() { return service_; }
    const TranslationModelAvailability& availability() const { return availability_; }
    SelectedTextTranslationFlow& flow() { return flow_; }
    TranslationComposerModel& composerModel() { return composerModel_; }
    TranslationComposerPanelController& composerPanel() { return composerPanel_; }
    SelectedTextTranslationController& controller() { return controller_; }
    TranslationServiceProvider& serviceProvider() { return serviceProvider_; }
    SelectionCapture& selectionCapture() { return selectionCapture_; }

private:
    void followDictationState(DictationState state);

    const Options options_;
    const DictationStateMachine& dictationState_;
    HotkeyManager& hotkeys_;
    TranslationService service_;
    TranslationModelAvailability availability_;
    ClipboardPasteInserter inserter_;
    FrontmostAppDetector targetDetector_;
    SelectionCapture selectionCapture_;
    FocusedFieldTranslationTargetReader targetReader_;
    SelectedTextTranslationFlow flow_;
    TranslationComposerModel composerModel_;
    TranslationComposerPanelController composerPanel_;
    SelectedTextTranslationController controller_;
    TranslationServiceProvider serviceProvider_;
    std::unique_ptr<TranslationDbusService> dbusService_;
};

} // namespace pemroy
