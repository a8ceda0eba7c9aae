/*
 * Turns raw entries of a UserDefaults object into typed settings and back. Getters read the entry
 * anew on each call and replace absent or unusable content with a fallback or none, so a damaged
 * settings file shows up as default behaviour and not as an error. Enum settings pass through
 * storedCase, both hotkeys through storedHotkey, and structured values through storedJson and
 * storeJson, which the decode and encode templates of the class call. Two setters also emit an
 * application event, after the write, so that a listener reading the setting back gets the new
 * value.
 */
#include "core/storage/settings_store.h"

#include "core/audio/audio_input_device.h"
#include "core/audio/recording_limits.h"
#include "core/coding/settings_keys.h"
#include "core/coding/uuid_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemroy {
namespace {

// Serves twice: as the registered default and as the answer for a stored number of days that
// matches no period. Sharing one constant keeps the two from drifting apart.
constexpr HistoryRetentionPeriod kDefaultRetentionPeriod = HistoryRetentionPeriod::thirtyDays;

// The case whose raw value is stored as text under key; absent or unknown text gives the
// fallback.
template <typename E, typename FromRaw>
E storedCase(const UserDefaults& defaults, const QString& key, FromRaw fromRaw, E fallback) {
    const std::optional<QString> stored = defaults.stringForKey(key);
    return stored ? fromRaw(*stored).value_or(fallback) : fallback;
}

// Must pass before a value is cast to quint32, because the cast wraps silently: -1 would become
// 4294967295, and 4294967345 would become 49, a different but plausible key code.
bool fitsUnsigned32(qint64 value) {
    return value >= 0 && value <= qint64(std::numeric_limits<quint32>::max());
}

// Whether the value can be written as JSON text: non-finite numbers have no JSON form, and
// writing them as null would store something that no longer decodes.
bool hasJsonForm(const QJsonValue& value) {
    // Recurses through arrays and objects, so a single infinite number at any depth rejects the
    // whole value. Empty containers pass, since all_of is true for an empty range.
    switch (value.type()) {
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue& element) { return hasJsonForm(element); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [](const QJsonValue& member) { return hasJsonForm(member); });
    }
    default:
        return true;
    }
}

} // namespace

// Both references are kept, so the defaults and the events must outlive the store. The migration
// can write the vocabulary document and emit vocabularyDidChange from within this constructor; a
// listener connected later misses that announcement.
SettingsStore::SettingsStore(UserDefaults& defaults, ApplicationEvents& events)
    : defaults_(defaults), events_(events) {
    registerDefaults();
    migrateVocabularyDocumentIfNeeded();
}

// Settings without an entry here, such as mentionInsertFormat and the JSON values, get their
// fallback in the getter instead. A default changed here usually has a twin in the getter's
// fallback argument, and the two must stay equal.
void SettingsStore::registerDefaults() {
    defaults_.registerDefaults({
        {settings_keys::autoPaste, true},
        {settings_keys::audioInputDeviceId, AudioInputDevice::kSystemDefaultId},
        {settings_keys::maxRecordingDuration, static_cast<int>(kLongestRecordingSeconds)},
        {settings_keys::launchAtLogin, false},
        {settings_keys::showStatusItem, true},
        {settings_keys::saveHistory, false},
        {settings_keys::historyRetentionDays, toRaw(kDefaultRetentionPeriod)},
        {settings_keys::focusedTextContext, false},
        {settings_keys::hotkeyKeyCode, kDefaultHotkey.keyCode},
        {settings_keys::hotkeyModifierFlags, kDefaultHotkey.modifierFlags},
        {settings_keys::displayLanguage, toRaw(DisplayLanguage::system)},
        {settings_keys::sttLocale, toRaw(SpeechRecognitionLocale::automatic)},
        {settings_keys::translationHotkeyKeyCode, kDefaultTranslationHotkey.keyCode},
        {settings_keys::translationHotkeyModifierFlags, kDefaultTranslationHotkey.modifierFlags},
        {settings_keys::translationComposerCommitShortcut,
         toRaw(TranslationComposerCommitShortcut::enter)},
    });
}

HotkeyConfiguration SettingsStore::hotkeyConfiguration() const {
    return storedHotkey(settings_keys::hotkeyKeyCode, settings_keys::hotkeyModifierFlags,
                        kDefaultHotkey);
}

