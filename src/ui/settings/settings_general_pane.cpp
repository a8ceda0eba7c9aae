/*
 * Lays out the general settings in one column and ties each control to one of four view models,
 * which hold the actual values. Data runs in a circle: a user's choice goes to a view model's
 * setter, and a view model's changed signal makes the pane read everything back and redraw.
 * Widgets are created without their translated texts, which come from the refresh, so a change of
 * display language needs no rebuilding. The refresh sets controls by code, so it blocks their
 * signals to keep its own updates from being taken for user input. The build steps must run before
 * the connections and the first refresh, as both use the widgets through member pointers.
 */
#include "ui/settings/settings_general_pane.h"

#include "core/translation/translation_language_names.h"
#include "ui/hotkey_recorder_view.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/wheel_only_when_focused.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemroy {
namespace {

QLabel* makeFieldLabel(QWidget* parent) {
    return new QLabel(parent);
}

// Selects the entry whose data equals value, without telling the pane's own handlers.
void selectData(QComboBox* box, const QVariant& value) {
    const QSignalBlocker blocker(box);
    // findData gives -1 for a value that is not in the list, and setCurrentIndex(-1) then leaves
    // the box with nothing selected instead of showing a wrong entry.
    box->setCurrentIndex(box->findData(value));
}

QComboBox* makeMenu(QWidget* parent, const QString& objectName) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    // The entries get their texts only in a refresh, and may be replaced there, so the width has
    // to follow the contents rather than be fixed at first show.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    WheelOnlyWhenFocused::install(box);
    return box;
}

// A row of a label and its control.
void addLabelled(QVBoxLayout* rows, QLabel* label, QWidget* control) {
    auto* row = new QHBoxLayout();
    row->addWidget(label);
    // The stretch takes the spare width, which keeps the label at one edge and the control at the
    // other.
    row->addStretch(1);
    row->addWidget(control);
    rows->addLayout(row);
}

} // namespace

// The view models and the localizer are kept as references, so they must outlive the pane. The
// hotkey backend is not stored here; it is only handed on to the two recorders. The order in the
// body matters: the widgets first, then the connections, then one refresh that fills in texts and
// values.
SettingsGeneralPane::SettingsGeneralPane(LanguageSettingsViewModel& languages,
                                         GeneralSettingsViewModel& general,
                                         TranslationSettingsViewModel& translation,
                                         AccessibilitySettingsViewModel& accessibility,
                                         const Localizer& localizer, HotkeyBackend& hotkeys,
                                         QWidget* parent)
    : QWidget(parent), languages_(languages), general_(general), translation_(translation),
      accessibility_(accessibility), localizer_(localizer) {
    setObjectName(QStringLiteral("settingsGeneralPane"));
    QVBoxLayout* column = settings_form::makeColumn(this);
    buildLaunchAndOutput(column);
    buildAccessibility(column);
    buildHotkeys(column, hotkeys);
    buildMicrophone(column);
    buildLanguages(column);
    buildTranslation(column);
    // Takes the spare height at the bottom, so the sections stay together at the top when the pane
    // is taller than they need.
    column->addStretch(1);
    connectControls();
    // All four view models lead to the same full refresh, since what one of them holds can show in
    // several sections; the display language, for one, decides the text of every section.
    connect(&languages_, &LanguageSettingsViewModel::changed, this, &SettingsGeneralPane::refresh);
    connect(&general_, &GeneralSettingsViewModel::changed, this, &SettingsGeneralPane::refresh);
    connect(&translation_, &TranslationSettingsViewModel::changed, this,
            &SettingsGeneralPane::refresh);
    connect(&accessibility_, &AccessibilitySettingsViewModel::changed, this,
            &SettingsGeneralPane::refresh);
    refresh();
}

QString SettingsGeneralPane::text(const char* key) const {
    return languages_.text(QString::fromLatin1(key));
}

