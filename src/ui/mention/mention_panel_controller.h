#pragma once

#include "core/localization/localizer.h"
#include "core/mention/mention_palette_panel.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/interface/workspace.h"
#include "platform/support/logger.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;

namespace pemroy {

class MentionPaletteView;

// The mention palette's window: frameless, on top, made once and reused, placed under the
// pointer at every opening, and given the keyboard (X11 offers no panel that takes keys
// without being active, so the window is activated, and the application that had the focus
// gets it back when the palette closes). Its keys are read by an application-wide event filter
// that exists only while the palette shows and consumes only the keys it handles: Ctrl+1 and
// Ctrl+2 switch tabs, Return or Enter commits, Tab toggles the preview, Escape cancels, the
// arrows move the selection; an input method's unfinished composition keeps Return and
// Escape. Losing the active window closes the palette as a cancel. A hotkey still held when
// the palette becomes active (the dictation key) would keep every key for itself: the hotkeys
// yield the keyboard then, and while the chord stays down its modifiers are not part of the
// keys typed into the palette (Ctrl+Alt held with the hotkey still types the query and
// commits with Return). The palette is modal, so an alert left open by an earlier dictation
// does not keep the keys from it. Main thread only.
class MentionPanelController : public MentionPalettePanel {
    Q_OBJECT

public:
    MentionPanelController(const Localizer& localizer, Workspace& workspace, HotkeyBackend& hotkeys,
                           QObject* parent = nullptr);
    ~MentionPanelController() override;

    MentionPaletteModel& model() override { return *model_; }
    void present() override;
    bool isVisible() const override;
    void cancel() override;
    void dismiss() override;

    // The palette's window and view once presented, for tests.
    QWidget* window() const { return panel_.data(); }
    MentionPaletteView* view() const { return view_; }
    bool hasKeyFilter() const { return filtering_; }
    // Handles one key as the filter would; true when consumed. For tests.
    bool handleKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel();
    void positionPanel();
    void installKeyFilter();
    void removeKeyFilter();
    void commitSelection();
    // The four steps every close takes, before any signal.
    void close();
    void closeAsCancel();
    void giveFocusBack();
    // The key as it is meant while a hotkey is held: without the hotkey's own modifiers, and
    // with the text it types without them. Null when no held hotkey's modifier is on the key.
    std::unique_ptr<QKeyEvent> withoutHeldHotkeyModifiers(const QKeyEvent& event) const;

    const Localizer& localizer_;
    Workspace& workspace_;
    HotkeyBackend& hotkeys_;
    MentionFilePreviewLoader previewLoader_;
    std::unique_ptr<MentionPaletteModel> model_;
    QPointer<QWidget> panel_;
    MentionPaletteView* view_ = nullptr;
    bool filtering_ = false;
    bool isDismissing_ = false;
    // An input method is composing in the search field.
    bool composing_ = false;
    // The application whose window had the focus when the palette opened.
    std::optional<qint64> previousApplication_;
    Logger logger_{QStringLiteral("MentionPanelController")};
};

} // namespace pemroy
