#include "app/dictation_test_rig.h"
#include "core/coding/settings_keys.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::DictationRig;

// What a dictation puts into the field, whether the text before the caret is read for context
// or not: a dictation right after a word of a language written with spaces, or after the
// punctuation that ends a sentence or a clause, starts with one; a field that offers no text (a
// terminal) gets the text as it is. Nothing it inserts or leaves on the clipboard carries a
// control character but tab and line feed.
TEST(DictationInsertionTest, TheTextJoinsTheTextBeforeTheCaretAndCarriesNoControlCharacters) {
    struct Case {
        const char* name;
        QString fieldBefore; // the caret at its end
        QString recognized;
        bool autoPaste;
        QString expectedField;
        std::optional<QString> expectedClipboard; // none: the user's clipboard
        AccessibilityRole role = AccessibilityRole::textArea;
    };
    const QString user = QStringLiteral("the user's clipboard");
    const std::vector<Case> cases = {
        {"after a word", QStringLiteral("oh well"), QStringLiteral("good morning"), true,
         QStringLiteral("oh well good morning"), std::nullopt},
        {"after a digit", QStringLiteral("room 12"), QStringLiteral("is free"), true,
         QStringLiteral("room 12 is free"), std::nullopt},
        {"after a space", QStringLiteral("oh well "), QStringLiteral("good morning"), true,
         QStringLiteral("oh well good morning"), std::nullopt},
        {"after a full stop", QStringLiteral("well."), QStringLiteral("good lord"), true,
         QStringLiteral("well. good lord"), std::nullopt},
        {"after a comma", QStringLiteral("oh well,"), QStringLiteral("good lord"), true,
         QStringLiteral("oh well, good lord"), std::nullopt},
        {"a field that offers no text", QStringLiteral("oh well"), QStringLiteral("good lord"),
         true, QStringLiteral("oh wellgood lord"), std::nullopt, AccessibilityRole::other},
        {"after punctuation that opens", QStringLiteral("say ("), QStringLiteral("hello"), true,
         QStringLiteral("say (hello"), std::nullopt},
        {"an empty field", QString(), QStringLiteral("good morning"), true,
         QStringLiteral("good morning"), std::nullopt},
        {"after Japanese text", QStringLiteral("今日は"), QStringLiteral("good morning"), true,
         QStringLiteral("今日はgood morning"), std::nullopt},
        {"to the clipboard only", QStringLiteral("oh well"), QStringLiteral("good morning"), false,
         QStringLiteral("oh well"), QStringLiteral("good morning")},
        {"the end of a bracketed paste, inserted", QString(),
         QStringLiteral("good \x1b[201~ morning\x07"), true, QStringLiteral("good [201~ morning"),
         std::nullopt},
        {"the end of a bracketed paste, on the clipboard", QString(),
         QStringLiteral("good \x1b[201~ morning\x07"), false, QString(),
         QStringLiteral("good [201~ morning")},
    };
    for (const Case& c : cases) {
        for (const bool context : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (context ? ", context read" : ", no context"));
            DictationRig rig;
            platform().defaults->setBool(settings_keys::focusedTextContext, context);
            platform().defaults->setBool(settings_keys::autoPaste, c.autoPaste);
            rig.field->role = c.role;
            rig.field->value = c.fieldBefore;
            rig.field->selection = TextRange{c.fieldBefore.size(), 0};
            rig.fileScript = DictationRig::scriptOf({c.recognized});
            rig.makeOrchestrator();
            ASSERT_TRUE(rig.dictate());
            EXPECT_TRUE(rig.alerts.empty());
            EXPECT_EQ(rig.fieldText(), c.expectedField);
            EXPECT_EQ(simPasteboard().string(), c.expectedClipboard.value_or(user));
        }
    }
}

// The text goes where the field's caret was at the press, and the joining space is decided by
// the character before that caret: the user clicking elsewhere in the field while speaking
// (here to its start, before nothing) changes neither.
TEST(DictationInsertionTest, TheJoiningSpaceIsReadWhereTheCaretWasAtThePress) {
    DictationRig rig;
    const QString before = QStringLiteral("Well.");
    rig.field->value = before;
    rig.field->selection = TextRange{before.size(), 0};
    rig.fileScript = DictationRig::scriptOf({QStringLiteral("good lord")});
    rig.makeOrchestrator();
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(rig.speak(1.0));
    rig.field->selection = TextRange{0, 0};
    rig.clock.advance(std::chrono::milliseconds(1200));
    rig.release();
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_TRUE(rig.alerts.empty());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Well. good lord"));
}

} // namespace
} // namespace pemroy