void SettingsGeneralPane::buildLaunchAndOutput(QVBoxLayout* column) {
    QVBoxLayout* launch = settings_form::addSection(column, &launchSection_);
    launchAtLogin_ = new QCheckBox(launchSection_);
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    // Sits between the checkbox and its hint but stays hidden, taking no room, until refreshValues
    // finds an error to put in it.
    launchAtLoginError_ = settings_form::makeErrorLine(launchSection_);
    launchAtLoginError_->setObjectName(QStringLiteral("launchAtLoginError"));
    launchAtLoginHint_ = settings_form::makeHint(launchSection_);
    launch->addWidget(launchAtLogin_);
    launch->addWidget(launchAtLoginError_);
    launch->addWidget(launchAtLoginHint_);

    QVBoxLayout* menuBar = settings_form::addSection(column, &menuBarSection_);
    showStatusItem_ = new QCheckBox(menuBarSection_);
    showStatusItem_->setObjectName(QStringLiteral("showStatusItem"));
    showStatusItemHint_ = settings_form::makeHint(menuBarSection_);
    menuBar->addWidget(showStatusItem_);
    menuBar->addWidget(showStatusItemHint_);

    QVBoxLayout* output = settings_form::addSection(column, &outputSection_);
    autoPaste_ = new QCheckBox(outputSection_);
    autoPaste_->setObjectName(QStringLiteral("autoPaste"));
    output->addWidget(autoPaste_);
}

void SettingsGeneralPane::buildAccessibility(QVBoxLayout* column) {
    QVBoxLayout* rows = settings_form::addSection(column, &accessibilitySection_);
    accessibilityState_ = settings_form::makeStatusLine(accessibilitySection_, "green");
    accessibilityState_->setObjectName(QStringLiteral("accessibilityState"));
    // makeStatusLine returns a hidden label. This one has a text in both states and is set with
    // setText, not showOptional, so it has to be shown once here. The green it starts with is
    // replaced by refreshValues according to the state.
    accessibilityState_->show();
    turnOnAccessibility_ = new QPushButton(accessibilitySection_);
    turnOnAccessibility_->setObjectName(QStringLiteral("turnOnAccessibility"));
    auto* stateRow = new QHBoxLayout();
    stateRow->setSpacing(8);
    // The factor 1 gives the spare width to the state text, so the button keeps its natural size,
    // and the text can use the full row once the button is hidden.
    stateRow->addWidget(accessibilityState_, 1);
    stateRow->addWidget(turnOnAccessibility_);
    rows->addLayout(stateRow);
    accessibilityHint_ = settings_form::makeHint(accessibilitySection_);
    rows->addWidget(accessibilityHint_);
}

void SettingsGeneralPane::buildHotkeys(QVBoxLayout* column, HotkeyBackend& hotkeys) {
    QVBoxLayout* rows = settings_form::addSection(column, &hotkeySection_);
    // The configuration and language passed here are only starting values; each refresh hands the
    // recorder the current ones again. The default hotkey is given just once, here.
    hotkeyRecorder_ = new HotkeyRecorderView(hotkeys, localizer_, general_.hotkeyConfiguration(),
                                             languages_.displayLanguage(),
                                             SettingsStore::kDefaultHotkey, hotkeySection_);
    hotkeyRecorder_->setObjectName(QStringLiteral("hotkeyRecorder"));
    hotkeyProblem_ = settings_form::makeErrorLine(hotkeySection_);
    hotkeyProblem_->setObjectName(QStringLiteral("hotkeyProblem"));
    hotkeyHint_ = settings_form::makeHint(hotkeySection_);
    translationHotkeyHeading_ = new QLabel(hotkeySection_);
    QFont headline = translationHotkeyHeading_->font();
    headline.setBold(true);
    translationHotkeyHeading_->setFont(headline);
    translationHotkeyHeading_->setContentsMargins(0, 8, 0, 0);
    // Built like the first recorder but with its own stored configuration and its own default, so
    // the two hotkeys are edited and reported on separately.
    translationHotkeyRecorder_ = new HotkeyRecorderView(
        hotkeys, localizer_, general_.translationHotkeyConfiguration(),
        languages_.displayLanguage(), SettingsStore::kDefaultTranslationHotkey, hotkeySection_);
    translationHotkeyRecorder_->setObjectName(QStringLiteral("translationHotkeyRecorder"));
    translationHotkeyProblem_ = settings_form::makeErrorLine(hotkeySection_);
    translationHotkeyProblem_->setObjectName(QStringLiteral("translationHotkeyProblem"));
    translationHotkeyHint_ = settings_form::makeHint(hotkeySection_);
    rows->addWidget(hotkeyRecorder_);
    rows->addWidget(hotkeyProblem_);
    rows->addWidget(hotkeyHint_);
    rows->addWidget(translationHotkeyHeading_);
    rows->addWidget(translationHotkeyRecorder_);
    rows->addWidget(translationHotkeyProblem_);
    rows->addWidget(translationHotkeyHint_);
}

