/*
 * Checks what SettingsStore writes into a UserDefaults and how it reads it back. Values go in
 * through a setter and are inspected raw through store.defaults(), or are planted raw there and
 * read through the typed getter, which shows the fallback for absent or unreadable data. The
 * platform, the events and the store are declared in that order, so the store is destroyed before
 * the objects it was given. Table tests that depend on absent values build a new platform for each
 * case, so nothing stored by one case reaches the next.
 */
#include "core/coding/settings_keys.h"
#include "core/storage/settings_store.h"
#include "support/scoped_platform.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

#include <type_traits>

namespace pemroy {
namespace {

// Parses and re-serializes the literal, which removes whitespace and puts object keys in
// QJsonObject's sorted order, so expected bytes do not depend on how the literal is typed. The
// literal must be valid JSON: a parse failure gives a null document and not an error.
QByteArray compact(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).toJson(QJsonDocument::Compact);
}

TEST(SettingsStoreTest, RegistersTheDefaultsWithoutWritingThem) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    const SettingsStore store(*platform->defaults, events);
    struct Case {
        const QString& key;
        QVariant expected;
    };
    // The type of each expected value matters as well as the value: the switch below picks the
    // accessor from it. A bool row written as 1 would be checked through integerForKey instead.
    const std::vector<Case> cases = {
        {settings_keys::autoPaste, true},
        {settings_keys::audioInputDeviceId, QStringLiteral("system-default")},
        {settings_keys::maxRecordingDuration, 600},
        {settings_keys::launchAtLogin, false},
        {settings_keys::showStatusItem, true},
        {settings_keys::saveHistory, false},
        {settings_keys::historyRetentionDays, 30},
        {settings_keys::focusedTextContext, false},
        {settings_keys::hotkeyKeyCode, 49},
        {settings_keys::hotkeyModifierFlags, 6144},
        {settings_keys::displayLanguage, QStringLiteral("system")},
        {settings_keys::sttLocale, QStringLiteral("system")},
        {settings_keys::translationHotkeyKeyCode, 17},
        {settings_keys::translationHotkeyModifierFlags, 6656},
        {settings_keys::translationComposerCommitShortcut, QStringLiteral("enter")},
    };
    for (const Case& c : cases) {
        const std::string name = c.key.toStdString();
        const std::optional<QVariant> registered = store.defaults().object(c.key);
        ASSERT_TRUE(registered.has_value()) << name;
        switch (c.expected.typeId()) {
        case QMetaType::Bool:
            EXPECT_EQ(store.defaults().boolForKey(c.key), c.expected.toBool()) << name;
            break;
        case QMetaType::Int:
            EXPECT_EQ(store.defaults().integerForKey(c.key), c.expected.toInt()) << name;
            break;
        default:
            EXPECT_EQ(store.defaults().stringForKey(c.key), c.expected.toString()) << name;
        }
        // A registered default is visible through object() and the typed accessors, yet must not
        // count as stored. Otherwise a default changed later could not reach users who never
        // touched the setting.
        EXPECT_FALSE(store.defaults().hasStoredValue(c.key)) << name;
    }

    // A second store registers again; the file on disk holds only the vocabulary document and
    // its mirrors, stored by the first construction.
    const SettingsStore second(*platform->defaults, events);
    // allKeys() is sorted here, so the expected list must also be in the sorted order of the key
    // strings, wherever a new key is added.
    QStringList onDisk = QSettings(platform.settingsPath(), QSettings::IniFormat).allKeys();
    onDisk.sort();
    EXPECT_EQ(onDisk,
              (QStringList{settings_keys::appVocabularies, settings_keys::approvedCorrectionRules,
                           settings_keys::globalVocabulary, settings_keys::vocabularyDocument}));
    // This UserDefaults has no SettingsStore built over it, so no defaults are registered in it.
    // An absent autoPaste shows that the true seen above came from registration and not from the
    // file.
    EXPECT_FALSE(UserDefaults(platform.settingsPath()).object(settings_keys::autoPaste));
}

