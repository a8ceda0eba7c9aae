/*
 * Checks the way from a language choice to a displayed text: a stored string is read as a
 * DisplayLanguage, that and the system's preferred list resolve to a locale identifier, the
 * identifier selects a folder of strings, and placeholders are filled in. Reading, resolving and
 * formatting run as tables of cases that print the case name on failure. The bundle tests write
 * JSON tables to a temporary directory and have to do so before the lookups that read them.
 */
#include "core/localization/display_language.h"
#include "core/localization/display_language_resolver.h"
#include "core/localization/format_localized.h"
#include "core/localization/localization_bundle.h"
#include "core/localization/localizer.h"
#include "platform/sim/sim_system_languages.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(DisplayLanguageTest, StoredValueReadsCaseSensitively) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        DisplayLanguage expected;
    };
    // Reading has no error result: an absent value, an unknown one such as fr and a wrongly cased
    // ZH-HANT come back as DisplayLanguage::system.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, DisplayLanguage::system},
        {"unsupported language", QStringLiteral("fr"), DisplayLanguage::system},
        {"traditional Chinese", QStringLiteral("zh-Hant"), DisplayLanguage::traditionalChinese},
        {"wrong letter case", QStringLiteral("ZH-HANT"), DisplayLanguage::system},
        {"korean", QStringLiteral("ko"), DisplayLanguage::korean},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        if (c.stored) {
            platform->defaults->setString(QStringLiteral("displayLanguage"), *c.stored);
        }
        EXPECT_EQ(storedDisplayLanguage(*platform->defaults), c.expected) << c.name;
    }
}

TEST(DisplayLanguageResolverTest, ResolvesToOneOfTheSixIdentifiers) {
    struct Case {
        const char* name;
        DisplayLanguage language;
        QStringList preferred;
        const char* expected;
    };
    // Unsupported entries in the preferred list are skipped: fr-FR, en-GB, ja-JP gives en from its
    // second entry. For Chinese the region outranks the script, so zh-Hans-HK gives zh-Hant. With
    // ckb-IQ, ja-JP the expected ja shows that a tag merely starting with c must not be taken for
    // the C locale, which reads as English.
    const std::vector<Case> cases = {
        {"empty list", DisplayLanguage::system, {}, "en"},
        {"nothing supported reads English", DisplayLanguage::system, {"fr-FR", "de-DE"}, "en"},
        {"first supported wins", DisplayLanguage::system, {"fr-FR", "en-GB", "ja-JP"}, "en"},
        {"bare Chinese", DisplayLanguage::system, {"zh"}, "zh-Hans"},
        {"traditional script", DisplayLanguage::system, {"zh-Hant"}, "zh-Hant"},
        {"Hong Kong", DisplayLanguage::system, {"zh-HK"}, "zh-Hant"},
        {"region decides over Hans", DisplayLanguage::system, {"zh-Hans-HK"}, "zh-Hant"},
        {"Singapore", DisplayLanguage::system, {"zh-SG"}, "zh-Hans"},
        {"Macau with underscore", DisplayLanguage::system, {"zh_MO"}, "zh-Hant"},
        {"C locale (LANG=C, C.UTF-8 and POSIX all read as C)",
         DisplayLanguage::system,
         {"C"},
         "en"},
        {"C with a codeset", DisplayLanguage::system, {"C.UTF-8"}, "en"},
        {"POSIX", DisplayLanguage::system, {"POSIX"}, "en"},
        {"a supported language before C", DisplayLanguage::system, {"ko-KR", "C"}, "ko"},
        {"an unsupported language before C", DisplayLanguage::system, {"fr-FR", "C"}, "en"},
        {"a language named like C is no C locale",
         DisplayLanguage::system,
         {"ckb-IQ", "ja-JP"},
         "ja"},
        {"explicit beats preferred", DisplayLanguage::english, {"ja-JP"}, "en"},
        {"explicit Spanish", DisplayLanguage::spanish, {}, "es"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayLanguageResolver::resolveLocaleIdentifier(c.language, c.preferred),
                  QLatin1String(c.expected))
            << c.name;
    }
}

