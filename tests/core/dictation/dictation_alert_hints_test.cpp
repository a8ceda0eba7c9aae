/*
 * Checks the advice texts for a recording that was too short or silent by passing a hotkey, a
 * localizer and a language straight to the hint functions. Exact sentences are compared for
 * Japanese and English. The remaining languages are covered by a looser check that the written-out
 * hotkey appears in the text.
 */
#include "core/dictation/dictation_alert_hints.h"
#include "core/localization/localizer.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The advice after a recording that could not be understood names the hotkey the user has
// configured, never a fixed default.
TEST(DictationAlertHintsTest, HintsNameTheConfiguredHotkey) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    struct Case {
        const char* name;
        DisplayLanguage language;
        // Both hint functions share this signature, which lets one table drive them.
        QString (*hint)(const HotkeyConfiguration&, const Localizer&,
                        std::optional<DisplayLanguage>);
        const char* expected;
    };
    const Case cases[] = {
        {"too short, ja", DisplayLanguage::japanese, &DictationAlertHints::recordingTooShortHint,
         "Ctrl+Shift+D を押したまま、0.5 秒以上話してから離してください。"},
        {"silent, ja", DisplayLanguage::japanese, &DictationAlertHints::silentAudioHint,
         "Ctrl+Shift+D を押したまま、はっきり話してから離してください。"},
        {"too short, en", DisplayLanguage::english, &DictationAlertHints::recordingTooShortHint,
         "Hold Ctrl+Shift+D, speak for at least 0.5 seconds, then release."},
        {"silent, en", DisplayLanguage::english, &DictationAlertHints::silentAudioHint,
         "Hold Ctrl+Shift+D, speak clearly, then release."},
    };
    // Key code 2 is written as D, and the modifiers come out as words in the order Ctrl, Shift.
    const HotkeyConfiguration ctrlShiftD{2, kControlModifier | kShiftModifier};
    for (const Case& c : cases) {
        EXPECT_EQ(c.hint(ctrlShiftD, localizer, c.language), QString::fromUtf8(c.expected))
            << c.name;
    }
    for (const DisplayLanguage language : allDisplayLanguages()) {
        for (const auto hint :
             {&DictationAlertHints::recordingTooShortHint, &DictationAlertHints::silentAudioHint}) {
            // A second hotkey shows that nothing is hard-coded: code 101 with the option modifier
            // must read Alt+F9, without the option sign, in each display language.
            const QString text =
                hint(HotkeyConfiguration{101, kOptionModifier}, localizer, language);
            EXPECT_TRUE(text.contains(QStringLiteral("Alt+F9"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x2325))) << text.toStdString(); // the option sign
        }
    }
}

} // namespace
} // namespace pemroy
