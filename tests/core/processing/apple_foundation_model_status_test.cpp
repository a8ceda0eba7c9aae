/*
 * Checks how the on-device model's status is derived and how it is put into words. The first test
 * feeds simulated availabilities and locales through the processor's static status function. The
 * second switches the stored display language and compares the texts that the free functions
 * return for each status. Both need a ScopedPlatform alive, since it supplies the simulated model
 * and the defaults.
 */
#include "core/processing/apple_foundation_model_text_processor.h"
#include "core/processing/formatting_skip_reason.h"
#include "platform/sim/sim_language_model.h"

#include "support/scoped_platform.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(AppleFoundationModelStatusTest, StatusCombinesAvailabilityWithTheLocale) {
    struct Case {
        const char* name;
        LanguageModelAvailability availability;
        const char* locale;
        AppleFoundationModelStatus expected;
    };
    // Availability is decided before the locale: French gives unsupportedLocale while the model is
    // available, but modelNotReady when it is unavailable for an unnamed reason. The raw value
    // "system" is not resolved to a real language and counts as unsupported.
    const Case cases[] = {
        {"available, supported", LanguageModelAvailability::available, "ja-JP",
         AppleFoundationModelStatus::available},
        {"available, other language", LanguageModelAvailability::available, "fr-FR",
         AppleFoundationModelStatus::unsupportedLocale},
        {"available, the automatic setting's raw value", LanguageModelAvailability::available,
         "system", AppleFoundationModelStatus::unsupportedLocale},
        {"device", LanguageModelAvailability::deviceNotEligible, "en-US",
         AppleFoundationModelStatus::deviceNotEligible},
        {"switched off", LanguageModelAvailability::notEnabled, "en-US",
         AppleFoundationModelStatus::appleIntelligenceNotEnabled},
        {"preparing", LanguageModelAvailability::modelNotReady, "en-US",
         AppleFoundationModelStatus::modelNotReady},
        {"unnamed reason", LanguageModelAvailability::otherReason, "fr-FR",
         AppleFoundationModelStatus::modelNotReady},
    };
    test::ScopedPlatform platform;
    for (const Case& c : cases) {
        simLanguageModel().setAvailability(c.availability);
        EXPECT_EQ(AppleFoundationModelTextProcessor::status(Locale(QString::fromLatin1(c.locale))),
                  c.expected)
            << c.name;
    }
}

TEST(AppleFoundationModelStatusTest, EveryDisplayLanguageHasItsOwnTextForEveryStatus) {
    const QList<AppleFoundationModelStatus> statuses = {
        AppleFoundationModelStatus::available,
        AppleFoundationModelStatus::deviceNotEligible,
        AppleFoundationModelStatus::appleIntelligenceNotEnabled,
        AppleFoundationModelStatus::modelNotReady,
        AppleFoundationModelStatus::unsupportedLocale,
    };
    test::ScopedPlatform platform;
    QHash<AppleFoundationModelStatus, QString> japaneseGuidance;
    // Japanese has to come first, because its guidance fills the map that the other five languages
    // are compared with. In another order the lookup would return an empty string, and the
    // comparison would pass without testing anything.
    for (const char* language : {"ja", "en", "zh-Hans", "zh-Hant", "ko", "es"}) {
        platform->defaults->setString(QStringLiteral("displayLanguage"),
                                      QString::fromLatin1(language));
        // The sets start empty for each language, so texts must differ between statuses within one
        // language. Across languages only the guidance is compared, and only with the Japanese.
        QSet<QString> shortTexts;
        QSet<QString> guidanceTexts;
        for (const AppleFoundationModelStatus status : statuses) {
            shortTexts.insert(shortReason(status));
            guidanceTexts.insert(guidanceMessage(status));
            if (QLatin1String(language) == QLatin1String("ja")) {
                japaneseGuidance.insert(status, guidanceMessage(status));
            } else {
                EXPECT_NE(guidanceMessage(status), japaneseGuidance.value(status))
                    << language << " " << toRaw(status).toStdString() << " is not translated";
            }
            // Nothing on this system can be switched on or installed from a settings pane.
            EXPECT_FALSE(guidanceMessage(status).contains(QStringLiteral("Mac"))) << language;
        }
        // A set drops duplicates, so five statuses give a size of five only if no two share a
        // text.
        EXPECT_EQ(shortTexts.size(), statuses.size()) << language;
        EXPECT_EQ(guidanceTexts.size(), statuses.size()) << language;
        EXPECT_FALSE(shortReason(FormattingSkipReason::transcriptTooLong).isEmpty()) << language;
    }
    // The loop ends on Spanish, so the language is set again before an exact English text is
    // expected. The texts follow the stored setting at each call.
    platform->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    EXPECT_EQ(shortReason(FormattingSkipReason::transcriptTooLong),
              QStringLiteral("Not cleaned up: too long"));
}

} // namespace
} // namespace pemroy