class LocalizationBundleTest : public ::testing::Test {
protected:
    void SetUp() override { platform_->resources = std::make_unique<ResourceBundle>(dir_.path()); }
    // A second call for the same folder replaces its table, since WriteOnly truncates. The local
    // QFile closes on return, so the data is written out before the caller's first lookup. A
    // failed ASSERT leaves only this helper; the test body carries on with the failure recorded.
    void writeTable(const QString& folder, const QByteArray& json) {
        QDir(dir_.path()).mkpath(folder);
        QFile file(dir_.filePath(folder + QStringLiteral("/strings.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
};

TEST_F(LocalizationBundleTest, FindsTheFolderOrItsLowerCaseFormElseTheBundleItself) {
    writeTable(QStringLiteral("zh-hant.lproj"), R"({"k": "lower"})");
    writeTable(QStringLiteral("en.lproj"), R"({"k": "english"})");
    const ResourceBundle& resources = *platform_->resources;
    EXPECT_EQ(
        LocalizationBundle::bundle(resources, QStringLiteral("zh-Hant")).localizedString("k", "d"),
        QStringLiteral("lower"));
    EXPECT_EQ(LocalizationBundle::bundle(resources, QStringLiteral("en")).localizedString("k", "d"),
              QStringLiteral("english"));
    // With no ko folder in either spelling the result is still a usable Bundle, rooted at the
    // resource directory itself. No strings.json was written there, so the lookup returns its
    // second argument.
    const Bundle fallback = LocalizationBundle::bundle(resources, QStringLiteral("ko"));
    EXPECT_EQ(fallback.path(), dir_.path());
    EXPECT_EQ(fallback.localizedString("k", "d"), QStringLiteral("d"));
}

TEST_F(LocalizationBundleTest, LookupFollowsTheDisplayLanguageAndFallsBackToJapanese) {
    writeTable(QStringLiteral("en.lproj"), R"({"displayLanguage.system": "Follow System"})");
    // The Korean table exists but lacks the label's key, so the Japanese fallback is tested for a
    // missing key and not for a missing folder.
    writeTable(QStringLiteral("ko.lproj"), R"({"other": "x"})");
    writeTable(QStringLiteral("ja.lproj"), R"({"displayLanguage.system": "システムに従う"})");
    simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
    const Localizer localizer(*platform_->resources, *platform_->defaults, *platform_->languages);

    EXPECT_EQ(displayLanguageLabel(DisplayLanguage::system, DisplayLanguage::system, localizer),
              QStringLiteral("Follow System"));
    EXPECT_EQ(displayLanguageLabel(DisplayLanguage::system, DisplayLanguage::korean, localizer),
              QStringLiteral("システムに従う"));
    for (DisplayLanguage shownIn : allDisplayLanguages()) {
        EXPECT_EQ(displayLanguageLabel(DisplayLanguage::korean, shownIn, localizer),
                  QStringLiteral("한국어"));
    }

    // The stored display language is read at each lookup; a key its table lacks comes from the
    // Japanese table.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ko"));
    EXPECT_EQ(localizer.text(QStringLiteral("displayLanguage.system")),
              QStringLiteral("システムに従う"));
    // The same localizer has just answered in Japanese, so a text kept from that lookup would fail
    // here.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    EXPECT_EQ(localizer.text(QStringLiteral("displayLanguage.system")),
              QStringLiteral("Follow System"));
}

TEST(FormatLocalizedTest, FillsPlaceholders) {
    struct Case {
        const char* name;
        QString format;
        QStringList values;
        QString expected;
    };
    // Values are strings even for %ld and %d. %2$@ %1$@ with a and b picks by position and gives b
    // a; a placeholder without a value becomes empty. In 50% off the percent sign has to stay,
    // although printf would read "% o" as an octal conversion with a space flag.
    const std::vector<Case> cases = {
        {"object", QStringLiteral("%@での失敗"), {"apple"}, QStringLiteral("appleでの失敗")},
        {"empty value", QStringLiteral("%@での失敗"), {""}, QStringLiteral("での失敗")},
        {"integers", QStringLiteral("%ld of %d"), {"3", "7"}, QStringLiteral("3 of 7")},
        {"positional", QStringLiteral("%2$@ %1$@"), {"a", "b"}, QStringLiteral("b a")},
        {"percent", QStringLiteral("100%% %@"), {"x"}, QStringLiteral("100% x")},
        {"missing value", QStringLiteral("[%@]"), {}, QStringLiteral("[]")},
        {"lone percent", QStringLiteral("50% off"), {}, QStringLiteral("50% off")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatLocalized(c.format, c.values), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