HotkeyConfiguration SettingsStore::translationHotkeyConfiguration() const {
    // Both sides are resolved before they are compared, so a dictation hotkey that is itself only
    // the default counts too. With no dictation hotkey stored, a translation hotkey stored as 49
    // with Control and Option equals kDefaultHotkey, and the result is 17 with Control, Option and
    // Shift.
    const HotkeyConfiguration stored =
        storedHotkey(settings_keys::translationHotkeyKeyCode,
                     settings_keys::translationHotkeyModifierFlags, kDefaultTranslationHotkey);
    // One combination cannot start both: the dictation hotkey keeps it, and the translation
    // hotkey would never fire.
    return stored == hotkeyConfiguration() ? kDefaultTranslationHotkey : stored;
}

bool SettingsStore::hasStoredHotkey() const {
    // One stored half is enough, so this can be true while hotkeyConfiguration() still returns the
    // default because the pair is unusable.
    return defaults_.hasStoredValue(settings_keys::hotkeyKeyCode) ||
           defaults_.hasStoredValue(settings_keys::hotkeyModifierFlags);
}

std::optional<HotkeyConfiguration> SettingsStore::storedTranslationHotkeyConfiguration() const {
    if (!defaults_.hasStoredValue(settings_keys::translationHotkeyKeyCode) &&
        !defaults_.hasStoredValue(settings_keys::translationHotkeyModifierFlags)) {
        return std::nullopt;
    }
    // An unusable stored value reads as the default; that is not the user's chord.
    const HotkeyConfiguration stored =
        storedHotkey(settings_keys::translationHotkeyKeyCode,
                     settings_keys::translationHotkeyModifierFlags, HotkeyConfiguration{});
    // The empty configuration passed as fallback acts as a marker: getting it back means
    // storedHotkey rejected the entry. Passing kDefaultTranslationHotkey would make a rejected
    // entry look like a chord the user chose.
    return stored == HotkeyConfiguration{} ? std::nullopt : std::optional(stored);
}

// Nothing is checked on the way in: a hotkey without a required modifier is stored as given, and
// storedHotkey then reads it as the fallback. Storing a hotkey equal to the default still makes
// hasStoredHotkey() true.
void SettingsStore::storeHotkeyConfiguration(const HotkeyConfiguration& hotkey) {
    defaults_.setInteger(settings_keys::hotkeyKeyCode, hotkey.keyCode);
    defaults_.setInteger(settings_keys::hotkeyModifierFlags, hotkey.modifierFlags);
}

HotkeyConfiguration SettingsStore::storedHotkey(const QString& keyCodeKey,
                                                const QString& modifierFlagsKey,
                                                const HotkeyConfiguration& fallback) const {
    // Key code and modifiers are only meaningful together: when either is unusable the whole
    // default hotkey applies, never a stored key with default modifiers.
    const qint64 keyCode = defaults_.integerForKey(keyCodeKey);
    if (!fitsUnsigned32(keyCode)) {
        return fallback;
    }
    const qint64 modifierFlags = defaults_.integerForKey(modifierFlagsKey);
    if (!fitsUnsigned32(modifierFlags)) {
        return fallback;
    }
    // A settings file can hold what the hotkey recorder refuses.
    const HotkeyConfiguration stored{static_cast<quint32>(keyCode),
                                     static_cast<quint32>(modifierFlags)};
    return stored.hasRequiredModifier() ? stored : fallback;
}

bool SettingsStore::showStatusItem() const {
    return defaults_.boolForKey(settings_keys::showStatusItem);
}

void SettingsStore::setShowStatusItem(bool visible) {
    // Compares with the value as read, registered default included, so a repeated call neither
    // writes nor emits.
    if (showStatusItem() == visible) {
        return;
    }
    defaults_.setBool(settings_keys::showStatusItem, visible);
    emit events_.statusItemVisibilityDidChange();
}

DisplayLanguage SettingsStore::displayLanguage() const {
    return storedCase(defaults_, settings_keys::displayLanguage, displayLanguageFromRaw,
                      DisplayLanguage::system);
}

void SettingsStore::setDisplayLanguage(DisplayLanguage language) {
    // The batch groups the language and its override, which have to agree with each other.
    const UserDefaults::WriteBatch batch(defaults_);
    defaults_.setString(settings_keys::displayLanguage, toRaw(language));
    // Following the system means having no override at all, so the key is removed, not set to the
    // raw value of system.
    if (language == DisplayLanguage::system) {
        defaults_.remove(settings_keys::preferredLanguagesOverride);
    } else {
        defaults_.setStringArray(settings_keys::preferredLanguagesOverride, {toRaw(language)});
    }
}

SpeechRecognitionLocale SettingsStore::sttLocale() const {
    return storedCase(defaults_, settings_keys::sttLocale, speechRecognitionLocaleFromRaw,
                      SpeechRecognitionLocale::automatic);
}

