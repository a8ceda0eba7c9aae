#pragma once

#include "core/storage/settings_store.h"
#include "core/translation/translation_composer_model.h"
#include "platform/interface/workspace.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace pemroy {

class Localizer;
class TranslationComposerPanel;
class TranslationComposerView;

// Owns the floating translation composer: builds its panel once around the view, places and
// shows it, reads its keys (Escape cancels; Return, or Ctrl+Return when the user chose it,
// commits) and turns the view's actions into commit, copy and cancel. Commit and copy first let
// the live translation settle (up to 5 s); a session generation drops one that a cancel or an
// earlier commit overtook. The composer is cleared only once its translation was delivered;
// when nothing could be delivered it comes back with its texts. The application that was in
// front when the panel opened gets the focus back when the panel hides. Main thread only.
class TranslationComposerPanelController : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSettleTimeout_ms{5000};
    static constexpr int kWidth = 560;
    // The panel's top edge lies this share of the screen's height below its top.
    static constexpr double kTopOffsetRatio = 0.22;

    TranslationComposerPanelController(TranslationComposerModel& model,
                                       const SettingsStore& settings, const Localizer& localizer,
                                       Workspace& workspace, QObject* parent = nullptr);
    ~TranslationComposerPanelController() override;

    // While a dictation runs, Escape and (while recording) Return belong to it.
    std::function<bool()> isDictationActive;
    std::function<bool()> isDictationRecording;

    // Null until the first presentation.
    TranslationComposerPanel* panel() const { return panel_.get(); }
    TranslationComposerView* view() const { return view_; }
    bool isVisible() const;

    // Shows the composer at its place and gives it the keyboard; notes the application in
    // front when the panel was hidden.
    void presentPanel();
    void commit();
    // Whether the translation of commitRequested() reached the field or the clipboard: the
    // composer is cleared, or comes back with its texts.
    void finishCommit(bool delivered);
    void copyTranslation();
    void cancel();
    // Shows the settings the composer names (the dictation hotkey) as they are now.
    void refreshView();
    // The key handling: true when the key was the composer's.
    bool handleKeyPress(const QKeyEvent& event);

    int sessionGeneration() const { return sessionGeneration_; }

signals:
    // The settled translation, to be delivered; whoever delivers it answers with
    // finishCommit(). Without a listener nothing is delivered and the composer comes back.
    void commitRequested(const QString& translation);
    void copyRequested(const QString& translation);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel();
    void positionPanel();
    void installKeyMonitor();
    void removeKeyMonitor();
    // Hides the panel and gives the focus back to the application noted when it opened.
    void hidePanel();
    QCoro::Task<void> runCommit(int generation);
    QCoro::Task<void> runCopy(int generation);

    Logger log_{QStringLiteral("TranslationComposerPanelController")};
    TranslationComposerModel& model_;
    const SettingsStore& settings_;
    const Localizer& localizer_;
    Workspace& workspace_;
    std::unique_ptr<TranslationComposerPanel> panel_;
    TranslationComposerView* view_ = nullptr;
    bool keyMonitorInstalled_ = false;
    int sessionGeneration_ = 0;
    std::optional<qint64> notedProcessId_;
};

} // namespace pemroy
