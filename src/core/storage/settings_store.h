#pragma once

#include "core/coding/decoding_error.h"
#include "core/localization/display_language.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/models/hotkey_configuration.h"
#include "core/models/mention_insert_format.h"
#include "core/models/registered_repository.h"
#include "core/models/translation_composer_commit_shortcut.h"
#include "core/models/translation_language_pair.h"
#include "core/state/application_events.h"
#include "core/storage/history_retention_period.h"
#include "core/vocabulary/approved_correction_rule.h"
#include "core/vocabulary/correction_pattern_candidate.h"
#include "core/vocabulary/term_replacement.h"
#include "core/vocabulary/vocabulary_document.h"
#include "platform/support/user_defaults.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace pemroy {

// Typed access to the user settings. The store keeps nothing but its user defaults and reads
// them on every call (the vocabulary document is decoded again only when its stored bytes
// change), so any number of stores over the same defaults see each other's writes at once. Plain
// values (booleans, the microphone choice) are read and written straight through defaults() with
// the names in settings_keys.h. Changes that concern the whole program are announced on the
// application events. Main thread only.
class SettingsStore {
public:
    // The hotkeys a new user starts with, registered, never stored: Ctrl+Alt+Space and
    // Ctrl+Alt+Shift+T, which the stock bindings of GNOME, KDE Plasma, Xfce, Cinnamon, MATE and
    // openbox leave free (Alt+Space opens their window menu, Ctrl+Alt+T a terminal in several).
    // The bindings they were checked against: tests/data/desktop_default_bindings.tsv.
    static constexpr HotkeyConfiguration kDefaultHotkey{49, kControlModifier | kOptionModifier};
    static constexpr HotkeyConfiguration kDefaultTranslationHotkey{
        17, kControlModifier | kOptionModifier | kShiftModifier};
    // Where the dictation hotkey goes, in this order, when a user who never stored one stored
    // kDefaultHotkey as the translation hotkey (under earlier defaults): Ctrl+Alt+Shift+Space
    // and Ctrl+Alt+Shift+D, free on the same stock desktops.
    static constexpr std::array<HotkeyConfiguration, 2> kDictationHotkeyAlternatives{{
        {49, kControlModifier | kOptionModifier | kShiftModifier},
        {2, kControlModifier | kOptionModifier | kShiftModifier},
    }};

    SettingsStore(UserDefaults& defaults, ApplicationEvents& events);

    UserDefaults& defaults() const { return defaults_; }

    // A stored hotkey whose key code or modifiers do not fit 32 bits, or whose modifiers hold
    // nothing but Shift (or nothing at all), reads as the default hotkey as a whole; so does a
    // translation hotkey equal to the dictation hotkey.
    HotkeyConfiguration hotkeyConfiguration() const;
    HotkeyConfiguration translationHotkeyConfiguration() const;
    // Whether the user stored a dictation hotkey at all (the default is never stored).
    bool hasStoredHotkey() const;
    // The translation hotkey as stored, whatever the dictation hotkey is; none when nothing
    // usable is stored.
    std::optional<HotkeyConfiguration> storedTranslationHotkeyConfiguration() const;
    // Stores the dictation hotkey; announces nothing.
    void storeHotkeyConfiguration(const HotkeyConfiguration& hotkey);

    bool showStatusItem() const;
    // Stores and announces statusItemVisibilityDidChange only when the value changes.
    void setShowStatusItem(bool visible);

    DisplayLanguage displayLanguage() const;
    // Also keeps "AppleLanguages" in step: the one chosen language, or absent for system.
    void setDisplayLanguage(DisplayLanguage language);

    SpeechRecognitionLocale sttLocale() const;
    // Announces speechLanguageDidChange when the value changes.
    void setSttLocale(SpeechRecognitionLocale locale);

    // An unknown number of days reads as thirty days.
    HistoryRetentionPeriod historyRetentionPeriod() const;
    void setHistoryRetentionPeriod(HistoryRetentionPeriod period);

    // Anything but a known raw value reads as atRelativePath.
    MentionInsertFormat mentionInsertFormat() const;

    std::optional<QUuid> mentionLastRepositoryId() const;
    // None removes the stored identifier.
    void setMentionLastRepositoryId(const std::optional<QUuid>& id);

    // Only the exact raw value "commandEnter" selects commandEnter.
    TranslationComposerCommitShortcut translationComposerCommitShortcut() const;

    QSet<QString> dismissedCorrectionPatternIds() const;
    // Stored as an array sorted ascending, so the stored form does not depend on set order.
    void setDismissedCorrectionPatternIds(const QSet<QString>& ids);

    // Absent or undecodable: the speech language and English.
    TranslationLanguagePair translationLanguagePair() const;
    // None when absent or undecodable.
    std::optional<TranslationLanguagePair> storedTranslationLanguagePair() const;
    void setTranslationLanguagePair(const TranslationLanguagePair& pair);