void SettingsStore::setSttLocale(SpeechRecognitionLocale locale) {
    // Has to be read before the write below, or the comparison would always find the values equal.
    // The write happens even without a change: unknown stored text already reads as automatic, and
    // choosing automatic replaces it without an announcement.
    const bool changed = sttLocale() != locale;
    defaults_.setString(settings_keys::sttLocale, toRaw(locale));
    if (changed) {
        emit events_.speechLanguageDidChange();
    }
}

HistoryRetentionPeriod SettingsStore::historyRetentionPeriod() const {
    // The period is stored as an integer, not as text, which is why storedCase does not apply.
    return historyRetentionPeriodFromRaw(
               defaults_.integerForKey(settings_keys::historyRetentionDays))
        .value_or(kDefaultRetentionPeriod);
}

void SettingsStore::setHistoryRetentionPeriod(HistoryRetentionPeriod period) {
    defaults_.setInteger(settings_keys::historyRetentionDays, toRaw(period));
}

MentionInsertFormat SettingsStore::mentionInsertFormat() const {
    return storedCase(defaults_, settings_keys::mentionInsertFormat, mentionInsertFormatFromRaw,
                      MentionInsertFormat::atRelativePath);
}

std::optional<QUuid> SettingsStore::mentionLastRepositoryId() const {
    const std::optional<QString> stored =
        defaults_.stringForKey(settings_keys::mentionLastRepositoryId);
    return stored ? uuidFromText(*stored) : std::nullopt;
}

void SettingsStore::setMentionLastRepositoryId(const std::optional<QUuid>& id) {
    if (id) {
        defaults_.setString(settings_keys::mentionLastRepositoryId, uuidText(*id));
    } else {
        defaults_.remove(settings_keys::mentionLastRepositoryId);
    }
}

TranslationComposerCommitShortcut SettingsStore::translationComposerCommitShortcut() const {
    return storedCase(defaults_, settings_keys::translationComposerCommitShortcut,
                      translationComposerCommitShortcutFromRaw,
                      TranslationComposerCommitShortcut::enter);
}

QSet<QString> SettingsStore::dismissedCorrectionPatternIds() const {
    const QStringList stored =
        defaults_.stringArrayForKey(settings_keys::dismissedCorrectionPatterns)
            .value_or(QStringList());
    return QSet<QString>(stored.cbegin(), stored.cend());
}

// Replaces the whole set. To drop one identifier, read the set, remove it and write the rest back,
// as approveCorrectionCandidateAndAddVocabulary does.
void SettingsStore::setDismissedCorrectionPatternIds(const QSet<QString>& ids) {
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults_.setStringArray(settings_keys::dismissedCorrectionPatterns, sorted);
}

TranslationLanguagePair SettingsStore::translationLanguagePair() const {
    // Hides whether a pair was stored; callers that need to know use
    // storedTranslationLanguagePair().
    return storedTranslationLanguagePair().value_or(TranslationLanguagePair{});
}

std::optional<TranslationLanguagePair> SettingsStore::storedTranslationLanguagePair() const {
    return decode(settings_keys::translationLanguagePair, translationLanguagePairFromJson);
}

void SettingsStore::setTranslationLanguagePair(const TranslationLanguagePair& pair) {
    encode(pair, settings_keys::translationLanguagePair);
}

QList<RegisteredRepository> SettingsStore::mentionRepositories() const {
    // When the decoder throws, the entire list reads as empty, and a following
    // setMentionRepositories replaces the stored data.
    return decode(settings_keys::mentionRepositories, registeredRepositoriesFromJson)
        .value_or(QList<RegisteredRepository>());
}

void SettingsStore::setMentionRepositories(const QList<RegisteredRepository>& repositories) {
    encode(repositories, settings_keys::mentionRepositories);
}

std::optional<QJsonValue> SettingsStore::storedJson(const QString& key) const {
    const std::optional<QByteArray> data = defaults_.dataForKey(key);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // Empty data ends here as well, because Qt reports it as a parse error.
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    if (document.isObject()) {
        return QJsonValue(document.object());
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return std::nullopt;
}

void SettingsStore::storeJson(const QJsonValue& value, const QString& key) {
    // Checked before anything is written, so a rejected value leaves the key's previous data in
    // place.
    if (!hasJsonForm(value)) {
        return;
    }
    // A QJsonDocument has only an object or an array at its root, so a bare string, number,
    // boolean or null matches neither branch and nothing is stored.
    if (value.isObject()) {
        defaults_.setData(key, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    } else if (value.isArray()) {
        defaults_.setData(key, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
}

} // namespace pemroy
