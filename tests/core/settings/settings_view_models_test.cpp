/*
 * Drives the settings window's view models against simulated platform services and checks what
 * each change stores, which events it posts and what message it leaves. The fixture builds the
 * view models on the first call to model(), so stored values and simulated failures that opening
 * should meet must be set before that call. Results are read from the view models, from the live
 * settings and from a second store opened over the same INI file. Work that finishes later is
 * moved on with settle(), or with a spin helper where the test must see it end. Cases that need
 * another history database or a fresh rig for each row build view models of their own.
 */
#include "core/settings/settings_view_models.h"

#include "core/coding/settings_keys.h"
#include "core/localization/format_localized.h"
#include "core/settings/settings_test_rig.h"
#include "core/storage/raw_sqlite.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "support/file_rights.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::SettingsRig;

// The window's services with another history in place of the rig's.
SettingsViewModels::Services withDatabase(const SettingsViewModels::Services& services,
                                          Database& database) {
    // The initialisers are positional, so they must follow the order of the members in Services.
    // The tests declare the replacement database before the view models that use it, so it is
    // destroyed after them.
    return {services.settings,
            services.localizer,
            services.events,
            services.hotkeys,
            services.systemLanguages,
            services.loginItem,
            services.relauncher,
            services.listMicrophones,
            services.speechModels,
            services.translationService,
            services.translationAvailability,
            database,
            services.pasteboard,
            services.makeDiagnosticsReport,
            services.chooseSaveFile,
            services.permissions};
}

mode_t modeOf(const QString& path) {
    // Zeroed first: if stat() fails, the result is 0 and a comparison with 0600 fails instead of
    // reading garbage.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the nine permission bits and drops the file type, so a regular file's 0100600 becomes
    // 0600.
    return info.st_mode & 0777;
}

// Holds one rig and at most one set of view models per test. The tests see the stored state
// through the two helpers that read the INI file again, and the notifications through changes_.
class SettingsViewModelsTest : public ::testing::Test {
protected:
    // Builds on the first call and returns the same object afterwards. A bare model() in a test
    // therefore marks the moment the window opens.
    SettingsViewModels& model() {
        if (!model_) {
            model_ = rig_.makeViewModels();
            // One counter serves all five view models. A test that wants to count a single action
            // sets changes_ to 0 just before it.
            const auto count = [this] { ++changes_; };
            QObject::connect(&model_->languages(), &LanguageSettingsViewModel::changed, count);
            QObject::connect(&model_->general(), &GeneralSettingsViewModel::changed, count);
            QObject::connect(&model_->translation(), &TranslationSettingsViewModel::changed, count);
            QObject::connect(&model_->engine(), &EngineSettingsViewModel::changed, count);
            QObject::connect(&model_->privacy(), &PrivacySettingsViewModel::changed, count);
        }
        return *model_;
    }
    // What a restart would read: a fresh store over the same INI file.
    QVariant storedAfterRestart(const QString& key) const {
        UserDefaults defaults(rig_.platformScope.settingsPath());
        // A missing key gives an invalid QVariant, which converts to false, 0 or an empty string.
        // A check for false alone therefore does not tell a stored false from an absent key.
        return defaults.object(key).value_or(QVariant());
    }
    QStringList storedKeys() const {
        // Opened with QSettings directly so that the whole key list of the file can be compared,
        // not just the keys a test knows of.
        QSettings file(rig_.platformScope.settingsPath(), QSettings::IniFormat);
        return file.allKeys();
    }

    // Declared before model_: members are destroyed in reverse order, so the view models go before
    // the services they were built from.
    SettingsRig rig_;
    std::unique_ptr<SettingsViewModels> model_;
    // Counts the changed signals of all five view models since model() was first called or since a
    // test last reset it.
    int changes_ = 0;
};

// Opening must cope with stored values it cannot show as they are, yet leave them in the file. The
// microphone half of the name is covered by OpeningWithAnUnpluggedMicrophoneStoresTheDefault.
TEST_F(SettingsViewModelsTest, OpeningWritesOnlyTheLoginItemStateAndAMissingMicrophone) {
    UserDefaults& defaults = *rig_.platformScope->defaults;
    // The window shows 45 days as thirtyDays, but 45 must still be in the file after opening; only
    // a choice by the user may replace it.
    defaults.setInteger(settings_keys::historyRetentionDays, 45);
    // Text that does not parse is shown as the default pair, and opening does not remove its key.
    defaults.setString(settings_keys::translationLanguagePair, u"not json"_s);
    rig_.settings.addVocabularyTerm(u"Kubernetes"_s, std::nullopt);
    // The revision is what gets compared after opening: a different one would mean that the
    // vocabulary had been written again.
    const VocabularyDocument before = rig_.settings.vocabularyDocument();
    const QStringList keysBefore = storedKeys();

    model();

    EXPECT_EQ(model().privacy().historyRetentionPeriod(), HistoryRetentionPeriod::thirtyDays);
    EXPECT_EQ(storedAfterRestart(settings_keys::historyRetentionDays).toLongLong(), 45);
    EXPECT_EQ(model().translation().translationLanguagePair(), TranslationLanguagePair{});
    EXPECT_EQ(rig_.settings.vocabularyDocument().revision, before.revision);
    // The login item's real state is stored; nothing else appears.
    QStringList keysAfter = storedKeys();
    // Taken out of both lists, because the key may be absent before opening and present after it.
    // removeAll() on a list without the key does nothing, so the remaining keys must match
    // exactly.
    keysAfter.removeAll(settings_keys::launchAtLogin);
    QStringList expected = keysBefore;
    expected.removeAll(settings_keys::launchAtLogin);
    EXPECT_EQ(keysAfter, expected);
    EXPECT_FALSE(storedAfterRestart(settings_keys::launchAtLogin).toBool());
}