void SettingsGeneralPane::buildMicrophone(QVBoxLayout* column) {
    QVBoxLayout* rows = settings_form::addSection(column, &microphoneSection_);
    inputDeviceLabel_ = makeFieldLabel(microphoneSection_);
    inputDevice_ = makeMenu(microphoneSection_, QStringLiteral("inputDevice"));
    addLabelled(rows, inputDeviceLabel_, inputDevice_);
    auto* hintRow = new QHBoxLayout();
    hintRow->setSpacing(8);
    inputDeviceHint_ = settings_form::makeHint(microphoneSection_);
    refreshMicrophones_ = new QToolButton(microphoneSection_);
    refreshMicrophones_->setObjectName(QStringLiteral("refreshMicrophones"));
    refreshMicrophones_->setAutoRaise(true);
    // The desktop theme's icon is preferred; the style's reload icon is the fallback for a theme
    // that has none by that name.
    refreshMicrophones_->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh"),
                                                  style()->standardIcon(QStyle::SP_BrowserReload)));
    hintRow->addWidget(inputDeviceHint_, 1);
    hintRow->addWidget(refreshMicrophones_);
    rows->addLayout(hintRow);
}

void SettingsGeneralPane::buildLanguages(QVBoxLayout* column) {
    QVBoxLayout* rows = settings_form::addSection(column, &languageSection_);
    displayLanguageLabel_ = makeFieldLabel(languageSection_);
    displayLanguage_ = makeMenu(languageSection_, QStringLiteral("displayLanguage"));
    for (const DisplayLanguage language : allDisplayLanguages()) {
        // Each entry carries the language's raw value as its data and an empty text. The data is
        // what selection and lookup work with, while refreshTexts writes the label, which depends
        // on the display language.
        displayLanguage_->addItem(QString(), toRaw(language));
    }
    addLabelled(rows, displayLanguageLabel_, displayLanguage_);

    // A widget rather than a bare layout, because refreshValues shows or hides the hint and the
    // button together with a single setVisible call.
    restartRow_ = new QWidget(languageSection_);
    auto* restart = new QHBoxLayout(restartRow_);
    // A layout set on a widget brings its own margins; without this the row would be indented
    // against the other rows of the section.
    restart->setContentsMargins(0, 0, 0, 0);
    restart->setSpacing(8);
    restartHint_ = settings_form::makeStatusLine(restartRow_, "orange");
    // Undoes the hiding done by makeStatusLine: the row as a whole decides whether the hint is
    // seen.
    restartHint_->show();
    restartButton_ = new QPushButton(restartRow_);
    restartButton_->setObjectName(QStringLiteral("restartButton"));
    restart->addWidget(restartHint_, 1);
    restart->addWidget(restartButton_);
    rows->addWidget(restartRow_);
    relaunchError_ = settings_form::makeErrorLine(languageSection_);
    rows->addWidget(relaunchError_);

    sttLocaleLabel_ = makeFieldLabel(languageSection_);
    sttLocale_ = makeMenu(languageSection_, QStringLiteral("sttLocale"));
    for (const SpeechRecognitionLocale locale : allSpeechRecognitionLocales()) {
        // Raw value as data and no text yet, as with the display languages; refreshTexts adds the
        // label and marks locales that can't be recognised.
        sttLocale_->addItem(QString(), toRaw(locale));
    }
    addLabelled(rows, sttLocaleLabel_, sttLocale_);
    sttLocaleHint_ = settings_form::makeHint(languageSection_);
    rows->addWidget(sttLocaleHint_);
}

