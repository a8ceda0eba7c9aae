/*
 * Compares whole help page addresses, built by AppHelpLink::url from a display language setting
 * and a list of preferred languages, against a table of cases.
 */
#include "app/app_help_link.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(AppHelpLinkTest, PathFollowsTheResolvedDisplayLanguage) {
    struct Case {
        const char* name;
        DisplayLanguage language;
        QStringList preferred;
        const char* expected;
    };
    // The rows with a fixed language are run with an English preference, so an address taken from
    // the preference instead of the setting would fail in each of them but the English one.
    const QStringList english = {QStringLiteral("en-GB")};
    // Under the system setting the first supported preference decides: fr-FR is passed over and
    // ja-JP wins ahead of en-US. With de-DE alone nothing matches, and the English page is the
    // fallback.
    const Case cases[] = {
        {"Japanese", DisplayLanguage::japanese, english, "https://pemroy.org/help/"},
        {"English", DisplayLanguage::english, english, "https://pemroy.org/en/help/"},
        {"Simplified Chinese", DisplayLanguage::simplifiedChinese, english,
         "https://pemroy.org/zh-Hans/help/"},
        {"Traditional Chinese", DisplayLanguage::traditionalChinese, english,
         "https://pemroy.org/zh-Hant/help/"},
        {"Korean", DisplayLanguage::korean, english, "https://pemroy.org/ko/help/"},
        {"Spanish", DisplayLanguage::spanish, english, "https://pemroy.org/es/help/"},
        {"system, Japanese first",
         DisplayLanguage::system,
         {QStringLiteral("fr-FR"), QStringLiteral("ja-JP"), QStringLiteral("en-US")},
         "https://pemroy.org/help/"},
        {"system, Taiwanese Chinese",
         DisplayLanguage::system,
         {QStringLiteral("zh-TW")},
         "https://pemroy.org/zh-Hant/help/"},
        {"system, no supported language",
         DisplayLanguage::system,
         {QStringLiteral("de-DE")},
         "https://pemroy.org/en/help/"},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = AppHelpLink::url(c.language, c.preferred);
        ASSERT_TRUE(url.has_value()) << c.name;
        EXPECT_EQ(url->toString(), QString::fromLatin1(c.expected)) << c.name;
    }
}

} // namespace
} // namespace pemroy