TEST(SettingsStoreTest, StoresOverTheGivenDefaultsAndSharesThemBetweenInstances) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    UserDefaults other(QString{});
    SettingsStore own(other, events);
    own.setSttLocale(SpeechRecognitionLocale::korean);
    // The raw text is checked in the defaults handed to the store, and its absence in the
    // platform's. A store that reached for some shared defaults by itself would fail one of the
    // two.
    EXPECT_EQ(other.stringForKey(settings_keys::sttLocale), QStringLiteral("ko-KR"));
    EXPECT_FALSE(platform->defaults->hasStoredValue(settings_keys::sttLocale));

    SettingsStore first(*platform->defaults, events);
    const SettingsStore second(*platform->defaults, events);
    // The second store was built before this write, so it must read through to the shared defaults
    // and cannot rely on a value cached at construction.
    first.setMentionLastRepositoryId(QUuid::createUuid());
    EXPECT_EQ(second.mentionLastRepositoryId(), first.mentionLastRepositoryId());
}

// A key code and its modifiers are valid only together: one bad half discards the other, so a
// stored key can never be combined with fallback modifiers because its own were rejected. The same
// cases run for both hotkeys through a member function pointer to the getter.
TEST(SettingsStoreTest, HotkeyFallsBackAsAWhole) {
    struct Hotkey {
        const char* name;
        const QString& keyCodeKey;
        const QString& modifierFlagsKey;
        HotkeyConfiguration (SettingsStore::*read)() const;
        HotkeyConfiguration fallback;
    };
    const std::vector<Hotkey> hotkeys = {
        {"dictation",
         settings_keys::hotkeyKeyCode,
         settings_keys::hotkeyModifierFlags,
         &SettingsStore::hotkeyConfiguration,
         {49, kControlModifier | kOptionModifier}},
        {"translation",
         settings_keys::translationHotkeyKeyCode,
         settings_keys::translationHotkeyModifierFlags,
         &SettingsStore::translationHotkeyConfiguration,
         {17, kControlModifier | kOptionModifier | kShiftModifier}},
    };
    // Absent values read as the registered ones. usesStored: the stored values are read back
    // (registered modifiers where none are stored); otherwise the whole fallback applies.
    struct Case {
        const char* name;
        std::optional<qint64> keyCode;
        std::optional<qint64> modifierFlags;
        bool usesStored;
    };
    constexpr qint64 k32 = 0x100000000LL;
    // The 32-bit rows guard against narrowing before the range check. k32 would become 0, which is
    // a valid key code, and k32 | kCommandModifier would become a plain kCommandModifier. k32 - 1
    // = 4294967295 is the largest value that still fits. Negative numbers would wrap to large
    // ones: -1 becomes 4294967295 and -256 becomes 4294967040. Modifiers of 0 or Shift alone are
    // refused, while Shift beside Control is accepted.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, std::nullopt, false},
        {"stored pair", 12, kCommandModifier | kShiftModifier, true},
        {"key code 0 is valid", 0, kControlModifier, true},
        {"only the key code stored", 12, std::nullopt, true},
        {"modifiers 0 drop the key code", 12, 0, false},
        {"Shift alone drops the key code", 12, kShiftModifier, false},
        {"Shift with Control is kept", 12, kShiftModifier | kControlModifier, true},
        {"negative key code", -1, kCommandModifier, false},
        {"key code over 32 bits", k32, kCommandModifier, false},
        {"largest 32-bit values", k32 - 1, k32 - 1, true},
        {"modifiers over 32 bits", 12, k32 | kCommandModifier, false},
        {"negative modifiers", 12, -256, false},
    };
    for (const Hotkey& hotkey : hotkeys) {
        for (const Case& c : cases) {
            test::ScopedPlatform platform;
            ApplicationEvents events;
            const SettingsStore store(*platform->defaults, events);
            // Starts from the fallback and overwrites just the halves that are stored and usable.
            // With only key code 12 stored, the expected modifiers therefore stay the fallback's;
            // with key code 12 and modifiers 0, usesStored is false and both halves stay the
            // fallback's.
            HotkeyConfiguration expected = hotkey.fallback;
            if (c.keyCode) {
                store.defaults().setInteger(hotkey.keyCodeKey, *c.keyCode);
                if (c.usesStored) {
                    expected.keyCode = static_cast<quint32>(*c.keyCode);
                }
            }
            if (c.modifierFlags) {
                store.defaults().setInteger(hotkey.modifierFlagsKey, *c.modifierFlags);
                if (c.usesStored) {
                    expected.modifierFlags = static_cast<quint32>(*c.modifierFlags);
                }
            }
            EXPECT_EQ((store.*hotkey.read)(), expected) << hotkey.name << ": " << c.name;
        }
    }
}

