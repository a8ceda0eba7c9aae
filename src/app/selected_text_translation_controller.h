#pragma once

#include "core/output/frontmost_app_detector.h"
#include "core/output/selection_capture.h"
#include "core/output/text_inserting.h"
#include "core/state/dictation_state_machine.h"
#include "core/translation/focused_field_translation_target_reader.h"
#include "core/translation/selected_text_translation_flow.h"
#include "core/translation/translation_composer_model.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/workspace.h"
#include "platform/support/logger.h"
#include "ui/recorder_panel/floating_panel_controller.h"
#include "ui/translation/translation_composer_panel_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace pemroy {

class Localizer;

// What the translation hotkey and the status menu's composer item act on. The hotkey reads the
// focused field, or captures the selection with a synthetic copy, and then translates the
// selection in place (progress and result as notices of the recorder panel) or opens the
// composer, prefilled with the field's text when it has one. A selection on a terminal's
// screen is never replaced: its translation goes to the clipboard and the notice shows it. Nor
// is one in an element that says it cannot be edited: no paste key is sent to it, and the
// notice says the translation was copied instead. Receives
// the composer's results: a committed translation replaces the whole text of the field it was
// opened from (or goes where the focus is), a copied one goes to the clipboard. One press at a
// time: a press while an earlier one still works, or while a translation runs, is dropped. The
// composer does not open while a dictation is under way. Main thread only.
class SelectedTextTranslationController : public QObject {
    Q_OBJECT

public:
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr quint64 kCompletedNotice_s = 2;
    static constexpr quint64 kFailedNotice_s = 3;
    // Long enough to read the translation the notice shows.
    static constexpr quint64 kCopiedNotice_s = 4;

    struct Services {
        // Makes the target at the press.
        const FrontmostAppDetector& targetDetector;
        SelectionCapture& selectionCapture;
        FocusedFieldTranslationTargetReader& targetReader;
        SelectedTextTranslationFlow& flow;
        FloatingPanelController& floatingPanel;
        TranslationComposerPanelController& composer;
        TranslationComposerModel& composerModel;
        TextInserting& inserter;
        Pasteboard& pasteboard;
        const Localizer& localizer;
        // The composer does not open while a dictation is under way.
        const DictationStateMachine& dictationState;
    };

    // Installs itself as the composer's commit, copy and cancel handlers. wait: the pause
    // before a commit touches the field; tests replace it.
    explicit SelectedTextTranslationController(Services services, Wait wait = {},
                                               QObject* parent = nullptr);

    void translateFromHotkey();
    void openComposerFromMenu();

    // Whether a hotkey press is still being worked on.
    bool isHandlingHotkey() const { return handlingHotkey_; }

private:
    // Where the translation of a selection goes.
    enum class Placement {
        // In the selection's place, and onto the clipboard.
        replace,
        // Onto the clipboard only, shown in the notice: a terminal's screen, whose program
        // would take what is typed as its input.
        copyAndShow,
        // Onto the clipboard only, with the notice that it could not be inserted: an element
        // that says its text cannot be changed (a read-only view, a label).
        copyNotInsertable,
    };

    QCoro::Task<void> handleHotkey();
    void logFieldRead(const FocusedFieldTranslationTargetReader::Read& field) const;
    QCoro::Task<void> translateInPlace(QString text, PasteboardSnapshot previousClipboard,
                                       Placement placement, InsertionTarget target);
    bool canOpenComposer();
    // unanswered: the name of the application in front (empty when unknown), which did not give
    // its selection in time.
    void openComposer(const std::optional<QString>& prefill, AccessibilityElementRef field,
                      const std::optional<QString>& unanswered = std::nullopt);
    // Delivers the composer's translation and tells the composer whether it arrived.
    QCoro::Task<void> deliverFromComposer(QString text);
    QCoro::Task<bool> insertFromComposer(QString text);
    void copyFromComposer(const QString& text);
    // Leaves the text on the clipboard; on failure shows that it could not.
    bool copyToClipboard(const QString& text);
    void showFailure(const QString& message);

    Logger log_{QStringLiteral("SelectedTextTranslationController")};
    Services services_;
    Wait wait_;
    AccessibilityElementRef pendingReplacementTarget_;
    bool handlingHotkey_ = false;
};

} // namespace pemroy
