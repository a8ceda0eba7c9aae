#pragma once

#include "app/menu_bar_translation_hooks.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/state/application_events.h"
#include "core/state/dictation_state.h"
#include "core/storage/settings_store.h"
#include "platform/support/logger.h"
#include "platform/support/resource_bundle.h"

#include <QAction>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace pemroy {

// The program's entry points besides its hotkeys: the tray icon ("status item") with its
// status menu, and the application's main menu that its windows show. The icon follows the
// dictation state; the status item exists exactly while "showStatusItem" is on. Menu items
// only emit the requests the launch wiring connects: this class knows nothing of dictation.
// Every title is looked up when its menu is built, in the display language stored then.
// Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    // How the tray icon shows one dictation state.
    struct IconAppearance {
        QString imageName;
        // None: the plain glyph in the desktop's text colour.
        std::optional<QColor> tint;

        bool operator==(const IconAppearance&) const = default;
    };

    // Builds the main menu and, when "showStatusItem" is on, the status item, then loads the
    // supported translation languages on the next event-loop turn. The status item follows
    // the setting through `events`.
    MenuBarController(SettingsStore& settings, const Localizer& localizer,
                      ApplicationEvents& events, MenuBarTranslationHooks translationHooks = {},
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    // Asked each time a menu opens whether an update check can run now; installed by the
    // launch wiring once the update controller exists. Absent, the check-for-updates items
    // are disabled.
    std::function<bool()> onCanCheckForUpdates;

    // The state fan-out stores the new state here, then calls updateIcon(state).
    DictationState currentState() const { return currentState_; }
    void setCurrentState(DictationState state) { currentState_ = state; }
    void updateIcon(DictationState state);
    static IconAppearance iconAppearance(DictationState state);

    // Replaces the submenu's languages with the supported ones; an empty answer (or no
    // translation yet) keeps the current list.
    QCoro::Task<void> refreshTranslationLanguages();
    const QList<TranslationLanguage>& availableTranslationLanguages() const {
        return availableTranslationLanguages_;
    }

    // Whether a menu item of this controller may be chosen now.
    bool validateMenuItem(const QAction* item) const;

    // ---- Menu actions ----
    void startDictation();
    void openTranslationComposer();
    void checkForUpdates();
    void openSettings();
    void toggleStatusItemVisibility();
    void openHelp();
    void showAbout();
    // item: a language item of the translation-language submenu.
    void setTranslationLanguage(const QAction* item);
    void statusItemClicked(QSystemTrayIcon::ActivationReason reason);
    void statusItemVisibilityDidChange();

    // ---- Menus and the status item ----
    void setupApplicationMenu();
    void setupStatusItemIfNeeded();
    // A new status menu; the caller owns it.
    std::unique_ptr<QMenu> buildMenu();
    void refreshStatusItemVisibility();
    void updateStatusItemMenuState();
    // The "Start Dictation" item shows the dictation hotkey stored now; it follows every
    // change through hotkeyDidChange.
    void showConfiguredHotkey();
    // The named tray image of the resource bundle as a template (a glyph whose colour is
    // chosen when it is shown), or the desktop theme's microphone when it does not load.
    static QIcon menuBarImage(const ResourceBundle& resources, const QString& name);
    QString accessibilityIconDescription() const;
    static QMenu* makeEditMenu(const Localizer& localizer, DisplayLanguage displayLanguage,
                               QWidget* parent);
    static QMenu* makeWindowMenu(const Localizer& localizer, DisplayLanguage displayLanguage,
                                 QWidget* parent);
    QAction* makeHelpMenuItem(const QString& title, QMenu* menu);

    // ---- What the program's windows and tests reach ----
    // The main menu. Windows do not take it over: they add its menus to their own bar.
    QMenuBar* mainMenuBar() const { return mainMenuBar_.get(); }
    void addMainMenusTo(QMenuBar& windowMenuBar) const;
    QAction* applicationMenuStatusItem() const { return applicationMenuStatusItem_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QMenu* statusMenu() const { return statusMenu_; }
    // What the tray icon shows now; none without a status item.
    std::optional<IconAppearance> statusIconAppearance() const;

signals:
    // The menu items' requests; an item nobody listens to does nothing.
    void startDictationRequested();
    void openSettingsRequested();
    void openTranslationComposerRequested();
    void checkForUpdatesRequested();

private:
    void setStatusIcon(const IconAppearance& appearance);
    void replaceStatusMenu();
    void validateItems(QMenu* menu) const;
    QMenu* buildTranslationLanguageMenu(QMenu& parent);
    QString menuText(const char* key, std::optional<DisplayLanguage> language = std::nullopt) const;

    Logger log_{QStringLiteral("MenuBarController")};
    SettingsStore& settings_;
    const Localizer& localizer_;
    MenuBarTranslationHooks translationHooks_;

    QPointer<QSystemTrayIcon> statusItem_;
    QPointer<QMenu> statusMenu_;
    QPointer<QAction> startDictationItem_;
    std::unique_ptr<QMenuBar> mainMenuBar_;
    QPointer<QAction> applicationMenuStatusItem_;
    QList<QPointer<QAction>> checkForUpdatesItems_;
    QPointer<QMessageBox> aboutBox_;
    std::optional<IconAppearance> statusIconAppearance_;
    // Every dictation passes through the same few appearances; a new icon per change would give
    // each its own entries in Qt's pixmap cache and grow the program's memory with every
    // dictation until that cache is full.
    std::map<std::pair<QString, QRgb>, QIcon> paintedIcons_;
    bool trayAbsenceLogged_ = false;

    DictationState currentState_ = DictationState::idle;
    QList<TranslationLanguage> availableTranslationLanguages_ = allTranslationLanguages();
};

} // namespace pemroy