// Each setter is called once with a value, then the file is read as a restart would read it. This
// pins the stored form of every listed key, which existing settings files depend on.
TEST_F(SettingsViewModelsTest, EachRuleStoresItsKeyInItsStoredForm) {
    int hotkeyPosts = 0;
    int translationHotkeyPosts = 0;
    int statusItemPosts = 0;
    int speechLanguagePosts = 0;
    // Connected before the first model() call, so a post made while the window opens would be
    // counted too. The expected count of 1 covers the opening and the change together.
    QObject::connect(&rig_.events, &ApplicationEvents::hotkeyDidChange, [&] { ++hotkeyPosts; });
    QObject::connect(&rig_.events, &ApplicationEvents::translationHotkeyDidChange,
                     [&] { ++translationHotkeyPosts; });
    QObject::connect(&rig_.events, &ApplicationEvents::statusItemVisibilityDidChange,
                     [&] { ++statusItemPosts; });
    QObject::connect(&rig_.events, &ApplicationEvents::speechLanguageDidChange,
                     [&] { ++speechLanguagePosts; });

    model().general().setAutoPaste(false);
    model().general().setShowStatusItem(false);
    // One call fills two keys, 2 for the key code and 0x1000 for the modifiers, but must post a
    // single event.
    model().general().setHotkeyConfiguration({2, 0x1000});
    model().general().setTranslationHotkeyConfiguration({3, 0x900});
    model().translation().setTranslationComposerCommitShortcut(
        TranslationComposerCommitShortcut::commandEnter);
    // Writes two keys: displayLanguage as "en" and preferredLanguagesOverride as a list holding
    // "en".
    model().languages().setDisplayLanguage(DisplayLanguage::english);
    model().languages().setSttLocale(SpeechRecognitionLocale::spanish);
    model().privacy().setSaveHistory(true);
    model().privacy().setFocusedTextContext(true);
    // Keeping the history forever is stored as 0 days, so 0 must not be read as "delete at once".
    model().privacy().setHistoryRetentionPeriod(HistoryRetentionPeriod::forever);
    model().general().setAudioInputDeviceId(u"sim-microphone"_s);
    // Lets pending work run before the file is read and the posts are counted.
    SettingsRig::settle();

    struct Expected {
        QString key;
        QVariant value;
    };
    const Expected expected[] = {
        {settings_keys::autoPaste, false},
        {settings_keys::showStatusItem, false},
        {settings_keys::hotkeyKeyCode, 2},
        {settings_keys::hotkeyModifierFlags, 0x1000},
        {settings_keys::translationHotkeyKeyCode, 3},
        {settings_keys::translationHotkeyModifierFlags, 0x900},
        {settings_keys::translationComposerCommitShortcut, u"commandEnter"_s},
        {settings_keys::displayLanguage, u"en"_s},
        {settings_keys::preferredLanguagesOverride, QStringList{u"en"_s}},
        {settings_keys::sttLocale, u"es-ES"_s},
        {settings_keys::saveHistory, true},
        {settings_keys::focusedTextContext, true},
        {settings_keys::historyRetentionDays, 0},
        {settings_keys::audioInputDeviceId, u"sim-microphone"_s},
    };
    for (const Expected& e : expected) {
        const QVariant stored = storedAfterRestart(e.key);
        // Compared as text, so the type that the INI file gives back does not matter: 0x1000 is
        // "4096" on both sides and false is "false".
        EXPECT_EQ(stored.toString(), e.value.toString()) << e.key.toStdString();
        // A QStringList converts to a string only when it holds exactly one item; a longer one
        // gives an empty string. Lists are therefore compared as lists as well.
        if (e.value.typeId() == QMetaType::QStringList) {
            EXPECT_EQ(stored.toStringList(), e.value.toStringList()) << e.key.toStdString();
        }
    }
    EXPECT_EQ(hotkeyPosts, 1);
    EXPECT_EQ(translationHotkeyPosts, 1);
    EXPECT_EQ(statusItemPosts, 1);
    EXPECT_EQ(speechLanguagePosts, 1);
}