void SettingsGeneralPane::buildTranslation(QVBoxLayout* column) {
    QVBoxLayout* rows = settings_form::addSection(column, &translationSection_);
    sourceLanguageLabel_ = makeFieldLabel(translationSection_);
    // This menu and the target menu stay empty here. refreshTranslationLines fills them, because
    // the languages on offer come from the view model and are read again at each refresh.
    sourceLanguage_ = makeMenu(translationSection_, QStringLiteral("sourceLanguage"));
    addLabelled(rows, sourceLanguageLabel_, sourceLanguage_);
    targetLanguageLabel_ = makeFieldLabel(translationSection_);
    targetLanguage_ = makeMenu(translationSection_, QStringLiteral("targetLanguage"));
    addLabelled(rows, targetLanguageLabel_, targetLanguage_);

    direction_ = new QLabel(translationSection_);
    direction_->setObjectName(QStringLiteral("translationDirection"));
    QFont medium = direction_->font();
    medium.setWeight(QFont::Medium);
    direction_->setFont(medium);
    reverseHint_ = settings_form::makeHint(translationSection_);
    rows->addWidget(direction_);
    rows->addWidget(reverseHint_);

    auto* statusRow = new QHBoxLayout();
    preparing_ = new QProgressBar(translationSection_);
    // An equal minimum and maximum of 0 makes Qt draw a busy indicator without a percentage, as no
    // progress figure is read from the view model.
    preparing_->setRange(0, 0);
    preparing_->setMaximumWidth(60);
    preparing_->setMaximumHeight(10);
    preparing_->setTextVisible(false);
    modelStatus_ = settings_form::makeStatusLine(translationSection_, "green");
    modelStatus_->setObjectName(QStringLiteral("translationModelStatus"));
    statusRow->addWidget(preparing_);
    statusRow->addWidget(modelStatus_, 1);
    rows->addLayout(statusRow);

    translationHint_ = settings_form::makeHint(translationSection_);
    rows->addWidget(translationHint_);
    commitShortcutLabel_ = makeFieldLabel(translationSection_);
    commitShortcut_ = makeMenu(translationSection_, QStringLiteral("commitShortcut"));
    // The order of these two entries is fixed: refreshTexts labels them by position, 0 for enter
    // and 1 for commandEnter. Adding or moving an entry means changing it there too.
    commitShortcut_->addItem(QString(), toRaw(TranslationComposerCommitShortcut::enter));
    commitShortcut_->addItem(QString(), toRaw(TranslationComposerCommitShortcut::commandEnter));
    addLabelled(rows, commitShortcutLabel_, commitShortcut_);
    commitShortcutHelp_ = settings_form::makeHint(translationSection_);
    rows->addWidget(commitShortcutHelp_);
    translationError_ = settings_form::makeErrorLine(translationSection_);
    translationError_->setObjectName(QStringLiteral("translationError"));
    rows->addWidget(translationError_);
}

