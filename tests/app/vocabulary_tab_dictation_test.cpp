// A term added in the Vocabulary tab is used by the very next dictation, through the settings
// file that both share.
#include "app/dictation_test_rig.h"
#include "core/history/language_model_suggestion_provider.h"
#include "core/settings/vocabulary_settings.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The sentence is dictated once before the rule exists and once after it, so the changed spelling
// can only come from the rule.
TEST(VocabularyTabDictationTest, ARuleTypedInTheTabCorrectsTheNextDictation) {
    test::DictationRig rig;
    rig.makeOrchestrator();
    rig.fileScript = test::DictationRig::scriptOf({QStringLiteral("Push it to git hub today.")});
    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Push it to git hub today."));

    Platform& platform = *rig.platformScope;
    // The orchestrator was made before this event object and cannot listen to it, so the new term
    // has to reach it through the shared defaults.
    ApplicationEvents events;
    SettingsStore store(*platform.defaults, events);
    LanguageModelSuggestionProvider suggestions(*platform.languageModel);
    const VocabularyApplicationReader applications({});
    const Localizer localizer(*platform.resources, *platform.defaults, *platform.languages);
    VocabularySettings settings(store, *rig.history, suggestions, applications, localizer);
    // The entry must exist before the two setters, which address it by index 0.
    settings.addTermEntry();
    settings.setTermAt(0, QStringLiteral("GitHub"));
    settings.setMisheardAt(0, QStringLiteral("git hub"));

    // The field still holds the first sentence. Clearing it leaves just the second dictation,
    // which uses the same script, for the comparison.
    rig.field->value = QString();
    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Push it to GitHub today."));
}

} // namespace
} // namespace pemroy
