/*
 * Checks, row by row from one table, which languages a set of locale variables yields and which
 * display language follows from them. Each row's environment is a map handed to
 * LocaleSystemLanguages through a lookup function, so the variables of the test process play no
 * part. The list it returns is compared first, then passed on to DisplayLanguageResolver.
 */
#include "platform/linux/locale_system_languages.h"

#include "core/localization/display_language_resolver.h"

#include <QHash>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The desktop's languages as gettext reads the language of a program's messages, and the
// display language they give: a desktop in languages the program has no texts in reads English,
// Japanese only where the user names it.
TEST(LocaleSystemLanguagesTest, ReadsTheEnvironmentAsGettextDoes) {
    struct Case {
        const char* name;
        QHash<QString, QString> environment;
        // Expected in order of preference, with encoding and modifier dropped and a hyphen before
        // the region: es_ES.UTF-8@euro becomes es-ES.
        QStringList languages;
        // "en" is also the fallback, so {"fr-FR"} and {"fr", "en"} both end there.
        const char* displayed;
    };
    // A LANGUAGE list with an entry left replaces the locale's own language: ":pt_BR::ko_KR:"
    // gives pt-BR and ko-KR, and ja_JP from LANG is absent. "::" leaves no entry, so LANG decides.
    const std::vector<Case> cases = {
        {"French", {{"LANG", "fr_FR.UTF-8"}}, {"fr-FR"}, "en"},
        {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, {"ja-JP"}, "ja"},
        {"Spanish with a modifier", {{"LANG", "es_ES.UTF-8@euro"}}, {"es-ES"}, "es"},
        {"Taiwan", {{"LANG", "zh_TW.UTF-8"}}, {"zh-TW"}, "zh-Hant"},
        {"a list ending in English",
         {{"LANGUAGE", "fr:en"}, {"LANG", "fr_FR.UTF-8"}},
         {"fr", "en"},
         "en"},
        {"a list naming Japanese",
         {{"LANGUAGE", "fr:ja"}, {"LANG", "fr_FR.UTF-8"}},
         {"fr", "ja"},
         "ja"},
        {"a list of one the program lacks",
         {{"LANGUAGE", "fr"}, {"LANG", "ja_JP.UTF-8"}},
         {"fr"},
         "en"},
        {"a list with regions and empty entries",
         {{"LANGUAGE", ":pt_BR::ko_KR:"}, {"LANG", "ja_JP.UTF-8"}},
         {"pt-BR", "ko-KR"},
         "ko"},
        {"a list of nothing", {{"LANGUAGE", "::"}, {"LANG", "ko_KR.UTF-8"}}, {"ko-KR"}, "ko"},
        {"LC_MESSAGES over LANG",
         {{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}},
         {"de-DE"},
         "en"},
        {"LC_ALL over both",
         {{"LC_ALL", "ko_KR.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}},
         {"ko-KR"},
         "ko"},
        {"an empty LC_ALL counts as unset",
         {{"LC_ALL", ""}, {"LC_MESSAGES", "es_MX.UTF-8"}},
         {"es-MX"},
         "es"},
        {"the C locale ignores the list", {{"LANGUAGE", "ja"}, {"LANG", "C"}}, {"C"}, "en"},
        {"POSIX ignores the list",
         {{"LANGUAGE", "ja"}, {"LC_ALL", "POSIX"}, {"LANG", "ja_JP.UTF-8"}},
         {"C"},
         "en"},
        {"no locale at all is C", {{"LANGUAGE", "ja"}}, {"C"}, "en"},
        {"nothing set", {}, {"C"}, "en"},
        {"C.UTF-8 keeps the list", {{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}}, {"ja"}, "ja"},
        {"C.UTF-8 alone", {{"LANG", "C.UTF-8"}}, {"C"}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A variable missing from the row comes back as a null QString, which is empty just like
        // one set to "". The captured row outlives the object, which is gone at the end of each
        // pass.
        const LocaleSystemLanguages languages(
            [&c](const char* name) { return c.environment.value(QString::fromLatin1(name)); });
        EXPECT_EQ(languages.preferredLanguages(), c.languages);
        EXPECT_EQ(DisplayLanguageResolver::resolveLocaleIdentifier(DisplayLanguage::system,
                                                                   languages.preferredLanguages()),
                  QLatin1String(c.displayed));
    }
}

} // namespace
} // namespace pemroy
