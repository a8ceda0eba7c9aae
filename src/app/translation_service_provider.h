#pragma once

#include "core/translation/selected_text_translation_flow.h"
#include "ui/recorder_panel/floating_panel_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pemroy {

class Localizer;

// The translation entry point for other programs: translates a text handed in, leaves the
// translation on the clipboard and returns it, with progress and outcome as notices of the
// recorder panel. Works at any time, also during a dictation; shares the one selected-text
// flow with the hotkey, so a request while another translation runs is refused as busy.
// Main thread only.
class TranslationServiceProvider {
public:
    struct Reply {
        enum class Failure { none, emptySelection, busy, failed };

        std::optional<QString> translation;
        Failure failure = Failure::none;
        // What the caller shows for a failure, in the display language.
        QString message;
    };

    TranslationServiceProvider(SelectedTextTranslationFlow& flow,
                               FloatingPanelController& floatingPanel, const Localizer& localizer);

    QCoro::Task<Reply> translateSelection(QString text);
    // The translation could not be handed back to the caller.
    void reportReturnFailed();

private:
    Reply fail(Reply::Failure failure, const QString& message);

    SelectedTextTranslationFlow& flow_;
    FloatingPanelController& floatingPanel_;
    const Localizer& localizer_;
};

} // namespace pemroy
