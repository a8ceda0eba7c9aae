/*
 * Checks how the state of the language model is worked out and explained to the user. The first
 * test sets the simulated model's availability and combines it with a locale to get one status.
 * The second switches the display language through the stored defaults and asks the localizer for
 * the short and the guidance text of each status. It then checks that the texts differ between
 * statuses and that the guidance differs from the Japanese.
 */
#include "core/localization/localizer.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/processing/formatting/formatting_skip_reason.h"
#include "platform/sim/sim_language_model.h"

#include "support/scoped_platform.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Availability is considered before the locale. With fr-FR, an available model gives
// unsupportedLocale, but one unavailable for otherReason gives modelNotReady, so the language is
// blamed only when the model itself could run.
TEST(LanguageModelStatusTest, StatusCombinesAvailabilityWithTheLocale) {
    struct Case {
        const char* name;
        LanguageModelAvailability availability;
        const char* locale;
        LanguageModelStatus expected;
    };
    // The raw value "system" names no language, so it counts as unsupported; a caller has to
    // resolve the automatic setting to a real locale first.
    const Case cases[] = {
        {"available, supported", LanguageModelAvailability::available, "ja-JP",
         LanguageModelStatus::available},
        {"available, other language", LanguageModelAvailability::available, "fr-FR",
         LanguageModelStatus::unsupportedLocale},
        {"available, the automatic setting's raw value", LanguageModelAvailability::available,
         "system", LanguageModelStatus::unsupportedLocale},
        {"device", LanguageModelAvailability::deviceNotEligible, "en-US",
         LanguageModelStatus::deviceNotEligible},
        {"switched off", LanguageModelAvailability::notEnabled, "en-US",
         LanguageModelStatus::languageModelNotEnabled},
        {"preparing", LanguageModelAvailability::modelNotReady, "en-US",
         LanguageModelStatus::modelNotReady},
        {"unnamed reason", LanguageModelAvailability::otherReason, "fr-FR",
         LanguageModelStatus::modelNotReady},
    };
    test::ScopedPlatform platform;
    for (const Case& c : cases) {
        // The simulated model is shared between rows, so its availability has to be set before
        // each status call or the previous row's value would be used.
        simLanguageModel().setAvailability(c.availability);
        EXPECT_EQ(LanguageModelTextProcessor::status(simLanguageModel(),
                                                     Locale(QString::fromLatin1(c.locale))),
                  c.expected)
            << c.name;
    }
}

TEST(LanguageModelStatusTest, EveryDisplayLanguageHasItsOwnTextForEveryStatus) {
    // A hand-written list: a status added to the enum is checked only once it is added here as
    // well.
    const QList<LanguageModelStatus> statuses = {
        LanguageModelStatus::available,
        LanguageModelStatus::deviceNotEligible,
        LanguageModelStatus::languageModelNotEnabled,
        LanguageModelStatus::modelNotReady,
        LanguageModelStatus::unsupportedLocale,
    };
    test::ScopedPlatform platform;
    // Built once, outside the language loop. The test relies on the localizer picking up a changed
    // displayLanguage value without being created again.
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    // Holds the Japanese guidance as the reference for the other languages.
    QHash<LanguageModelStatus, QString> japaneseGuidance;
    // Japanese has to come first. If another language ran before it, the lookup would return an
    // empty string and the translation check would pass without comparing anything.
    for (const char* language : {"ja", "en", "zh-Hans", "zh-Hant", "ko", "es"}) {
        platform->defaults->setString(QStringLiteral("displayLanguage"),
                                      QString::fromLatin1(language));
        // Sets drop duplicates, so five statuses give a set of five only when no two share a text.
        QSet<QString> shortTexts;
        QSet<QString> guidanceTexts;
        for (const LanguageModelStatus status : statuses) {
            shortTexts.insert(shortReason(status, localizer));
            guidanceTexts.insert(guidanceMessage(status, localizer));
            if (QLatin1String(language) == QLatin1String("ja")) {
                japaneseGuidance.insert(status, guidanceMessage(status, localizer));
            } else {
                // Catches a language that falls back to the Japanese text. It compares guidance
                // only, so a short text left in Japanese would not be noticed here.
                EXPECT_NE(guidanceMessage(status, localizer), japaneseGuidance.value(status))
                    << language << " " << toRaw(status).toStdString() << " is not translated";
            }
            // Nothing on this system can be switched on or installed from a settings pane.
            EXPECT_FALSE(guidanceMessage(status, localizer).contains(QStringLiteral("Mac")))
                << language;
        }
        EXPECT_EQ(shortTexts.size(), statuses.size()) << language;
        EXPECT_EQ(guidanceTexts.size(), statuses.size()) << language;
        EXPECT_FALSE(shortReason(FormattingSkipReason::transcriptTooLong, localizer).isEmpty())
            << language;
    }
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    // One exact English string shows that the setting reaches the skip reasons too, beyond the
    // check that they are not empty.
    EXPECT_EQ(shortReason(FormattingSkipReason::transcriptTooLong, localizer),
              QStringLiteral("Not cleaned up: too long"));
}

} // namespace
} // namespace pemroy