// A hotkey that does not work says why, in the display language chosen now; recording its chord
// again registers it once it is free, and the message goes.
TEST_F(SettingsViewModelsTest, EachHotkeySaysWhetherItWorksAndRecordingItAgainRegistersIt) {
    // The reference form of dynamic_cast throws std::bad_cast if the rig holds another kind of
    // backend, so the test stops here instead of using a null pointer.
    auto& backend = dynamic_cast<SimHotkeyBackend&>(*rig_.platformScope->hotkeys);
    const HotkeyConfiguration dictation = rig_.settings.hotkeyConfiguration();
    const HotkeyConfiguration translation = rig_.settings.translationHotkeyConfiguration();
    // The two chords are refused for different reasons so that their messages can be told apart:
    // alreadyInUse gives the "inUseElsewhere" text, invalidKey the "refused" text.
    backend.refuse(dictation.keyCode, dictation.modifierFlags, HotkeyStatus::alreadyInUse);
    backend.refuse(translation.keyCode, translation.modifierFlags, HotkeyStatus::invalidKey);
    EXPECT_FALSE(model().general().hotkeyProblem()) << "nothing asked for yet";
    // The view models exist already, so the checks that follow also show that they pick up a
    // registration result that comes after opening.
    rig_.hotkeys.registerHotkeys();
    EXPECT_EQ(model().general().hotkeyProblem(),
              test::text(u"settings.general.hotkeyState.inUseElsewhere"_s));
    EXPECT_EQ(model().general().translationHotkeyProblem(),
              test::text(u"settings.general.hotkeyState.refused"_s));
    // The hotkeys are not registered again here. The same failure must read in Japanese merely
    // because the language changed.
    model().languages().setDisplayLanguage(DisplayLanguage::japanese);
    EXPECT_EQ(
        model().general().hotkeyProblem(),
        test::text(u"settings.general.hotkeyState.inUseElsewhere"_s, DisplayLanguage::japanese));

    // Recorded again while still held elsewhere: still refused, and said so.
    model().general().setHotkeyConfiguration(dictation);
    EXPECT_TRUE(model().general().hotkeyProblem());

    backend.allow(dictation.keyCode, dictation.modifierFlags);
    // Clears the signals counted so far, among them the one-off changes from building and from the
    // new language, so that the next call is counted alone.
    changes_ = 0;
    int posts = 0;
    QObject::connect(&rig_.events, &ApplicationEvents::hotkeyDidChange, [&] { ++posts; });
    // The chord equals the stored one, so nothing is stored and no event is posted. The call must
    // still ask the backend again, and it signals once because the message went away.
    model().general().setHotkeyConfiguration(dictation);
    EXPECT_FALSE(model().general().hotkeyProblem());
    EXPECT_TRUE(backend.isRegistered(dictation.keyCode, dictation.modifierFlags));
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(posts, 0) << "the stored hotkey did not change";
    // The backend still refuses the translation chord, and success with the dictation hotkey must
    // not hide that.
    EXPECT_TRUE(model().general().translationHotkeyProblem());

    // The window opened again asks for every missing one.
    backend.allow(translation.keyCode, translation.modifierFlags);
    // Registers what is still missing without any chord being recorded.
    model().general().retryMissingHotkeys();
    EXPECT_FALSE(model().general().translationHotkeyProblem());
    EXPECT_TRUE(backend.isRegistered(translation.keyCode, translation.modifierFlags));
}

// Covers two kinds of call that must stay silent: setting a value to what it already is, and
// setting a hotkey that is not accepted.
TEST_F(SettingsViewModelsTest, RepeatedAndRefusedValuesNotifyNobody) {
    const HotkeyConfiguration hotkey = model().general().hotkeyConfiguration();
    int posts = 0;
    QObject::connect(&rig_.events, &ApplicationEvents::hotkeyDidChange, [&] { ++posts; });
    // Reset after the view models are built, so that only the five calls below can raise it.
    changes_ = 0;

    model().general().setAutoPaste(model().general().autoPaste());
    model().general().setHotkeyConfiguration(hotkey);
    // A key with no modifier flags and a key with only 0x200 are both turned down without a
    // signal. The earlier hotkey stays in the window and in the settings, whereas 0x1000 and 0x900
    // are accepted in the test of stored forms.
    model().general().setHotkeyConfiguration({2, 0});
    model().general().setHotkeyConfiguration({2, 0x200});
    model().general().setShowStatusItem(model().general().showStatusItem());

    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(model().general().hotkeyConfiguration(), hotkey);
    EXPECT_EQ(rig_.settings.hotkeyConfiguration(), hotkey);
    // autoPaste is written on every assignment, even of the same value.
    EXPECT_TRUE(rig_.platformScope->defaults->hasStoredValue(settings_keys::autoPaste));
}

// The switch follows what the system really did, not what was asked for: a failed registration
// puts it back to off, in the window and in the store.
TEST_F(SettingsViewModelsTest, LoginItemFailureRevertsAndShowsTheReason) {
    simLoginItem().setRegisterError(u"read-only folder"_s);
    model().general().setLaunchAtLogin(true);
    EXPECT_FALSE(model().general().launchAtLogin());
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(model().general().launchAtLoginError());
    EXPECT_TRUE(model().general().launchAtLoginError()->contains(u"read-only folder"_s));
    EXPECT_FALSE(storedAfterRestart(settings_keys::launchAtLogin).toBool());

    // With the failure lifted, the same call must succeed and also remove the message that the
    // first attempt left.
    simLoginItem().setRegisterError(std::nullopt);
    model().general().setLaunchAtLogin(true);
    EXPECT_TRUE(model().general().launchAtLogin());
    EXPECT_FALSE(model().general().launchAtLoginError());
    EXPECT_TRUE(storedAfterRestart(settings_keys::launchAtLogin).toBool());
}

// The reason names the autostart entry's path under the home folder: the user sees it, the
// log (and so the diagnostics report) does not.
TEST_F(SettingsViewModelsTest, ALoginItemFailureIsLoggedWithoutItsPath) {
    // The path sits in the middle of the error text, so a log that copied the reason as it stands
    // would be caught below.
    const QString entry = u"/home/someone/.config/autostart/org.pemroy.Pemroy.desktop"_s;
    simLoginItem().setRegisterError(u"Cannot write "_s + entry + u": Permission denied"_s);
    model().general().setLaunchAtLogin(true);
    ASSERT_TRUE(model().general().launchAtLoginError());
    EXPECT_TRUE(model().general().launchAtLoginError()->contains(entry));
    const QStringList lines = rig_.platformScope->logStore->recentLines(50);
    // Checked before the loop: an empty log would pass the loop without proving anything.
    EXPECT_TRUE(lines.join(u'\n').contains(u"Login item change failed"_s));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u"/home/someone"_s)) << line.toStdString();
    }
}

