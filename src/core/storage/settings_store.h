#pragma once

#include "core/localization/display_language.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/models/decoding_error.h"
#include "core/models/hotkey_configuration.h"
#include "core/models/mention_insert_format.h"
#include "core/models/registered_repository.h"
#include "core/models/translation_composer_commit_shortcut.h"
#include "core/models/translation_language_pair.h"
#include "core/storage/history_retention_period.h"
#include "platform/user_defaults.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace pemroy {

// Typed access to the user settings. The store keeps nothing but its user defaults and reads
// them on every call, so any number of stores over the same defaults see each other's writes
// at once; every holder makes its own. Plain values (booleans, the microphone choice) are read
// and written straight through defaults() with the names in settings_keys.h.
// Main thread only.
class SettingsStore {
public:
    // Over the user defaults of the installed platform.
    SettingsStore();
    explicit SettingsStore(UserDefaults& defaults);

    UserDefaults& defaults() const { return defaults_; }

    // A stored hotkey whose key code or modifiers do not fit 32 bits, or whose modifiers are
    // empty, reads as the default hotkey as a whole.
    HotkeyConfiguration hotkeyConfiguration() const;
    HotkeyConfiguration translationHotkeyConfiguration() const;

    bool showStatusItem() const;
    // Stores and announces statusItemVisibilityDidChange only when the value changes.
    void setShowStatusItem(bool visible);

    DisplayLanguage displayLanguage() const;
    // Also keeps "AppleLanguages" in step: the one chosen language, or absent for system.
    void setDisplayLanguage(DisplayLanguage language);

    SpeechRecognitionLocale sttLocale() const;
    void setSttLocale(SpeechRecognitionLocale locale);

    // An unknown number of days reads as thirty days.
    HistoryRetentionPeriod historyRetentionPeriod() const;
    void setHistoryRetentionPeriod(HistoryRetentionPeriod period);

    // Anything but a known raw value reads as atRelativePath.
    MentionInsertFormat mentionInsertFormat() const;

    std::optional<QUuid> mentionLastRepositoryID() const;
    // None removes the stored identifier.
    void setMentionLastRepositoryID(const std::optional<QUuid>& id);

    // Only the exact raw value "commandEnter" selects commandEnter.
    TranslationComposerCommitShortcut translationComposerCommitShortcut() const;

    QSet<QString> dismissedCorrectionPatternIDs() const;
    // Stored as an array sorted ascending, so the stored form does not depend on set order.
    void setDismissedCorrectionPatternIDs(const QSet<QString>& ids);

    // Absent or undecodable: the speech language and English.
    TranslationLanguagePair translationLanguagePair() const;
    void setTranslationLanguagePair(const TranslationLanguagePair& pair);

    // Absent or undecodable: no repositories.
    QList<RegisteredRepository> mentionRepositories() const;
    void setMentionRepositories(const QList<RegisteredRepository>& repositories);

    // ---- Vocabulary document ----
    // The user's vocabulary document (reading with validation and the fall-back to the older
    // keys, its one-time migration, writing with the older mirrors, import and the per-scope
    // editing operations) belongs here. Its migration belongs in construction, right after
    // registerDefaults(); its storage goes through decode() and encode() below.

private:
    void registerDefaults();

    HotkeyConfiguration storedHotkey(const QString& keyCodeKey, const QString& modifierFlagsKey,
                                     const HotkeyConfiguration& fallback) const;

    // The JSON value stored as data under key: nothing when the key holds no data or the data
    // is not a JSON object or array.
    std::optional<QJsonValue> storedJson(const QString& key) const;
    // Stores a JSON object or array as compact JSON data. Anything else, or a value holding a
    // number with no JSON form (infinite, not a number), writes nothing.
    void storeJson(const QJsonValue& value, const QString& key);

    // The value stored as JSON data under key, decoded by fromJson (a function from
    // const QJsonValue& that throws DecodingError on a mismatch). Absent data, malformed JSON
    // and decoding errors all give nothing and are not reported.
    template <typename FromJson>
    auto decode(const QString& key, FromJson&& fromJson) const
        -> std::optional<std::invoke_result_t<FromJson, const QJsonValue&>> {
        const std::optional<QJsonValue> json = storedJson(key);
        if (!json) {
            return std::nullopt;
        }
        try {
            return std::forward<FromJson>(fromJson)(*json);
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }

    // Stores value as compact JSON data under key, encoded by toJson (by default the toJson
    // overload of the value's type). An encoder that throws, or gives a value that has no JSON
    // data form, writes nothing and is not reported.
    template <typename T, typename ToJson>
    void encode(const T& value, const QString& key, ToJson&& toJson) {
        QJsonValue json;
        try {
            json = QJsonValue(std::forward<ToJson>(toJson)(value));
        } catch (const std::exception&) {
            return;
        }
        storeJson(json, key);
    }
    template <typename T> void encode(const T& value, const QString& key) {
        encode(value, key, [](const T& v) { return toJson(v); });
    }

    UserDefaults& defaults_;
};

} // namespace pemroy
