/*
 * Builds the application's main menus and the tray icon with its menu, and keeps them in step with
 * the settings and the dictation state. Choices such as starting a dictation or opening the
 * settings leave as signals, while the tray's visibility and the translation target are written to
 * the settings here. A visibility event creates or removes the tray item, and the tray menu is
 * rebuilt whole when its languages or target change. The tray item may be missing at any time, so
 * its users check for it first. Asynchronous work holds a QPointer, because the controller may be
 * gone when an answer comes.
 */
#include "app/menu_bar_controller.h"

#include "app/app_help_link.h"
#include "core/hotkey/hotkey_display_formatter.h"
#include "core/translation/translation_language_names.h"
#include "platform/support/app_identity.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/build_configuration.h"
#include "platform/support/program_end.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace pemroy {
namespace {

// The tray images are drawn at twice their size in points.
constexpr int kIconPoints = 22;
// With 22 points, this asks for a pixmap of 44 by 44 pixels.
constexpr qreal kIconScale = 2.0;

// Colours of the desktop's palette family for "recording" and "needs attention".
const QColor kRecordingRed = QColor(0xe0, 0x1b, 0x24);
const QColor kAttentionOrange = QColor(0xff, 0x78, 0x00);

// The menu owns the returned action. An empty icon name leaves the item without an icon, and an
// empty key sequence without a shortcut.
QAction* addItem(QMenu& menu, const QString& title, const QString& themeIcon = {},
                 const QKeySequence& shortcut = {}) {
    QAction* action = menu.addAction(title);
    if (!themeIcon.isEmpty()) {
        action->setIcon(QIcon::fromTheme(themeIcon));
    }
    action->setShortcut(shortcut);
    return action;
}

// Edit commands go to the widget with the keyboard focus, or the nearest of its parents that
// understands them.
void sendToFocusWidget(const char* slotSignature, const char* slotName) {
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        // The lookup needs the full signature, such as "undo()", while invokeMethod takes the bare
        // name "undo". It also finds methods inherited from base classes. A command that no widget
        // in the chain has is dropped silently.
        if (widget->metaObject()->indexOfMethod(slotSignature) >= 0) {
            QMetaObject::invokeMethod(widget, slotName);
            return;
        }
    }
}

// The template glyph painted in one colour; the glyph's alpha is kept.
QIcon paintedGlyph(const QIcon& glyph, const QColor& colour) {
    const QPixmap source = glyph.pixmap(QSize(kIconPoints, kIconPoints), kIconScale);
    // An icon without any image, such as a name the theme lacks, is returned unchanged, as there
    // is no alpha to paint through.
    if (source.isNull()) {
        return glyph;
    }
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With a ratio of 1 the painter counts in pixels, as image.rect() does. The real ratio is put
    // back on the finished pixmap.
    image.setDevicePixelRatio(1.0);
    {
        // The inner block ends the painter before the image is read for the pixmap.
        QPainter painter(&image);
        // SourceIn weights the colour by the alpha already in the image: a clear pixel stays
        // clear, and one at half alpha gets the colour at half strength, which keeps the glyph's
        // smooth edges.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap painted = QPixmap::fromImage(image);
    // Without this a 44-pixel glyph would count as 44 points wide instead of 22.
    painted.setDevicePixelRatio(source.devicePixelRatio());
    return QIcon(painted);
}

} // namespace

MenuBarController::MenuBarController(SettingsStore& settings, const Localizer& localizer,
                                     ApplicationEvents& events,
                                     MenuBarTranslationHooks translationHooks, QObject* parent)
    : QObject(parent), settings_(settings), localizer_(localizer),
      translationHooks_(std::move(translationHooks)) {
    connect(&events, &ApplicationEvents::statusItemVisibilityDidChange, this,
            &MenuBarController::statusItemVisibilityDidChange);
    connect(&events, &ApplicationEvents::hotkeyDidChange, this,
            &MenuBarController::showConfiguredHotkey);
    setupApplicationMenu();
    setupStatusItemIfNeeded();
    // The tray menu is first built without waiting for this answer; refreshTranslationLanguages
    // replaces it when the languages arrive.
    startMainTask(this, [self = QPointer<MenuBarController>(this)]() -> QCoro::Task<void> {
        if (self) {
            co_await self->refreshTranslationLanguages();
        }
    });
}