// The message about a failed relaunch belongs to a language change that is waiting for a restart.
// Once the language is again the one the window opened with, the message must go without another
// relaunch.
TEST_F(SettingsViewModelsTest, DisplayLanguageBackToTheOpeningOneClearsTheRelaunchFailure) {
    simRelauncher().setLaunchError(u"no shell"_s);
    model().languages().setDisplayLanguage(DisplayLanguage::korean);
    model().languages().relaunchApp();
    // The text is in Korean, the language just chosen, not in the one the window opened with.
    EXPECT_EQ(model().languages().relaunchErrorMessage(),
              test::text(u"settings.general.relaunchFailed"_s, DisplayLanguage::korean));
    model().languages().setDisplayLanguage(model().languages().displayLanguageAtOpen());
    EXPECT_FALSE(model().languages().relaunchErrorMessage());
}

// Separates two reasons for a stored microphone not being listed. While the sound server cannot be
// reached, the default is only shown and "usb" stays stored; when the server answers without that
// device, the default is stored.
TEST_F(SettingsViewModelsTest, MicrophoneChoiceSurvivesASoundServerThatIsDown) {
    simAudioInput().setMicrophones({{u"usb"_s, u"USB Mic"_s}, {u"sim-microphone"_s, u"Sim"_s}},
                                   u"sim-microphone"_s);
    rig_.platformScope->defaults->setString(settings_keys::audioInputDeviceId, u"usb"_s);
    simAudioInput().setSoundServerReachable(false);

    model();
    EXPECT_EQ(model().general().audioInputDeviceId(), AudioInputDevice::kSystemDefaultId);
    // The single entry is the system default, which is offered even when no device can be listed.
    EXPECT_EQ(model().general().audioInputDevices().size(), 1);
    EXPECT_EQ(storedAfterRestart(settings_keys::audioInputDeviceId).toString(), u"usb"_s);

    simAudioInput().setSoundServerReachable(true);
    model().general().refreshAudioInputDevices();
    EXPECT_EQ(model().general().audioInputDeviceId(), u"usb"_s);
    // The system default and the two microphones make three, and the kept choice is shown again
    // without the user doing anything.
    EXPECT_EQ(model().general().audioInputDevices().size(), 3);

    // Unplugged is another matter: the choice falls back to the default, stored.
    simAudioInput().setMicrophones({{u"sim-microphone"_s, u"Sim"_s}}, u"sim-microphone"_s);
    // The server is reachable now and its list has no "usb", so this refresh, unlike the opening
    // above, overwrites the stored choice.
    model().general().refreshAudioInputDevices();
    EXPECT_EQ(model().general().audioInputDeviceId(), AudioInputDevice::kSystemDefaultId);
    EXPECT_EQ(storedAfterRestart(settings_keys::audioInputDeviceId).toString(),
              AudioInputDevice::kSystemDefaultId);
}

// The server is not set as unreachable here, so an unlisted device counts as unplugged and opening
// itself replaces "gone" with the default.
TEST_F(SettingsViewModelsTest, OpeningWithAnUnpluggedMicrophoneStoresTheDefault) {
    rig_.platformScope->defaults->setString(settings_keys::audioInputDeviceId, u"gone"_s);
    model();
    EXPECT_EQ(model().general().audioInputDeviceId(), AudioInputDevice::kSystemDefaultId);
    EXPECT_EQ(storedAfterRestart(settings_keys::audioInputDeviceId).toString(),
              AudioInputDevice::kSystemDefaultId);
}

// ---- Translation languages ----

class SettingsTranslationTest : public SettingsViewModelsTest {
protected:
    // A pair of twice the same language is resolved through this list. With en-US after ja-JP a
    // Japanese pair is accepted; with ja-JP alone it is refused, as a later test shows.
    void SetUp() override { simLanguages().setPreferredLanguages({u"ja-JP"_s, u"en-US"_s}); }
    // An empty first language stands for the pair that follows the speech language.
    static TranslationLanguagePair pair(std::optional<TranslationLanguage> a,
                                        TranslationLanguage b) {
        return {a ? TranslationPairLanguage::explicitLanguage(*a)
                  : TranslationPairLanguage::followSpeechLanguage(),
                b};
    }
};

// Picks the first and then the second language, as a user would, and checks that the window, the
// store and the error agree whatever the model's status is.
TEST_F(SettingsTranslationTest, AChoiceIsStoredOnlyOnceItsModelIsReady) {
    struct Case {
        const char* name;
        TranslationLanguage a;
        TranslationLanguage b;
        // Empty means that no status is set for the pair, as for Japanese with Japanese, which is
        // not translated into itself.
        std::optional<TranslationPairStatus> status;
        bool stored;
        // The key of the expected error text, or nullptr when no error may be shown.
        const char* error;
    };
    const Case cases[] = {
        {"installed", TranslationLanguage::english, TranslationLanguage::spanish,
         TranslationPairStatus::installed, true, nullptr},
        {"same language resolves through the preferred ones", TranslationLanguage::japanese,
         TranslationLanguage::japanese, std::nullopt, true, nullptr},
        {"unsupported", TranslationLanguage::korean, TranslationLanguage::spanish,
         TranslationPairStatus::unsupported, false,
         "settings.general.translation.error.unsupported"},
        {"downloadable, prepared", TranslationLanguage::spanish, TranslationLanguage::korean,
         TranslationPairStatus::supported, true, nullptr},
    };
    for (const Case& c : cases) {
        // A rig for each row keeps a stored pair or a status from reaching the next one. SetUp()
        // prepared the fixture's own rig, so the preferred languages are set again for this one.
        SettingsRig rig;
        simLanguages().setPreferredLanguages({u"ja-JP"_s, u"en-US"_s});
        if (c.status) {
            simTranslation().setStatus(toRaw(c.a), toRaw(c.b), *c.status);
        }
        const std::unique_ptr<SettingsViewModels> model = rig.makeViewModels();
        // Choosing the first language is a complete choice in itself: the second is still English,
        // so the Korean row passes through Korean with English on its way.
        model->translation().selectTranslationLanguageA(
            TranslationPairLanguage::explicitLanguage(c.a));
        SettingsRig::settle();
        model->translation().selectTranslationLanguageB(c.b);
        SettingsRig::settle();
        // A downloadable pair is stored only after its preparation ends, so the checks must wait
        // for that. The other rows pass at once if nothing is downloading.
        ASSERT_TRUE(test::spinUntil([&] { return !model->translation().translationDownloading(); }))
            << c.name;
        SettingsRig::settle();
        const TranslationLanguagePair chosen = pair(c.a, c.b);
        // Compares with the full choice instead of the pair at the start, because the step through
        // the first language may already have stored a pair of its own.
        EXPECT_EQ(rig.settings.translationLanguagePair() == chosen, c.stored) << c.name;
        // Holds for refused choices too: the window must return to whatever is stored and not keep
        // showing the refused pair.
        EXPECT_EQ(model->translation().translationLanguagePair(),
                  rig.settings.translationLanguagePair())
            << c.name;
        EXPECT_EQ(model->translation().translationError(),
                  c.error ? std::optional<QString>(test::text(QString::fromLatin1(c.error)))
                          : std::nullopt)
            << c.name;
    }
}