// Sends user input to the view models and changes no widget itself; the result comes back through
// their changed signals. The menus use activated, which Qt emits only for a choice made by the
// user. The checkboxes use toggled, which also fires when code changes the state, and that is why
// refreshValues has to block it.
void SettingsGeneralPane::connectControls() {
    GeneralSettingsViewModel* model = &general_;
    connect(launchAtLogin_, &QCheckBox::toggled, model,
            &GeneralSettingsViewModel::setLaunchAtLogin);
    connect(showStatusItem_, &QCheckBox::toggled, model,
            &GeneralSettingsViewModel::setShowStatusItem);
    connect(autoPaste_, &QCheckBox::toggled, model, &GeneralSettingsViewModel::setAutoPaste);
    connect(turnOnAccessibility_, &QPushButton::clicked, &accessibility_,
            &AccessibilitySettingsViewModel::turnOn);
    connect(hotkeyRecorder_, &HotkeyRecorderView::configurationChanged, model,
            &GeneralSettingsViewModel::setHotkeyConfiguration);
    connect(translationHotkeyRecorder_, &HotkeyRecorderView::configurationChanged, model,
            &GeneralSettingsViewModel::setTranslationHotkeyConfiguration);
    // Both recorders report to the same setter, so the view model is told that a chord is being
    // recorded but not for which of the two hotkeys.
    for (HotkeyRecorderView* recorder : {hotkeyRecorder_, translationHotkeyRecorder_}) {
        connect(recorder, &HotkeyRecorderView::recordingChanged, model,
                &GeneralSettingsViewModel::setRecordingChord);
    }
    connect(inputDevice_, &QComboBox::activated, this, [this](int index) {
        // The device is stored by the id kept in the entry's data, not by its position or name,
        // since the list is rebuilt at each refresh and positions may shift.
        general_.setAudioInputDeviceId(inputDevice_->itemData(index).toString());
    });
    connect(refreshMicrophones_, &QToolButton::clicked, model,
            &GeneralSettingsViewModel::refreshAudioInputDevices);
    connect(displayLanguage_, &QComboBox::activated, this, [this](int index) {
        // The raw value is turned back into an enum value, and a choice that doesn't convert is
        // dropped without touching the setting. The speech locale, target language and commit
        // shortcut menus follow the same pattern.
        if (const auto language =
                displayLanguageFromRaw(displayLanguage_->itemData(index).toString())) {
            languages_.setDisplayLanguage(*language);
        }
    });
    connect(restartButton_, &QPushButton::clicked, &languages_,
            &LanguageSettingsViewModel::relaunchApp);
    connect(sttLocale_, &QComboBox::activated, this, [this](int index) {
        if (const auto locale =
                speechRecognitionLocaleFromRaw(sttLocale_->itemData(index).toString())) {
            languages_.setSttLocale(*locale);
        }
    });
    connect(sourceLanguage_, &QComboBox::activated, this, [this](int index) {
        const QString raw = sourceLanguage_->itemData(index).toString();
        // Unlike in the other menus, a raw value that names no language is a valid choice here: it
        // stands for following the speech language, the entry refreshTranslationLines puts first.
        // So the result is passed on in either case rather than ignored.
        const std::optional<TranslationLanguage> language = translationLanguageFromRaw(raw);
        translation_.selectTranslationLanguageA(
            language ? TranslationPairLanguage::explicitLanguage(*language)
                     : TranslationPairLanguage::followSpeechLanguage());
    });
    connect(targetLanguage_, &QComboBox::activated, this, [this](int index) {
        // The target has no entry for following the speech language, so only an explicit language
        // gets through.
        if (const auto language =
                translationLanguageFromRaw(targetLanguage_->itemData(index).toString())) {
            translation_.selectTranslationLanguageB(*language);
        }
    });
    connect(commitShortcut_, &QComboBox::activated, this, [this](int index) {
        if (const auto shortcut = translationComposerCommitShortcutFromRaw(
                commitShortcut_->itemData(index).toString())) {
            translation_.setTranslationComposerCommitShortcut(*shortcut);
        }
    });
}