TEST(SettingsStoreTest, StatusItemIsWrittenAndAnnouncedOnlyOnChange) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    // Gives the connection below a receiver whose destruction ends it, since the lambda refers to
    // the local counter. The counts are read right after each setter without running an event
    // loop, so the signal has to be delivered directly.
    QObject context;
    int posts = 0;
    // The announcement carries nothing.
    static_assert(std::is_same_v<decltype(&ApplicationEvents::statusItemVisibilityDidChange),
                                 void (ApplicationEvents::*)()>);
    QObject::connect(&events, &ApplicationEvents::statusItemVisibilityDidChange, &context,
                     [&] { ++posts; });

    // True is already the effective value through registration, so the setter must compare with
    // what is read and not with what is stored. It leaves the key absent and posts nothing.
    store.setShowStatusItem(true);
    EXPECT_FALSE(store.defaults().hasStoredValue(settings_keys::showStatusItem));
    EXPECT_EQ(posts, 0);

    store.setShowStatusItem(false);
    EXPECT_TRUE(store.defaults().hasStoredValue(settings_keys::showStatusItem));
    EXPECT_FALSE(store.showStatusItem());
    EXPECT_EQ(posts, 1);

    // Now the equal value is a stored one; the count stays at 1.
    store.setShowStatusItem(false);
    EXPECT_EQ(posts, 1);

    // Going back to the registered value is still a change from the stored false, so it is
    // announced, and a store built afterwards reads true.
    store.setShowStatusItem(true);
    EXPECT_TRUE(SettingsStore(*platform->defaults, events).showStatusItem());
    EXPECT_EQ(posts, 2);
}

TEST(SettingsStoreTest, DisplayLanguageKeepsAppleLanguagesInStep) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    UserDefaults& defaults = store.defaults();

    store.setDisplayLanguage(DisplayLanguage::korean);
    EXPECT_EQ(defaults.stringForKey(settings_keys::displayLanguage), QStringLiteral("ko"));
    EXPECT_EQ(defaults.stringArrayForKey(settings_keys::preferredLanguagesOverride),
              QStringList{QStringLiteral("ko")});
    EXPECT_EQ(store.displayLanguage(), DisplayLanguage::korean);

    // Choosing system removes the override altogether. An empty list left behind would still be a
    // stored value and not an absent one.
    store.setDisplayLanguage(DisplayLanguage::system);
    EXPECT_EQ(defaults.stringForKey(settings_keys::displayLanguage), QStringLiteral("system"));
    EXPECT_FALSE(defaults.object(settings_keys::preferredLanguagesOverride).has_value());

    // The order of allDisplayLanguages() matters after the loop: its last entry is what remains
    // stored, and the check of the file expects that to be "es". A language appended to the
    // enumeration changes that expectation.
    for (DisplayLanguage language : allDisplayLanguages()) {
        store.setDisplayLanguage(language);
        EXPECT_EQ(store.displayLanguage(), language) << toRaw(language).toStdString();
        // value_or turns an absent override into an empty list, so system can share one comparison
        // with the explicit languages. The absence itself is checked above.
        EXPECT_EQ(defaults.stringArrayForKey(settings_keys::preferredLanguagesOverride)
                      .value_or(QStringList()),
                  language == DisplayLanguage::system ? QStringList()
                                                      : QStringList{toRaw(language)})
            << toRaw(language).toStdString();
    }
    // The language list survives the file.
    EXPECT_EQ(UserDefaults(platform.settingsPath())
                  .stringArrayForKey(settings_keys::preferredLanguagesOverride),
              QStringList{QStringLiteral("es")});

    // Written past the setter, as a value from elsewhere would be. A code that names no known
    // language reads as system.
    defaults.setString(settings_keys::displayLanguage, QStringLiteral("fr"));
    EXPECT_EQ(store.displayLanguage(), DisplayLanguage::system);
}

