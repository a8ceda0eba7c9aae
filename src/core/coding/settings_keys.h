/*
 * Holds the names under which settings are stored, so that the code reading a value and the code
 * writing it share one string. The constants are inline, which gives the whole program a single
 * QString per key. The strings are the stored form: changing one leaves values saved under the old
 * name unfound, whereas renaming a constant affects only the source.
 */
#pragma once

#include <QString>

namespace pemroy::settings_keys {

// Keys of the user defaults. Holders that read or write plain values go through
// SettingsStore::defaults() with these names.
inline const QString autoPaste = QStringLiteral("autoPaste");
// The stored name ends in "ID" although the constant ends in "Id"; mentionLastRepositoryId differs
// in the same way.
inline const QString audioInputDeviceId = QStringLiteral("audioInputDeviceID");
inline const QString maxRecordingDuration = QStringLiteral("maxRecordingDuration");
// The diagnostics report reads this key, autoPaste and saveHistory straight from the defaults as
// booleans, so their stored type matters there too.
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString showStatusItem = QStringLiteral("showStatusItem");
inline const QString saveHistory = QStringLiteral("saveHistory");
inline const QString historyRetentionDays = QStringLiteral("historyRetentionDays");
inline const QString focusedTextContext = QStringLiteral("focusedTextContext");
inline const QString hotkeyKeyCode = QStringLiteral("hotkeyKeyCode");
inline const QString hotkeyModifierFlags = QStringLiteral("hotkeyModifierFlags");
inline const QString displayLanguage = QStringLiteral("displayLanguage");
inline const QString sttLocale = QStringLiteral("sttLocale");
inline const QString translationHotkeyKeyCode = QStringLiteral("translationHotkeyKeyCode");
inline const QString translationHotkeyModifierFlags =
    QStringLiteral("translationHotkeyModifierFlags");
inline const QString translationComposerCommitShortcut =
    QStringLiteral("translationComposerCommitShortcut");

// The one key here whose string is unrelated to its constant: macOS keeps the user's ordered list
// of preferred languages under this name.
inline const QString preferredLanguagesOverride = QStringLiteral("AppleLanguages");
inline const QString mentionInsertFormat = QStringLiteral("mentionInsertFormat");
inline const QString mentionLastRepositoryId = QStringLiteral("mentionLastRepositoryID");
inline const QString dismissedCorrectionPatterns = QStringLiteral("dismissedCorrectionPatterns");
inline const QString translationLanguagePair = QStringLiteral("translationLanguagePair");
inline const QString mentionRepositories = QStringLiteral("mentionRepositories");

inline const QString vocabularyDocument = QStringLiteral("vocabularyDocument");
inline const QString globalVocabulary = QStringLiteral("globalVocabulary");
inline const QString appVocabularies = QStringLiteral("appVocabularies");
inline const QString approvedCorrectionRules = QStringLiteral("approvedCorrectionRules");

} // namespace pemroy::settings_keys