// Redraws the whole pane whichever view model changed, so a new setting needs no signal of its
// own, just a line in one of these three steps. It may run at any time after the widgets are built
// and gives the same result when repeated.
void SettingsGeneralPane::refresh() {
    refreshTexts();
    refreshValues();
    refreshTranslationLines();
}

// Writes the texts that follow the display language. Menu entries are relabelled in place, which
// leaves their data and the current selection as they were.
void SettingsGeneralPane::refreshTexts() {
    const DisplayLanguage language = languages_.displayLanguage();
    launchSection_->setTitle(text("settings.general.section.launch"));
    launchAtLogin_->setText(text("settings.general.launchAtLogin"));
    launchAtLoginHint_->setText(text("settings.general.launchAtLoginHint"));
    menuBarSection_->setTitle(text("settings.general.section.menuBar"));
    showStatusItem_->setText(text("settings.general.showStatusItem"));
    showStatusItemHint_->setText(text("settings.general.showStatusItemHint"));
    outputSection_->setTitle(text("settings.general.section.output"));
    autoPaste_->setText(text("settings.general.autoPaste"));

    accessibilitySection_->setTitle(text("settings.general.section.accessibility"));
    turnOnAccessibility_->setText(text("onboarding.accessibility.allowButton"));
    accessibilityHint_->setText(text("onboarding.accessibility.description"));

    hotkeySection_->setTitle(text("settings.general.section.hotkey"));
    hotkeyRecorder_->setDisplayLanguage(language);
    hotkeyHint_->setText(text("settings.general.hotkeyHint"));
    translationHotkeyHeading_->setText(text("settings.general.translation.hotkey"));
    translationHotkeyRecorder_->setDisplayLanguage(language);
    translationHotkeyHint_->setText(text("settings.general.translation.hotkeyHint"));

    microphoneSection_->setTitle(text("settings.general.section.microphone"));
    inputDeviceLabel_->setText(text("settings.general.inputDevice"));
    inputDeviceHint_->setText(text("settings.general.inputDeviceHint"));
    refreshMicrophones_->setToolTip(text("settings.general.refreshMicrophoneList"));
    refreshMicrophones_->setAccessibleName(text("settings.general.refreshMicrophoneList"));

    languageSection_->setTitle(text("settings.general.section.language"));
    displayLanguageLabel_->setText(text("settings.general.displayLanguage"));
    for (int index = 0; index < displayLanguage_->count(); ++index) {
        // The optional is dereferenced unchecked, which relies on buildLanguages having filled
        // each entry's data with toRaw of a valid language. An entry with other data must not be
        // added to this menu without a check here.
        const auto option = displayLanguageFromRaw(displayLanguage_->itemData(index).toString());
        displayLanguage_->setItemText(index, displayLanguageLabel(*option, language, localizer_));
    }
    restartHint_->setText(QStringLiteral("⚠ ") +
                          text("settings.general.displayLanguageRestartHint"));
    restartButton_->setText(text("settings.general.displayLanguageRestartButton"));
    sttLocaleLabel_->setText(text("settings.general.sttLocale"));
    for (int index = 0; index < sttLocale_->count(); ++index) {
        // Rests on the same rule as the display languages: the data of each entry came from toRaw,
        // so it converts back to a locale.
        const auto option = speechRecognitionLocaleFromRaw(sttLocale_->itemData(index).toString());
        const QString label = speechRecognitionLocaleLabel(*option, language, localizer_);
        // Still offered: the choice also names the language of translation and clean-up.
        sttLocale_->setItemText(
            index, languages_.isSpeechLanguageRecognisable(*option)
                       ? label
                       : languages_.format(QStringLiteral("settings.general.sttLocale.unavailable"),
                                           {label}));
    }
    sttLocaleHint_->setText(text("settings.general.sttLocaleHint"));

    translationSection_->setTitle(text("settings.general.translation.section"));
    sourceLanguageLabel_->setText(text("settings.general.translation.sourceLanguage"));
    targetLanguageLabel_->setText(text("settings.general.translation.targetLanguage"));
    translationHint_->setText(text("settings.general.translation.hint"));
    commitShortcutLabel_->setText(text("settings.general.translation.commitShortcut.title"));
    // Positions 0 and 1 match the order in which buildTranslation added the two shortcuts.
    commitShortcut_->setItemText(0, text("settings.general.translation.commitShortcut.enter"));
    commitShortcut_->setItemText(1,
                                 text("settings.general.translation.commitShortcut.commandEnter"));
    commitShortcutHelp_->setText(text("settings.general.translation.commitShortcut.help"));
}