// The tray menu and the About box are created without a parent, so Qt's ownership does not delete
// them. The tray icon is a child of this object and needs no line here. Deleting a null pointer
// does nothing.
MenuBarController::~MenuBarController() {
    delete statusMenu_;
    delete aboutBox_;
}

// ---- Icon ----

MenuBarController::IconAppearance MenuBarController::iconAppearance(DictationState state) {
    // The switch has no default label, so the compiler can warn when a new state gets no case; the
    // return after it answers for a value that matches none. Recording and mentionSelecting share
    // an image and differ only in tint.
    switch (state) {
    case DictationState::idle:
    case DictationState::ready:
    case DictationState::completed:
        return {QStringLiteral("menubar-mic"), std::nullopt};
    case DictationState::requestingPermission:
    case DictationState::encoding:
    case DictationState::transcribing:
    case DictationState::processing:
    case DictationState::pasting:
        return {QStringLiteral("menubar-mic-processing"), std::nullopt};
    case DictationState::recording:
        return {QStringLiteral("menubar-mic-recording"), kRecordingRed};
    case DictationState::mentionSelecting:
        return {QStringLiteral("menubar-mic-recording"), kAttentionOrange};
    case DictationState::failed:
        return {QStringLiteral("menubar-mic-failed"), kAttentionOrange};
    }
    return {QStringLiteral("menubar-mic"), std::nullopt};
}

void MenuBarController::updateIcon(DictationState state) {
    // A state that arrives without a tray item is not kept: an item created later starts with the
    // plain microphone until the next update.
    if (!statusItem_) {
        return;
    }
    setStatusIcon(iconAppearance(state));
}

std::optional<MenuBarController::IconAppearance> MenuBarController::statusIconAppearance() const {
    return statusItem_ ? statusIconAppearance_ : std::nullopt;
}

// Needs statusItem_ to exist, as it is used without a check: updateIcon tests it, and
// setupStatusItemIfNeeded has just created it.
void MenuBarController::setStatusIcon(const IconAppearance& appearance) {
    // An untinted glyph takes the text colour, so it stays visible on dark and light panels.
    const QColor colour =
        appearance.tint.value_or(QGuiApplication::palette().color(QPalette::WindowText));
    // The key holds the resolved colour, not the optional tint. After a change of palette an
    // untinted glyph therefore misses the cache and is painted anew, though only at the next call
    // of this method. The same image under black and under white text takes two entries.
    const auto key = std::make_pair(appearance.imageName, colour.rgba());
    auto cached = paintedIcons_.find(key);
    if (cached == paintedIcons_.end()) {
        cached =
            paintedIcons_
                .emplace(key,
                         paintedGlyph(menuBarImage(localizer_.resources(), appearance.imageName),
                                      colour))
                .first;
    }
    statusItem_->setIcon(cached->second);
    statusIconAppearance_ = appearance;
}

QIcon MenuBarController::menuBarImage(const ResourceBundle& resources, const QString& name) {
    const std::optional<QString> path = resources.pathForResource(name, QStringLiteral("png"));
    QPixmap pixmap;
    if (path && pixmap.load(*path)) {
        // The ratio follows from the file's width, so an image of any size comes out 22 points
        // wide: 44 pixels give 2.0, 66 pixels give 3.0.
        pixmap.setDevicePixelRatio(static_cast<qreal>(pixmap.width()) / kIconPoints);
        QIcon icon(pixmap);
        icon.setIsMask(true);
        return icon;
    }
    // Reached both when the bundle has no such file and when the file does not load.
    const Logger log(QStringLiteral("MenuBarController"));
    log.error(QStringLiteral("Tray icon image %{public}s could not be loaded; using the icon "
                             "theme's microphone instead"),
              name);
    QIcon fallback = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    fallback.setIsMask(true);
    return fallback;
}

QString MenuBarController::accessibilityIconDescription() const {
    return menuText("menuBar.accessibility.icon");
}

QString MenuBarController::menuText(const char* key,
                                    std::optional<DisplayLanguage> language) const {
    return localizer_.text(QString::fromLatin1(key), language);
}

// ---- Main menu ----