TEST_F(SettingsTranslationTest, ASameLanguagePairThatCannotResolveIsRefused) {
    // Leaves no second preferred language to translate into, so Japanese with Japanese has no
    // target.
    simLanguages().setPreferredLanguages({u"ja-JP"_s});
    model().translation().selectTranslationLanguageA(
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::japanese));
    SettingsRig::settle();
    model().translation().selectTranslationLanguageB(TranslationLanguage::japanese);
    SettingsRig::settle();
    EXPECT_EQ(model().translation().translationError(),
              test::text(u"settings.general.translation.error.sameLanguage"_s));
    // The refused second language is undone in the window, so it is English again, the value it
    // had before the choice.
    EXPECT_EQ(model().translation().translationLanguagePair(),
              rig_.settings.translationLanguagePair());
    EXPECT_EQ(model().translation().translationLanguagePair().languageB,
              TranslationLanguage::english);
}

// The first choice needs a preparation, which is held open while the second is made and stored.
// When the first one then fails, its late result must change nothing.
TEST_F(SettingsTranslationTest, OnlyTheLatestOfOverlappingChoicesStoresOrReverts) {
    simTranslation().setStatus(u"es"_s, u"en"_s, TranslationPairStatus::supported);
    simTranslation().setStatus(u"ko"_s, u"en"_s, TranslationPairStatus::installed);
    model();
    // Keeps preparations pending until release(), so the order of the two choices does not depend
    // on timing.
    simTranslation().hold();
    model().translation().selectTranslationLanguageA(
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::spanish));
    SettingsRig::settle();
    EXPECT_TRUE(model().translation().translationDownloading());
    // The second choice is installed and stored while the first still prepares.
    model().translation().selectTranslationLanguageA(
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::korean));
    SettingsRig::settle();
    EXPECT_EQ(rig_.settings.translationLanguagePair(),
              pair(TranslationLanguage::korean, TranslationLanguage::english));
    // The flag covers the first choice's preparation, which is still running although the newer
    // pair is already stored.
    EXPECT_TRUE(model().translation().translationDownloading());

    // Set while the preparation is held, so the release makes the first choice end in failure.
    simTranslation().setPreparationError(
        TranslationEngineError(TranslationEngineError::Kind::failed, u"cancelled"_s));
    simTranslation().release();
    ASSERT_TRUE(test::spinUntil([&] { return !model().translation().translationDownloading(); }));
    // The earlier choice's failure neither reverts the later one nor reports.
    EXPECT_EQ(model().translation().translationLanguagePair(),
              pair(TranslationLanguage::korean, TranslationLanguage::english));
    EXPECT_EQ(rig_.settings.translationLanguagePair(),
              model().translation().translationLanguagePair());
    EXPECT_FALSE(model().translation().translationError());
}

// The pair in the store can change while the window is open. A new choice must start from the
// stored pair, and a failure must go back to it, not to what the window last showed.
TEST_F(SettingsTranslationTest, AFailedPreparationRevertsToTheStoredPair) {
    simTranslation().setStatus(u"es"_s, u"en"_s, TranslationPairStatus::supported);
    simTranslation().setPreparationError(
        TranslationEngineError(TranslationEngineError::Kind::failed, u"cancelled"_s));
    model();
    // The tray menu chose another pair meanwhile.
    const TranslationLanguagePair fromTray =
        pair(TranslationLanguage::japanese, TranslationLanguage::korean);
    // Written straight to the settings, so the window is not involved, just as with a choice in
    // the tray menu.
    rig_.settings.setTranslationLanguagePair(fromTray);
    model().translation().selectTranslationLanguageA(
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::spanish));
    // Built on the stored pair, not on the one the window showed.
    EXPECT_EQ(model().translation().translationLanguagePair().languageB,
              TranslationLanguage::korean);
    simTranslation().setStatus(u"es"_s, u"ko"_s, TranslationPairStatus::supported);
    ASSERT_TRUE(
        test::spinUntil([&] { return model().translation().translationError().has_value(); }));
    SettingsRig::settle();
    // The choice of Spanish showed Spanish with Korean; after the failure it is Japanese with
    // Korean again, as stored.
    EXPECT_EQ(model().translation().translationLanguagePair(), fromTray);
    EXPECT_EQ(model().translation().translationError(),
              test::text(u"settings.general.translation.error.prepareFailed"_s));
}