void SettingsGeneralPane::refreshValues() {
    // The three checkbox blockers last until the end of the function. Without them a differing
    // value would be sent back as if the user had clicked: with the box checked and the model at
    // false, setChecked(false) would emit toggled and call setLaunchAtLogin(false) from inside a
    // refresh.
    const QSignalBlocker launchBlocker(launchAtLogin_);
    launchAtLogin_->setChecked(general_.launchAtLogin());
    // No error becomes an empty text, which makes showOptional hide the line; the other optional
    // messages below work the same way.
    settings_form::showOptional(launchAtLoginError_, general_.launchAtLoginError().value_or(""));
    const QSignalBlocker statusBlocker(showStatusItem_);
    showStatusItem_->setChecked(general_.showStatusItem());
    const QSignalBlocker pasteBlocker(autoPaste_);
    autoPaste_->setChecked(general_.autoPaste());

    const bool accessibilityOn = accessibility_.isOn();
    accessibilityState_->setText(
        accessibilityOn ? QStringLiteral("✔ ") + text("settings.general.accessibility.on")
                        : QStringLiteral("✖ ") + text("settings.general.accessibility.off"));
    QPalette statePalette = accessibilityState_->palette();
    statePalette.setColor(QPalette::WindowText,
                          QColor(QString::fromLatin1(accessibilityOn ? "green" : "orange")));
    accessibilityState_->setPalette(statePalette);
    // The button and the explanation serve only to get the access turned on, so both go away once
    // it is on and the state line remains alone.
    turnOnAccessibility_->setVisible(!accessibilityOn);
    accessibilityHint_->setVisible(!accessibilityOn);

    // Each recorder is given its own hotkey and the other one's. All four calls belong together:
    // after a change to either hotkey, both recorders need the new value.
    hotkeyRecorder_->setConfiguration(general_.hotkeyConfiguration());
    hotkeyRecorder_->setOtherHotkey(general_.translationHotkeyConfiguration());
    translationHotkeyRecorder_->setConfiguration(general_.translationHotkeyConfiguration());
    translationHotkeyRecorder_->setOtherHotkey(general_.hotkeyConfiguration());
    settings_form::showOptional(hotkeyProblem_, general_.hotkeyProblem().value_or(""));
    settings_form::showOptional(translationHotkeyProblem_,
                                general_.translationHotkeyProblem().value_or(""));

    {
        // Emptying and refilling the menu moves its current index, for instance to 0 when the
        // first device is added, so signals are held back meanwhile. The stored device is selected
        // again below; if it is no longer in the list, the menu shows no selection.
        const QSignalBlocker blocker(inputDevice_);
        inputDevice_->clear();
        for (const AudioInputDevice& device : general_.audioInputDevices()) {
            inputDevice_->addItem(device.name, device.id);
        }
    }
    selectData(inputDevice_, general_.audioInputDeviceId());

    selectData(displayLanguage_, toRaw(languages_.displayLanguage()));
    // Compares with the language the settings were opened in, not the previous choice. Opened in
    // English, a switch to German shows the restart row, and a switch back to English hides it
    // again.
    restartRow_->setVisible(languages_.displayLanguage() != languages_.displayLanguageAtOpen());
    // isVisibleTo asks whether the row would show if the pane did, so the answer is right even
    // while the pane itself is hidden, when isVisible would be false. The row's own visibility
    // must be set first, as above. A relaunch error is thus dropped from view together with the
    // row.
    settings_form::showOptional(relaunchError_, restartRow_->isVisibleTo(this)
                                                    ? languages_.relaunchErrorMessage().value_or("")
                                                    : QString());
    selectData(sttLocale_, toRaw(languages_.sttLocale()));
    selectData(commitShortcut_, toRaw(translation_.translationComposerCommitShortcut()));
}

