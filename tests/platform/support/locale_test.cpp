/*
 * Checks how a locale identifier is split into language, script and region, and the form in which
 * it is given back.
 */
#include "platform/support/locale.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(LocaleTest, ParsesIdentifiers) {
    struct Case {
        const char* input;
        const char* identifier;
        const char* language;
        const char* script;
        const char* region;
    };
    // An underscore is turned into a hyphen, so en_US reads back as en-US. Parts that are absent,
    // or an empty input, give empty strings.
    const std::vector<Case> cases = {
        {"ja-JP", "ja-JP", "ja", "", "JP"},
        {"zh-Hans-TW", "zh-Hans-TW", "zh", "Hans", "TW"},
        {"zh-Hant", "zh-Hant", "zh", "Hant", ""},
        {"en_US", "en-US", "en", "", "US"},
        {"es", "es", "es", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const Locale locale{QString::fromLatin1(c.input)};
        EXPECT_EQ(locale.identifier(), QLatin1String(c.identifier)) << c.input;
        EXPECT_EQ(locale.languageCode(), QLatin1String(c.language)) << c.input;
        EXPECT_EQ(locale.scriptCode(), QLatin1String(c.script)) << c.input;
        EXPECT_EQ(locale.regionCode(), QLatin1String(c.region)) << c.input;
    }
}

} // namespace
} // namespace pemroy