void MenuBarController::setupApplicationMenu() {
    // Read once, so that all titles of the main menu come out in one language.
    const DisplayLanguage language = localizer_.displayLanguage();
    // This bar has no window of its own. It owns the menus, and addMainMenusTo lends their actions
    // to the windows' bars.
    mainMenuBar_ = std::make_unique<QMenuBar>();

    auto* appMenu = new QMenu(kApplicationName, mainMenuBar_.get());
    connect(addItem(*appMenu, menuText("app.menu.about", language)), &QAction::triggered, this,
            &MenuBarController::showAbout);
    QAction* update = addItem(*appMenu, menuText("app.menu.checkForUpdates", language),
                              QStringLiteral("system-software-update"));
    connect(update, &QAction::triggered, this, &MenuBarController::checkForUpdates);
    // Remembered so that validateMenuItem can tell the update items from the others.
    checkForUpdatesItems_.append(update);
    makeHelpMenuItem(menuText("app.menu.help", language), appMenu);
    appMenu->addSeparator();
    connect(addItem(*appMenu, menuText("menuBar.item.settings", language),
                    QStringLiteral("preferences-system"), QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, this, &MenuBarController::openSettings);
    QAction* showStatusItem = addItem(*appMenu, menuText("app.menu.showStatusItem", language));
    showStatusItem->setCheckable(true);
    // Connected to triggered, which a click sends, and not to toggled: updateStatusItemMenuState
    // calls setChecked, and toggled would then flip the setting back.
    connect(showStatusItem, &QAction::triggered, this,
            &MenuBarController::toggleStatusItemVisibility);
    applicationMenuStatusItem_ = showStatusItem;
    updateStatusItemMenuState();
    appMenu->addSeparator();
    connect(addItem(*appMenu, menuText("app.menu.quit", language), {},
                    QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, [] { ProgramEnd::request(); });
    // The items are checked each time the menu opens, and once below, because their enabled state
    // must also be right before the first opening.
    connect(appMenu, &QMenu::aboutToShow, this, [this, appMenu] { validateItems(appMenu); });
    validateItems(appMenu);

    mainMenuBar_->addMenu(appMenu);
    mainMenuBar_->addMenu(makeEditMenu(localizer_, language, mainMenuBar_.get()));
    mainMenuBar_->addMenu(makeWindowMenu(localizer_, language, mainMenuBar_.get()));
}

void MenuBarController::addMainMenusTo(QMenuBar& windowMenuBar) const {
    // The windows get the same QAction objects, not copies, so a change to an item shows in each
    // of them. addAction does not take ownership; the actions stay with the menus of mainMenuBar_.
    for (QAction* menuItem : mainMenuBar_->actions()) {
        windowMenuBar.addAction(menuItem);
    }
}

QMenu* MenuBarController::makeEditMenu(const Localizer& localizer, DisplayLanguage displayLanguage,
                                       QWidget* parent) {
    auto* menu =
        new QMenu(localizer.text(QStringLiteral("app.menu.edit"), displayLanguage), parent);
    struct Command {
        const char* key;
        QKeySequence shortcut;
        const char* slotSignature;
        const char* slotName;
    };
    // The row with a null key stands for a separator and must be caught before its key is used.
    const Command commands[] = {
        {"app.menu.edit.undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo()", "undo"},
        {"app.menu.edit.redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo()", "redo"},
        {nullptr, {}, nullptr, nullptr},
        {"app.menu.edit.cut", QKeySequence(Qt::CTRL | Qt::Key_X), "cut()", "cut"},
        {"app.menu.edit.copy", QKeySequence(Qt::CTRL | Qt::Key_C), "copy()", "copy"},
        {"app.menu.edit.paste", QKeySequence(Qt::CTRL | Qt::Key_V), "paste()", "paste"},
        {"app.menu.edit.selectAll", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll()", "selectAll"},
    };
    for (const Command& command : commands) {
        if (command.key == nullptr) {
            menu->addSeparator();
            continue;
        }
        QAction* action =
            addItem(*menu, localizer.text(QString::fromLatin1(command.key), displayLanguage), {},
                    command.shortcut);
        // The lambda copies the command, because the table is gone when this function returns; the
        // pointers in it are to string literals, which last. With the action as context, the
        // connection ends together with it.
        QObject::connect(action, &QAction::triggered, action,
                         [command] { sendToFocusWidget(command.slotSignature, command.slotName); });
    }
    return menu;
}

QMenu* MenuBarController::makeWindowMenu(const Localizer& localizer,
                                         DisplayLanguage displayLanguage, QWidget* parent) {
    auto* menu =
        new QMenu(localizer.text(QStringLiteral("app.menu.window"), displayLanguage), parent);
    QAction* minimize =
        addItem(*menu, localizer.text(QStringLiteral("app.menu.window.minimize"), displayLanguage),
                {}, QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(minimize, &QAction::triggered, minimize, [] {
        // The window is looked up when the item is chosen, so one menu serves whichever window is
        // active then; with none active nothing happens.
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    QAction* close =
        addItem(*menu, localizer.text(QStringLiteral("app.menu.window.close"), displayLanguage), {},
                QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, close, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            // close() asks the window through its close event, so the window can still refuse.
            window->close();
        }
    });
    return menu;
}

QAction* MenuBarController::makeHelpMenuItem(const QString& title, QMenu* menu) {
    QAction* action = addItem(*menu, title, QStringLiteral("help-browser"));
    connect(action, &QAction::triggered, this, &MenuBarController::openHelp);
    return action;
}

// ---- Status item and status menu ----

void MenuBarController::setupStatusItemIfNeeded() {
    // Does nothing when the setting is off or an item exists already, so repeated visibility
    // events do not create a second icon.
    if (!settings_.showStatusItem() || statusItem_) {
        return;
    }
    // The item is created even without a tray, since Qt adds a visible one when a tray turns up
    // later. The flag keeps the notice to one per controller, however often the icon is switched
    // off and on.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !trayAbsenceLogged_) {
        trayAbsenceLogged_ = true;
        log_.notice(QStringLiteral("No system tray is available; Pemroy keeps running without "
                                   "its tray icon"));
    }
    statusItem_ = new QSystemTrayIcon(this);
    statusItem_->setToolTip(accessibilityIconDescription());
    setStatusIcon({QStringLiteral("menubar-mic"), std::nullopt});
    connect(statusItem_, &QSystemTrayIcon::activated, this, &MenuBarController::statusItemClicked);
    // The icon and the menu are set before show(), so the item does not appear without them.
    replaceStatusMenu();
    statusItem_->show();
}

// Besides returning the menu, this points startDictationItem_ at the new item and adds an entry to
// checkForUpdatesItems_. Entries of deleted menus become null there and match no item.
std::unique_ptr<QMenu> MenuBarController::buildMenu() {
    auto menu = std::make_unique<QMenu>();
    startDictationItem_ =
        addItem(*menu, menuText("menuBar.item.start"), QStringLiteral("audio-input-microphone"));
    // Must follow the assignment of startDictationItem_, which this method writes to.
    showConfiguredHotkey();
    connect(startDictationItem_, &QAction::triggered, this, &MenuBarController::startDictation);
    menu->addSeparator();
    connect(addItem(*menu, menuText("menuBar.item.openTranslationComposer"),
                    QStringLiteral("preferences-desktop-locale")),
            &QAction::triggered, this, &MenuBarController::openTranslationComposer);
    buildTranslationLanguageMenu(*menu);
    QAction* update = addItem(*menu, menuText("menuBar.item.checkForUpdates"),
                              QStringLiteral("system-software-update"));
    connect(update, &QAction::triggered, this, &MenuBarController::checkForUpdates);
    checkForUpdatesItems_.append(update);
    makeHelpMenuItem(menuText("menuBar.item.help"), menu.get());
    connect(addItem(*menu, menuText("menuBar.item.settings"), QStringLiteral("preferences-system"),
                    QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, this, &MenuBarController::openSettings);
    QAction* showStatusItem = addItem(*menu, menuText("app.menu.showStatusItem"));
    showStatusItem->setCheckable(true);
    showStatusItem->setChecked(settings_.showStatusItem());
    connect(showStatusItem, &QAction::triggered, this,
            &MenuBarController::toggleStatusItemVisibility);
    connect(addItem(*menu, menuText("menuBar.item.quit"), {}, QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, [] { ProgramEnd::request(); });

    // The lambda keeps a plain pointer because ownership leaves with the return value. It is valid
    // whenever it is used, since the signal comes from that same menu.
    QMenu* built = menu.get();
    connect(built, &QMenu::aboutToShow, this, [this, built] { validateItems(built); });
    validateItems(built);
    return menu;
}

QMenu* MenuBarController::buildTranslationLanguageMenu(QMenu& parent) {
    QMenu* submenu = parent.addMenu(menuText("menuBar.item.translationLanguages"));
    const TranslationLanguage target = settings_.translationLanguagePair().languageB;
    for (const TranslationLanguage language : availableTranslationLanguages_) {
        QAction* item = submenu->addAction(nativeName(language));
        // The language travels with the item as its raw string, which setTranslationLanguage turns
        // back into a value.
        item->setData(toRaw(language));
        item->setCheckable(true);
        item->setChecked(language == target);
        // The check mark shows the stored target only; a choice is stored, if at all, later.
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            // Qt has already flipped the mark when triggered arrives, so the opposite of checked
            // is what it was before: clicking the stored target gives false and restores true,
            // clicking another gives true and restores false.
            item->setChecked(!checked);
            setTranslationLanguage(item);
        });
    }
    return submenu;
}

void MenuBarController::replaceStatusMenu() {
    std::unique_ptr<QMenu> menu = buildMenu();
    // The tray icon gets its new menu before the old one is given up. setContextMenu does not take
    // ownership, so the menu stays with statusMenu_ until it is replaced, the icon is removed or
    // the controller is destroyed.
    statusItem_->setContextMenu(menu.get());
    // The old menu may be the one whose item is being handled right now.
    if (statusMenu_) {
        statusMenu_->deleteLater();
    }
    statusMenu_ = menu.release();
}

void MenuBarController::showConfiguredHotkey() {
    // A hotkey event can come before any tray menu has been built.
    if (!startDictationItem_) {
        return;
    }
    // Shown where a menu shows a shortcut (after the tab), written as the recorder panel and
    // the alerts write it; the global hotkey does the work, so the item takes no shortcut of
    // its own.
    const QString title = startDictationItem_->text().section(QLatin1Char('\t'), 0, 0);
    // The title was cut at its first tab, so a new hotkey replaces the old one instead of being
    // added behind it: "Start\tF5" becomes "Start\tF6".
    startDictationItem_->setText(
        title + QLatin1Char('\t') +
        HotkeyDisplayFormatter::displayString(settings_.hotkeyConfiguration()));
}

void MenuBarController::refreshStatusItemVisibility() {
    if (!settings_.showStatusItem()) {
        if (statusItem_) {
            // Hidden at once, because the deletion waits for the event loop, and parted from its
            // menu, which is about to be deleted too.
            statusItem_->hide();
            statusItem_->setContextMenu(nullptr);
            // Removal can be asked for from the status menu itself.
            statusItem_->deleteLater();
            // Cleared right away, so that an icon update or a new set-up before the deletion sees
            // no item instead of a dying one.
            statusItem_ = nullptr;
            if (statusMenu_) {
                statusMenu_->deleteLater();
            }
            statusMenu_ = nullptr;
            statusIconAppearance_.reset();
        }
    } else {
        setupStatusItemIfNeeded();
    }
    // Runs after both branches, so the main menu's check mark follows the setting even when the
    // tray item did not change.
    updateStatusItemMenuState();
}

void MenuBarController::updateStatusItemMenuState() {
    if (applicationMenuStatusItem_) {
        applicationMenuStatusItem_->setChecked(settings_.showStatusItem());
    }
}

// ---- Translation languages ----

QCoro::Task<void> MenuBarController::refreshTranslationLanguages() {
    if (!translationHooks_.supportedLanguages) {
        co_return;
    }
    const QPointer<MenuBarController> self(this);
    // Kept in the task: the controller may be gone by the time the answer comes.
    const auto supportedLanguages = translationHooks_.supportedLanguages;
    const QList<TranslationLanguage> languages = co_await supportedLanguages();
    // An empty answer leaves the earlier languages in place. The controller is tested first, since
    // the members below are gone with it.
    if (!self || languages.isEmpty()) {
        co_return;
    }
    availableTranslationLanguages_ = languages;
    // Without a tray item the list is only stored; buildMenu reads it when an item is created.
    if (statusItem_) {
        replaceStatusMenu();
    }
}

void MenuBarController::setTranslationLanguage(const QAction* item) {
    // Items without a string in their data are ignored, and below also those whose string names no
    // known language.
    if (item == nullptr || item->data().typeId() != QMetaType::QString) {
        return;
    }
    const std::optional<TranslationLanguage> chosen =
        translationLanguageFromRaw(item->data().toString());
    if (!chosen) {
        return;
    }
    const TranslationLanguagePair stored = settings_.translationLanguagePair();
    // Only the second language is replaced: with a stored pair of English and German, choosing
    // French gives English and French.
    const TranslationLanguagePair candidate{stored.languageA, *chosen};
    const QStringList preferredLanguages = localizer_.systemLanguages().preferredLanguages();

    std::optional<MenuBarTranslationHooks::Direction> direction;
    if (translationHooks_.resolvePair) {
        direction = translationHooks_.resolvePair(
            candidate, speechLanguageInEffect(settings_.sttLocale(), preferredLanguages),
            preferredLanguages);
    }
    // Either there is no resolver or it found no direction for the pair. Nothing is stored then,
    // and the settings open instead.
    if (!direction) {
        openSettings();
        return;
    }
    // The store is copied: the choice is kept even when the controller is gone by the time
    // the answer comes.
    startMainTask([self = QPointer<MenuBarController>(this), settings = settings_,
                   isPairInstalled = translationHooks_.isPairInstalled, candidate,
                   direction = *direction]() mutable -> QCoro::Task<void> {
        // Stays false when no installation check was supplied, so such a choice leads to the
        // settings and is not stored.
        bool installed = false;
        if (isPairInstalled) {
            try {
                installed = co_await isPairInstalled(direction.source, direction.target);
            } catch (const std::exception&) {
                installed = false; // an unknown status is treated as not ready
            }
        }
        if (installed) {
            settings.setTranslationLanguagePair(candidate);
            // The click handler had put the old check mark back; rebuilding the menu moves it to
            // the language just stored.
            if (self && self->statusItem_) {
                self->replaceStatusMenu();
            }
        } else if (self) {
            self->openSettings();
        }
    });
}

// ---- Menu actions ----

bool MenuBarController::validateMenuItem(const QAction* item) const {
    for (const QPointer<QAction>& update : checkForUpdatesItems_) {
        if (update == item) {
            // Without the callback the update items stay disabled; other items are enabled in any
            // case.
            return onCanCheckForUpdates && onCanCheckForUpdates();
        }
    }
    return true;
}

void MenuBarController::validateItems(QMenu* menu) const {
    // Only the menu's own actions are visited, so the entries of a submenu keep the state they
    // were given.
    for (QAction* item : menu->actions()) {
        item->setEnabled(validateMenuItem(item));
    }
}

void MenuBarController::startDictation() {
    emit startDictationRequested();
}

void MenuBarController::openTranslationComposer() {
    emit openTranslationComposerRequested();
}

void MenuBarController::checkForUpdates() {
    emit checkForUpdatesRequested();
}

void MenuBarController::openSettings() {
    emit openSettingsRequested();
}

void MenuBarController::toggleStatusItemVisibility() {
    // Only the setting changes here. The tray item and the check marks follow when the visibility
    // event reaches this controller, so a change made elsewhere takes the same path.
    settings_.setShowStatusItem(!settings_.showStatusItem());
}

void MenuBarController::openHelp() {
    // Without a help address for these languages the click does nothing.
    if (const std::optional<QUrl> url = AppHelpLink::url(
            localizer_.displayLanguage(), localizer_.systemLanguages().preferredLanguages())) {
        QDesktopServices::openUrl(*url);
    }
}

void MenuBarController::showAbout() {
    // Only one About box is open at a time; a second request brings the first to the front.
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, menuText("app.menu.about"),
                                kApplicationName + QLatin1Char(' ') +
                                    BuildConfiguration::applicationVersion(),
                                QMessageBox::Ok);
    // The box deletes itself when it is closed; the destructor deals with one that is still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    aboutBox_ = box;
    // show() returns at once, unlike exec(), so no nested event loop runs while the box is open.
    box->show();
}

void MenuBarController::statusItemClicked(QSystemTrayIcon::ActivationReason reason) {
    // Tray hosts open the menu only on a right click; the menu is the item's whole purpose,
    // so a left click opens it too.
    if (reason == QSystemTrayIcon::Trigger && statusMenu_) {
        // Opened at the pointer, as the click does not tell the menu where to appear. popup()
        // returns without waiting for a choice.
        statusMenu_->popup(QCursor::pos());
    }
}

void MenuBarController::statusItemVisibilityDidChange() {
    refreshStatusItemVisibility();
}

} // namespace pemroy