TEST_F(SettingsTranslationTest, ReopeningShowsAPairChosenInTheTrayMenu) {
    model();
    const TranslationLanguagePair fromTray =
        pair(TranslationLanguage::english, TranslationLanguage::spanish);
    // Goes round the view model on purpose; the reload that follows is what brings the pair into
    // the window.
    rig_.settings.setTranslationLanguagePair(fromTray);
    model().translation().reloadStoredTranslationPair();
    EXPECT_EQ(model().translation().translationLanguagePair(), fromTray);
}

// A pair whose first language follows the speech language needs the new language's model once
// the speech language changes: it is prepared, or the tab says why not.
TEST_F(SettingsTranslationTest, ANewSpeechLanguagePreparesThePairThatFollowsIt) {
    struct Case {
        const char* name;
        bool preparationFails;
        std::optional<TranslationPairStatus> status;
        std::optional<QString> error;
    };
    // Both rows start from a pair that can be downloaded. Success ends as installed; failure
    // leaves it as supported, with an error text used for a change of the speech language.
    const Case cases[] = {
        {"prepared", false, TranslationPairStatus::installed, std::nullopt},
        {"refused", true, TranslationPairStatus::supported,
         test::text(u"settings.general.translation.error.sttChangePrepareFailed"_s)},
    };
    for (const Case& c : cases) {
        SettingsRig rig;
        simLanguages().setPreferredLanguages({u"ja-JP"_s, u"en-US"_s});
        // Spanish becomes the speech language below and the second language is English, so es to
        // en is the pair that will need its model.
        simTranslation().setStatus(u"es"_s, u"en"_s, TranslationPairStatus::supported);
        if (c.preparationFails) {
            simTranslation().setPreparationError(
                TranslationEngineError(TranslationEngineError::Kind::failed, u"cancelled"_s));
        }
        const std::unique_ptr<SettingsViewModels> models = rig.makeViewModels();
        // The premise of the test: with an explicit first language, a new speech language would
        // not alter the pair and the checks would mean nothing.
        ASSERT_TRUE(
            models->translation().translationLanguagePair().languageA.isFollowSpeechLanguage());
        models->languages().setSttLocale(SpeechRecognitionLocale::spanish);
        SettingsRig::settle();
        ASSERT_TRUE(test::spinUntil([&] {
            return !models->translation().translationDownloading();
        })) << c.name;
        SettingsRig::settle();
        EXPECT_EQ(models->translation().translationPairStatus(), c.status) << c.name;
        EXPECT_EQ(models->translation().translationError(), c.error) << c.name;
    }
}

// ---- Speech model ----

TEST_F(SettingsViewModelsTest, SpeechModelDownloadReportsFailuresAndNeverRunsTwice) {
    // Set before model(), so that opening finds en-US chosen without its model.
    simSpeechEngine().setInstalledLocales({});
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    model();
    EXPECT_FALSE(model().engine().speechModelInstalled());

    // The task is kept so that the test can await its end after failing the download from outside.
    QCoro::Task<void> first = model().engine().downloadSpeechModel();
    SettingsRig::settle();
    EXPECT_TRUE(model().engine().speechModelDownloading());
    // A call during a running download returns a finished task and makes no second request, so the
    // count stays at 1.
    QCoro::Task<void> second = model().engine().downloadSpeechModel();
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(simSpeechEngine().installationRequestCount(), 1);

    // Ends the pending download with an error whose text must reach the user inside the message.
    simSpeechEngine().latestDownload()->fail(
        std::make_exception_ptr(PlatformError(u"disk full"_s)));
    ASSERT_TRUE(test::spinUntilReady(first));
    EXPECT_FALSE(model().engine().speechModelDownloading());
    ASSERT_TRUE(model().engine().speechModelError());
    EXPECT_TRUE(model().engine().speechModelError()->contains(u"disk full"_s));

    // A download that ends without an error but installs nothing is no success either.
    simSpeechEngine().setNothingToInstall(true);
    QCoro::Task<void> third = model().engine().downloadSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(third));
    EXPECT_FALSE(model().engine().speechModelInstalled());
    // The general failure text has a %@ placeholder, which is filled here with the sentence that
    // nothing was installed.
    EXPECT_EQ(model().engine().speechModelError(),
              test::text(u"settings.error.speechModelDownloadFailed"_s)
                  .replace(u"%@"_s, test::text(u"settings.engine.speechModel.nothingInstalled"_s)));

    simSpeechEngine().setNothingToInstall(false);
    // A success after two failures must also clear the message that they left.
    QCoro::Task<void> fourth = model().engine().downloadSpeechModel();
    SettingsRig::settle();
    simSpeechEngine().latestDownload()->complete();
    ASSERT_TRUE(test::spinUntilReady(fourth));
    EXPECT_TRUE(model().engine().speechModelInstalled());
    EXPECT_FALSE(model().engine().speechModelError());
}

TEST_F(SettingsViewModelsTest, ChangingTheSpeechLanguageChecksItsModel) {
    // Only en-US is installed, so going from Japanese to English and on to Korean must turn the
    // flag on and then off again.
    simSpeechEngine().setInstalledLocales({u"en-US"_s});
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"ja-JP"_s);
    model();
    EXPECT_FALSE(model().engine().speechModelInstalled());
    model().languages().setSttLocale(SpeechRecognitionLocale::english);
    SettingsRig::settle();
    EXPECT_TRUE(model().engine().speechModelInstalled());
    model().languages().setSttLocale(SpeechRecognitionLocale::korean);
    SettingsRig::settle();
    EXPECT_FALSE(model().engine().speechModelInstalled());
}

// ---- Privacy ----