TEST(SettingsStoreTest, SpeechLocaleRoundTripsAndUnknownReadsAsAutomatic) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    for (SpeechRecognitionLocale locale : allSpeechRecognitionLocales()) {
        store.setSttLocale(locale);
        EXPECT_EQ(store.defaults().stringForKey(settings_keys::sttLocale), toRaw(locale));
        EXPECT_EQ(store.sttLocale(), locale) << toRaw(locale).toStdString();
    }
    // The identifiers are matched exactly: this one has an underscore, while the stored form uses
    // a hyphen, as in "ko-KR".
    store.defaults().setString(settings_keys::sttLocale, QStringLiteral("ja_JP"));
    EXPECT_EQ(store.sttLocale(), SpeechRecognitionLocale::automatic);
}

TEST(SettingsStoreTest, StoredEnumerationStringsAndTheirFallbacks) {
    struct Case {
        const char* name;
        const QString& key;
        std::optional<QString> stored;
        // Held as int so that rows for two unrelated enumerations fit in one table; the lambdas f
        // and s do the conversion.
        int expected; // the case read by the accessor of that key
    };
    // These references must name the settings_keys objects themselves. The loop decides which
    // getter to call by comparing the address of c.key with that of format, so making either one a
    // copy would send the format rows to the shortcut getter.
    const QString& format = settings_keys::mentionInsertFormat;
    const QString& shortcut = settings_keys::translationComposerCommitShortcut;
    const auto f = [](MentionInsertFormat v) { return static_cast<int>(v); };
    const auto s = [](TranslationComposerCommitShortcut v) { return static_cast<int>(v); };
    // Matching is case-sensitive: "AbsolutePath" and "CommandEnter" fall back just as unknown
    // words do. In both settings the fallback is also the value read when nothing is stored.
    const std::vector<Case> cases = {
        {"format absent", format, std::nullopt, f(MentionInsertFormat::atRelativePath)},
        {"format relative", format, QStringLiteral("relativePath"),
         f(MentionInsertFormat::relativePath)},
        {"format absolute", format, QStringLiteral("absolutePath"),
         f(MentionInsertFormat::absolutePath)},
        {"format at", format, QStringLiteral("atRelativePath"),
         f(MentionInsertFormat::atRelativePath)},
        {"format unknown", format, QStringLiteral("fullPath"),
         f(MentionInsertFormat::atRelativePath)},
        {"format other case", format, QStringLiteral("AbsolutePath"),
         f(MentionInsertFormat::atRelativePath)},
        {"shortcut registered", shortcut, std::nullopt,
         s(TranslationComposerCommitShortcut::enter)},
        {"shortcut command", shortcut, QStringLiteral("commandEnter"),
         s(TranslationComposerCommitShortcut::commandEnter)},
        {"shortcut other case", shortcut, QStringLiteral("CommandEnter"),
         s(TranslationComposerCommitShortcut::enter)},
        {"shortcut unknown", shortcut, QStringLiteral("shiftEnter"),
         s(TranslationComposerCommitShortcut::enter)},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const SettingsStore store(*platform->defaults, events);
        if (c.stored) {
            store.defaults().setString(c.key, *c.stored);
        }
        const int actual = &c.key == &format ? f(store.mentionInsertFormat())
                                             : s(store.translationComposerCommitShortcut());
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

TEST(SettingsStoreTest, RetentionPeriodReadsUnknownDaysAsThirty) {
    struct Case {
        const char* name;
        std::optional<qint64> stored;
        HistoryRetentionPeriod expected;
    };
    // Zero and absent must stay apart: a stored 0 means forever, while no stored value reads as
    // the registered 30. A number outside the set is not rounded to a neighbour, so 14 gives
    // thirty days and not seven, and -7 is not read as 7.
    const std::vector<Case> cases = {
        {"registered", std::nullopt, HistoryRetentionPeriod::thirtyDays},
        {"seven", 7, HistoryRetentionPeriod::sevenDays},
        {"ninety", 90, HistoryRetentionPeriod::ninetyDays},
        {"zero is forever", 0, HistoryRetentionPeriod::forever},
        {"fourteen", 14, HistoryRetentionPeriod::thirtyDays},
        {"negative", -7, HistoryRetentionPeriod::thirtyDays},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const SettingsStore store(*platform->defaults, events);
        if (c.stored) {
            store.defaults().setInteger(settings_keys::historyRetentionDays, *c.stored);
        }
        EXPECT_EQ(store.historyRetentionPeriod(), c.expected) << c.name;
    }

    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    store.setHistoryRetentionPeriod(HistoryRetentionPeriod::forever);
    // Forever is written as an explicit 0. Removing the key instead would bring back the
    // registered 30 days and with it a cutoff.
    EXPECT_TRUE(store.defaults().hasStoredValue(settings_keys::historyRetentionDays));
    EXPECT_EQ(store.defaults().integerForKey(settings_keys::historyRetentionDays), 0);
    EXPECT_EQ(store.historyRetentionPeriod(), HistoryRetentionPeriod::forever);
}

TEST(SettingsStoreTest, LastRepositoryIdentifier) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    EXPECT_FALSE(store.mentionLastRepositoryId().has_value());

    const QUuid id = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e");
    // The identifier is stored in upper case without braces, unlike QUuid::toString(), whose
    // default is lower case in braces. Parsing ignores case, so the value read back equals the
    // original.
    store.setMentionLastRepositoryId(id);
    EXPECT_EQ(store.defaults().stringForKey(settings_keys::mentionLastRepositoryId),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(store.mentionLastRepositoryId(), id);

    // No identifier is stored as no key at all, not as an empty string.
    store.setMentionLastRepositoryId(std::nullopt);
    EXPECT_FALSE(store.defaults().hasStoredValue(settings_keys::mentionLastRepositoryId));

    // Text that is not a UUID reads as no repository, not as a null QUuid.
    store.defaults().setString(settings_keys::mentionLastRepositoryId, QStringLiteral("repo-1"));
    EXPECT_FALSE(store.mentionLastRepositoryId().has_value());
}

TEST(SettingsStoreTest, DismissedIdentifiersAreStoredSorted) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    EXPECT_TRUE(store.dismissedCorrectionPatternIds().isEmpty());

    const QSet<QString> ids = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
    // QSet iterates in no fixed order, so the list is sorted before it is stored; the same set
    // then always gives the same stored value.
    store.setDismissedCorrectionPatternIds(ids);
    EXPECT_EQ(store.defaults().stringArrayForKey(settings_keys::dismissedCorrectionPatterns),
              (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store.dismissedCorrectionPatternIds(), ids);

    // The empty set is stored as an empty list and the key is kept: stringArrayForKey returns an
    // optional, and an absent one would not equal QStringList().
    store.setDismissedCorrectionPatternIds({});
    EXPECT_EQ(store.defaults().stringArrayForKey(settings_keys::dismissedCorrectionPatterns),
              QStringList());
}

TEST(SettingsStoreTest, TranslationPairIsCompactJsonDataAndCorruptionReadsAsDefault) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    const TranslationLanguagePair defaultPair{TranslationPairLanguage::followSpeechLanguage(),
                                              TranslationLanguage::english};
    EXPECT_EQ(store.translationLanguagePair(), defaultPair);

    const TranslationLanguagePair chosen{
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::korean),
        TranslationLanguage::simplifiedChinese};
    store.setTranslationLanguagePair(chosen);
    // The bytes are compared, not the parsed JSON, so the key order and the lack of whitespace are
    // part of the stored format. languageA is an object because it can also follow the speech
    // language, while languageB is a plain code.
    EXPECT_EQ(
        store.defaults().dataForKey(settings_keys::translationLanguagePair),
        compact(R"({"languageA":{"kind":"explicit","language":"ko"},"languageB":"zh-Hans"})"));
    EXPECT_EQ(SettingsStore(*platform->defaults, events).translationLanguagePair(), chosen);

    struct Case {
        const char* name;
        QVariant stored;
    };
    // The first row passes its length, 11, because the text begins with a zero byte and would
    // otherwise be taken as empty. The last row holds a well-formed pair ending in Japanese;
    // getting English back shows that a string is refused for its type and not for its content.
    const std::vector<Case> cases = {
        {"garbage bytes", QByteArray("\x00\xff{not json", 11)},
        {"truncated JSON", QByteArray(R"({"languageA":{"kind":"explicit")")},
        {"JSON of another shape", QByteArray(R"({"source":"ja","target":"en"})")},
        {"unknown language",
         QByteArray(R"({"languageA":{"kind":"followSpeechLanguage"},"languageB":"fr"})")},
        {"a string instead of data",
         QStringLiteral(R"({"languageA":{"kind":"followSpeechLanguage"},"languageB":"ja"})")},
    };
    for (const Case& c : cases) {
        // The setter follows the type of the case, so the string row really is stored as a string.
        // Each case overwrites the same key, which lets one store serve them all.
        if (c.stored.typeId() == QMetaType::QByteArray) {
            store.defaults().setData(settings_keys::translationLanguagePair,
                                     c.stored.toByteArray());
        } else {
            store.defaults().setString(settings_keys::translationLanguagePair, c.stored.toString());
        }
        EXPECT_EQ(store.translationLanguagePair(), defaultPair) << c.name;
    }
}