void SettingsGeneralPane::refreshTranslationLines() {
    {
        // Both menus are rebuilt from the languages now available, which loses their selection; it
        // is restored from the stored pair after this block.
        const QSignalBlocker sourceBlocker(sourceLanguage_);
        const QSignalBlocker targetBlocker(targetLanguage_);
        sourceLanguage_->clear();
        targetLanguage_->clear();
        // The entry for following the speech language is added to the source menu only, with a
        // null string as data. The selection below looks for that same value when the pair has no
        // explicit source.
        sourceLanguage_->addItem(text("settings.general.translation.followSpeechLanguage"),
                                 QString());
        for (const TranslationLanguage language : translation_.availableTranslationLanguages()) {
            sourceLanguage_->addItem(nativeName(language), toRaw(language));
            targetLanguage_->addItem(nativeName(language), toRaw(language));
        }
    }
    const TranslationLanguagePair& pair = translation_.translationLanguagePair();
    selectData(sourceLanguage_,
               pair.languageA.language ? toRaw(*pair.languageA.language) : QString());
    selectData(targetLanguage_, toRaw(pair.languageB));

    const std::optional<ResolvedTranslationLanguagePair> direction =
        translation_.resolvedTranslationDirection();
    // Without a resolved direction there is nothing to name, so both lines are hidden. They may
    // keep an old text, but it is set afresh before they show again.
    direction_->setVisible(direction.has_value());
    reverseHint_->setVisible(direction.has_value());
    if (direction) {
        const QString source = nativeName(direction->source);
        const QString target = nativeName(direction->target);
        direction_->setText(languages_.format(
            QStringLiteral("settings.general.translation.direction"), {source, target}));
        // The same two names in reverse order: if the line above gets English and Deutsch, this
        // one gets Deutsch and English.
        reverseHint_->setText(languages_.format(
            QStringLiteral("settings.general.translation.reverseHint"), {target, source}));
    }

    preparing_->setVisible(translation_.translationDownloading());
    QString status;
    const char* colour = "green";
    // A running download takes precedence over the pair's status, so the line never reports a
    // required download while the busy bar shows. With neither a download nor a known status, the
    // text stays empty and the line is hidden at the end.
    if (translation_.translationDownloading()) {
        status = text("settings.general.translation.preparing");
        colour = "";
    } else if (const auto pairStatus = translation_.translationPairStatus()) {
        switch (*pairStatus) {
        case TranslationPairStatus::installed:
            status = QStringLiteral("✔ ") + text("settings.general.translation.modelInstalled");
            break;
        case TranslationPairStatus::supported:
            status =
                QStringLiteral("⬇ ") + text("settings.general.translation.modelDownloadRequired");
            colour = "orange";
            break;
        case TranslationPairStatus::unsupported:
            status = QStringLiteral("✖ ") + text("settings.general.translation.modelUnsupported");
            colour = "red";
            break;
        }
    }
    QPalette palette = modelStatus_->palette();
    // The label's palette still holds the colour of the last refresh, so the neutral case takes
    // the pane's text colour instead. Otherwise a line that was orange before a download would
    // stay orange during it.
    palette.setColor(QPalette::WindowText, *colour ? QColor(QString::fromLatin1(colour))
                                                   : this->palette().color(QPalette::WindowText));
    modelStatus_->setPalette(palette);
    settings_form::showOptional(modelStatus_, status);
    settings_form::showOptional(translationError_, translation_.translationError().value_or(""));
}

} // namespace pemroy