    // Absent or undecodable: no repositories.
    QList<RegisteredRepository> mentionRepositories() const;
    void setMentionRepositories(const QList<RegisteredRepository>& repositories);

    // ---- Vocabulary document ----
    // The document is stored under "vocabularyDocument" together with three older keys that
    // mirror it ("globalVocabulary", "appVocabularies", "approvedCorrectionRules"); the mirrors
    // are read only when no usable document is stored. Scopes are optional bundle identifiers:
    // none names the global list and the rules without an application.

    // The stored document, validated and normalised. When none is stored, or it does not
    // decode or validate, a document built from the older keys: revision 0, a new identifier
    // on every read, and not validated.
    VocabularyDocument vocabularyDocument() const;

    // Import: the validated copy of the document replaces the current one entirely, with the
    // larger of the current revision plus one and its own revision. Throws VocabularySyncError
    // and stores nothing when the document does not validate.
    void replaceVocabularyDocument(const VocabularyDocument& document);

    // The terms of the application's list; empty for no application or an application
    // without a list.
    QStringList appVocabulary(const std::optional<QString>& bundleIdentifier) const;

    // Every write of the document (an import, an edit, the migration) announces
    // vocabularyDidChange once the document and its mirrors are stored.

    // The edits below start from the current document, raise its revision by one (the largest
    // revision stays as it is), stamp the time and store the validated, normalised copy. An
    // edit whose result does not validate (a 101st application list, a 1001st rule, an empty,
    // over-long or invisible-character rule text) throws VocabularySyncError and leaves the
    // stored document and its mirrors exactly as they were.

    // Replaces the application's list in place, or appends it.
    void setAppVocabulary(const QString& bundleIdentifier, const QString& appName,
                          const QStringList& terms);
    // Removes the application's list and its rules; the revision rises even when neither
    // existed.
    void removeAppVocabulary(const QString& bundleIdentifier);
    // Adds the cleaned term to the scope's list, creating an application's list named by its
    // bundle identifier. A term that cleans to nothing (blank, over-long) changes nothing at
    // all; a term already present still raises the revision.
    void addVocabularyTerm(const QString& term, const std::optional<QString>& scope);
    // Sets the scope's terms as given and rebuilds its rules from the pairs: a rule that
    // already has a pair's phrase and replacement is kept as it is, other pairs get new rules
    // for every profile and locale. Rules of other scopes come first, in their order. An
    // application's list is named appName, or its bundle identifier without one.
    void replaceVocabularyScope(const std::optional<QString>& scope,
                                const std::optional<QString>& appName,
                                const QStringList& vocabulary,
                                const QList<TermReplacement>& replacements);
    // Approves the candidate: its replacement becomes a term of its scope, the rule replaces
    // any rule for the same phrase, profile, application and locale, and the pattern is no
    // longer dismissed. When the exact rule exists already, that rule is kept and returned.
    // A list made for the candidate's application is named newListName, or its bundle
    // identifier without one.
    ApprovedCorrectionRule
    approveCorrectionCandidateAndAddVocabulary(const CorrectionPatternCandidate& candidate,
                                               const QDateTime& approvedAt,
                                               const std::optional<QString>& newListName = {});

private:
    void registerDefaults();

    // Stores the document built from the older keys while nothing is stored under
    // "vocabularyDocument". Older keys that do not make a valid document are left unmigrated.
    void migrateVocabularyDocumentIfNeeded();
    VocabularyDocument legacyVocabularyDocument() const;
    // Validates the document and stores the validated copy with its three mirrors, which it
    // returns. Throws VocabularySyncError, writing nothing, when the document does not
    // validate.
    VocabularyDocument writeVocabularyDocument(const VocabularyDocument& document);
    // The same for a document that has passed validation already.
    VocabularyDocument storeValidatedDocument(const VocabularyDocument& valid);
    // The stored form decoded and validated; none when it does not decode or validate.
    static std::optional<VocabularyDocument> validatedDocument(const QByteArray& data);
    // One read-modify-write of the document: change, raise the revision, stamp, write.
    VocabularyDocument
    editVocabularyDocument(const std::function<void(VocabularyDocument&)>& change);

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

    // The stored document as last decoded, with the bytes it came from: every press reads the
    // document, and decoding and validating one at its size limits takes tens of
    // milliseconds. Reused only while the stored bytes are the same.
    struct DecodedVocabulary {
        QByteArray data;
        std::optional<VocabularyDocument> document;
    };
    UserDefaults& defaults_;
    ApplicationEvents& events_;
    mutable std::optional<DecodedVocabulary> decodedVocabulary_;
};

} // namespace pemroy