TEST(SettingsStoreTest, RepositoriesAreCompactJsonDataAndCorruptionReadsAsEmpty) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore store(*platform->defaults, events);
    EXPECT_TRUE(store.mentionRepositories().isEmpty());

    const QList<RegisteredRepository> repositories = {
        {QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("/src/a"),
         QStringLiteral("a")},
        {QUuid::createUuid(), QStringLiteral("/src/b"), QStringLiteral("b")},
    };
    store.setMentionRepositories(repositories);
    const QByteArray data =
        store.defaults().dataForKey(settings_keys::mentionRepositories).value_or(QByteArray());
    // Only the first entry has a fixed identifier, so just the start of the data is compared.
    // compact() ends the one-element array with "]", and chopped(1) removes it because in the
    // stored data a comma and the second entry follow there.
    EXPECT_TRUE(data.startsWith(
        compact(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a","path":"/src/a"})")
            .chopped(1)));
    EXPECT_EQ(SettingsStore(*platform->defaults, events).mentionRepositories(), repositories);

    // Clearing the list stores "[]" and does not remove the key, though both read back as empty.
    store.setMentionRepositories({});
    EXPECT_EQ(store.defaults().dataForKey(settings_keys::mentionRepositories), QByteArray("[]"));

    store.defaults().setData(settings_keys::mentionRepositories, QByteArray("[{\"id\":"));
    EXPECT_TRUE(store.mentionRepositories().isEmpty());
    // Valid JSON this time, but the entry lacks its name and path. It must not come back as a
    // repository with empty fields.
    store.defaults().setData(settings_keys::mentionRepositories,
                             QByteArray(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E"}])"));
    EXPECT_TRUE(store.mentionRepositories().isEmpty());
}

} // namespace
} // namespace pemroy