TEST_F(SettingsViewModelsTest, DeletingTheHistoryRemovesTheDismissedCandidatesOrSaysItFailed) {
    // Gives the deletion something to remove, so that the missing key afterwards is a result and
    // not the starting state.
    rig_.settings.setDismissedCorrectionPatternIds({u"abc"_s});
    int learningResets = 0;
    // Counts the signal that learning data is gone, which may be sent only when the deletion
    // succeeded.
    QObject::connect(&model().privacy(), &PrivacySettingsViewModel::learningDataDeleted,
                     [&] { ++learningResets; });
    model().privacy().deleteAllData();
    EXPECT_FALSE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
    EXPECT_EQ(learningResets, 1);
    EXPECT_FALSE(model().privacy().deleteErrorMessage());

    rig_.settings.setDismissedCorrectionPatternIds({u"abc"_s});
    // A closed database makes the deletion fail. The dismissed ids must then stay and no signal
    // may follow, so the count remains 1: the ids may go only once the history has gone.
    rig_.database.close();
    model().privacy().deleteAllData();
    EXPECT_EQ(model().privacy().deleteErrorMessage(),
              test::text(u"settings.privacy.deleteFailed"_s));
    EXPECT_TRUE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
    EXPECT_EQ(learningResets, 1);
}

TEST_F(SettingsViewModelsTest, ARefusedCopyLeavesTheClipboardAsItWas) {
    simPasteboard().setText(u"what the user copied"_s);
    // Refuses one write only, so the second copy below goes through.
    simPasteboard().setRefusedWrites(1);
    QCoro::Task<void> refused = model().privacy().copyDiagnosticsToClipboard();
    ASSERT_TRUE(test::spinUntilReady(refused));
    EXPECT_EQ(simPasteboard().string(), u"what the user copied"_s);
    EXPECT_TRUE(model().privacy().diagnosticsExportMessageIsError());
    EXPECT_EQ(model().privacy().diagnosticsExportMessage(),
              test::text(u"settings.privacy.diagnostics.clipboardFailure"_s));

    rig_.report = u"diagnostics ✓"_s;
    QCoro::Task<void> copied = model().privacy().copyDiagnosticsToClipboard();
    ASSERT_TRUE(test::spinUntilReady(copied));
    // Two reports for two attempts: the text is made anew each time, and the refused copy does not
    // leave one to be reused.
    EXPECT_EQ(rig_.reportsMade, 2);
    EXPECT_EQ(simPasteboard().string(), u"diagnostics ✓"_s);
    EXPECT_FALSE(model().privacy().diagnosticsExportMessageIsError());
}

TEST_F(SettingsViewModelsTest, ExportWritesTheReportAndNamesOnlyTheFile) {
    const QString folder = rig_.platformScope.directory();
    struct Case {
        const char* name;
        // Empty stands for a save panel that the user cancelled.
        std::optional<QString> path;
        // Empty means that the text is not compared, only whether it is an error.
        std::optional<QString> message;
        bool isError;
    };
    // The rows share one set of view models and depend on their order: the cancelled export
    // expects the success line left by the row before it.
    const Case cases[] = {
        {"saved", folder + u"/report.txt"_s,
         test::text(u"settings.privacy.diagnostics.exportSuccess"_s)
             .replace(u"%@"_s, u"report.txt"_s),
         false},
        {"cancelled keeps the line", std::nullopt,
         test::text(u"settings.privacy.diagnostics.exportSuccess"_s)
             .replace(u"%@"_s, u"report.txt"_s),
         false},
        {"unwritable folder", folder + u"/missing/report.txt"_s, std::nullopt, true},
    };
    rig_.report = u"diagnostics ✓"_s;
    for (const Case& c : cases) {
        rig_.savePath = c.path;
        QCoro::Task<void> exported = model().privacy().exportDiagnosticsToFile();
        ASSERT_TRUE(test::spinUntilReady(exported)) << c.name;
        // The busy flag must be off after a save, a cancel and a failure alike, or the window
        // would stay busy.
        EXPECT_FALSE(model().privacy().isExportingDiagnostics()) << c.name;
        EXPECT_EQ(model().privacy().diagnosticsExportMessageIsError(), c.isError) << c.name;
        if (c.message) {
            EXPECT_EQ(model().privacy().diagnosticsExportMessage(), c.message) << c.name;
        }
    }
    // Read after all rows, so it also shows that neither the cancelled nor the failed export
    // touched the saved file. The check mark proves that it is written as UTF-8.
    QFile written(folder + u"/report.txt"_s);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), u"diagnostics ✓"_s);
    EXPECT_TRUE(rig_.savePanelProposedName.startsWith(u"Pemroy-diagnostics-"_s));
    EXPECT_EQ(rig_.savePanelTitle, test::text(u"settings.privacy.diagnostics.savePanelTitle"_s));
    // Fixes the form of the name with zero padding: 4 March 2026 at 05:06:07 gives
    // 20260304-050607.
    EXPECT_EQ(PrivacySettingsViewModel::diagnosticsFileName(
                  QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime)),
              u"Pemroy-diagnostics-20260304-050607.txt"_s);
}

// The report names the system, the microphones and what the log said: for the user alone,
// whether the file is new or replaces one that others could read.
TEST_F(SettingsViewModelsTest, AnExportedReportIsReadableByTheUserAlone) {
    const QString fresh = rig_.platformScope.directory() + u"/fresh.txt"_s;
    const QString replaced = rig_.platformScope.directory() + u"/replaced.txt"_s;
    {
        QFile existing(replaced);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // Sets 0644 explicitly, so the file starts out readable by others whatever the umask is.
    ASSERT_TRUE(QFile::setPermissions(replaced, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadGroup | QFile::ReadOther));
    for (const QString& path : {fresh, replaced}) {
        rig_.savePath = path;
        QCoro::Task<void> exported = model().privacy().exportDiagnosticsToFile();
        ASSERT_TRUE(test::spinUntilReady(exported));
        EXPECT_FALSE(model().privacy().diagnosticsExportMessageIsError()) << path.toStdString();
        // 0600 is read and write for the owner only. The replaced file must lose the group and
        // other rights it had, and the new one must not get them from the umask.
        EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
    }
}

TEST_F(SettingsViewModelsTest, TheReportIsMadeInTheDisplayLanguageChosenNow) {
    // Changed after the view models were built, so a language remembered from opening would be
    // caught.
    model().languages().setDisplayLanguage(DisplayLanguage::spanish);
    QCoro::Task<QString> text = model().privacy().buildDiagnosticsText();
    ASSERT_TRUE(test::spinUntilReady(text));
    EXPECT_EQ(rig_.reportLanguage, DisplayLanguage::spanish);
}

// The warning names the file and what keeps the history from being saved.
TEST_F(SettingsViewModelsTest, ADatabaseThatFailedShowsTheWarningWithTheFileAndTheCause) {
    model();
    // The rig's own database works, which shows that the warnings below come from the broken
    // files.
    EXPECT_FALSE(model().privacy().databaseErrorMessage());
    const QString folder = rig_.platformScope.directory();
    struct Case {
        const char* name;
        QString file;
        // Prepares the obstacle at the given path and returns false if that did not work, so a row
        // cannot pass without its cause being in place.
        std::function<bool(const QString&)> make;
        const char* causeKey;
    };
    const std::vector<Case> cases = {
        {"a folder where the file should be", folder + u"/blocked/database.sqlite"_s,
         [](const QString& file) { return QDir().mkpath(file); },
         "settings.privacy.databaseErrorCause.pathIsNoFile"},
        {"a file that may be read but not written", folder + u"/readonly/database.sqlite"_s,
         [](const QString& file) {
             // Creates a real database first and closes it at the end of the inner block, so the
             // missing write permission is the only thing wrong with the file.
             QDir().mkpath(QFileInfo(file).path());
             { Database made(file); }
             return test::makeReadOnly(file);
         },
         "settings.privacy.databaseErrorCause.readOnly"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make(c.file)) << c.name;
        // An optional lets the database be opened inside the guarded block below and still live on
        // for the view models.
        std::optional<Database> broken;
        {
            const test::ObeyFileRights asAUser;
            broken.emplace(c.file);
        }
        // Hides the fixture's model() within the loop. The status is found on opening, so no
        // refresh is needed before the check.
        SettingsViewModels model(withDatabase(rig_.services(), *broken));
        // The message has two lines: the general warning, then the cause with the full path and
        // the reason filled in.
        EXPECT_EQ(model.privacy().databaseErrorMessage(),
                  test::text(u"settings.privacy.databaseError"_s) + u'\n' +
                      formatLocalized(test::text(u"settings.privacy.databaseErrorCause"_s),
                                      {c.file, test::text(QString::fromLatin1(c.causeKey))}))
            << c.name;
    }
}

// The history being off, or started anew, is the user's to know, not only the log's: the line
// says why, or which file was set aside and where, for the rest of that run.
TEST_F(SettingsViewModelsTest, TheWarningSaysWhyTheHistoryIsOffOrWhereADamagedFileWent) {
    // A folder of its own, so the later search for files set aside finds only what this test
    // caused.
    const QString folder = rig_.platformScope.directory() + u"/history"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + u"/database.sqlite"_s;
    { Database current(file); }
    // A sound database is created and closed first, then marked with schema version 99, which is
    // above the one this code writes. Only the version can then be the reason for turning the
    // history off.
    test::RawSqlite(file).exec(u"PRAGMA user_version = 99;"_s);
    {
        // Lives in an inner block so that the file is closed before it is removed below.
        Database newer(file);
        SettingsViewModels model(withDatabase(rig_.services(), newer));
        EXPECT_EQ(model.privacy().databaseErrorMessage(),
                  test::text(u"settings.privacy.databaseFromNewerVersion"_s));
    }

    ASSERT_TRUE(QFile::remove(file));
    {
        QFile junk(file);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 1900 bytes of plain text with no SQLite header. The block ends before the database is
        // opened, which flushes and closes the file.
        junk.write(QByteArray("not a history file ").repeated(100));
    }
    Database damaged(file);
    SettingsViewModels model(withDatabase(rig_.services(), damaged));
    const QStringList aside = QDir(folder).entryList({u"database.sqlite.corrupt-*"_s}, QDir::Files);
    // ASSERT, because first() needs an entry. It also checks that the damaged file is kept, and
    // only once.
    ASSERT_EQ(aside.size(), 1);
    const QString notice = formatLocalized(test::text(u"settings.privacy.databaseSetAside"_s),
                                           {aside.first(), folder});
    EXPECT_EQ(model.privacy().databaseErrorMessage(), notice);
    // Dictations are saved again, into the new file; the notice stays for this run.
    SessionRecord record;
    record.id = u"after"_s;
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.status = u"completed"_s;
    damaged.saveSession(record);
    // Reads the status again after a save that worked; the notice must outlast it, since the user
    // may not have seen it yet.
    model.privacy().refreshDatabaseStatus();
    EXPECT_EQ(model.privacy().databaseErrorMessage(), notice);

    // The next start finds the new file sound and says nothing.
    damaged.close();
    // A new Database and new view models over the same file stand for the next start. The notice
    // went with the earlier objects and is not kept in the file.
    Database next(file);
    SettingsViewModels nextModel(withDatabase(rig_.services(), next));
    EXPECT_FALSE(nextModel.privacy().databaseErrorMessage());
}

} // namespace
} // namespace pemroy
