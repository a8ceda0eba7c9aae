/*
 * Drives the translation hotkey through the launched program on a simulated desktop and checks
 * where the translation ends up: in the field, in the composer, or on the clipboard with a notice.
 * The fixture stores the languages, launches the program and then records the notices. A test sets
 * up the field or application in front, presses the hotkey, and spins the event loop until a
 * notice or the composer appears. The simulated translation puts the target language in front of
 * the source, so "Hello" becomes "[es] Hello" and the expected texts can be written out exactly.
 */
#include "app/dictation_test_rig.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using test::DictationRig;

// The fixture stores no translation chord of its own, so this code and the modifiers below have to
// match the one the program registers without such a setting.
constexpr quint32 kTranslationKeyCode = 17;
constexpr quint32 kTranslationModifiers = 0x1000 | 0x800 | 0x200;
const QString kPlain = Pasteboard::plainTextType;

// The program launched on a simulated desktop whose editor field holds English text, with the
// stored pair English into Spanish and every notice of the recorder panel recorded.
class TranslationHotkeyTest : public ::testing::Test {
protected:
    TranslationHotkeyTest() {
        simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
        ApplicationEvents events;
        // Written to the same defaults the program uses, and before launch(), so that the program
        // already finds the language pair when it starts. This store and its events object last
        // only as long as the constructor.
        SettingsStore settings(*platform().defaults, events);
        settings.setSttLocale(SpeechRecognitionLocale::english);
        settings.setTranslationLanguagePair(
            {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
             TranslationLanguage::spanish});
        rig_.launch();
        FloatingRecorderViewModel& panel = rig_.program->panel.viewModel();
        QObject::connect(&panel, &FloatingRecorderViewModel::translationStateChanged, &panel,
                         [this, &panel] {
                             // A cleared state is not recorded. The last entry therefore stays the
                             // last notice shown, even after the panel has dropped it, and a test
                             // that waits a little late still finds it.
                             if (panel.translationState()) {
                                 notices_.push_back(*panel.translationState());
                             }
                         });
    }

    TranslationFeature& translation() { return rig_.root->translation(); }
    void pressHotkey() {
        simHotkeys().press(kTranslationKeyCode, kTranslationModifiers);
        simHotkeys().release(kTranslationKeyCode, kTranslationModifiers);
    }
    // The selection is a start and a length, not a start and an end. A length of 0 is a bare
    // caret.
    void setField(const QString& value, TextRange selection) {
        rig_.field->value = value;
        rig_.field->selection = selection;
    }
    // Looks at the newest notice only, and an old one of the same kind satisfies it at once. A
    // test that waits for the same kind repeatedly has to clear notices_ before each round.
    bool waitForNotice(TranslationDisplayState::Kind kind) {
        return test::spinUntil(
            [this, kind] { return !notices_.empty() && notices_.back().kind() == kind; });
    }
    bool composerVisible() { return translation().composerPanel().isVisible(); }
    // Waits until the model has neither a translation waiting nor one running, so that a following
    // commit or copy has a finished text to work with. It returns void because ASSERT_TRUE needs
    // that.
    void settleComposer() {
        ASSERT_TRUE(test::spinUntil(
            [this] { return !translation().composerModel().isTranslationPendingOrRunning(); }));
    }

    DictationRig rig_;
    std::vector<TranslationDisplayState> notices_;
};

TEST_F(TranslationHotkeyTest, ASelectionInAFieldIsTranslatedInPlace) {
    // "Say: " takes positions 0 to 4, so {5, 13} covers exactly "Good morning." and leaves the
    // start of the field to be preserved.
    setField(QStringLiteral("Say: Good morning."), {5, 13});
    pressHotkey();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::completed));
    EXPECT_EQ(rig_.field->value, QStringLiteral("Say: [es] Good morning."));
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("[es] Good morning."));
    // Guards the index below: with fewer than two notices, the unsigned size() - 2 would wrap
    // around. The entry before the completed one must be the progress notice.
    ASSERT_GE(notices_.size(), 2u);
    EXPECT_EQ(notices_[notices_.size() - 2].kind(), TranslationDisplayState::Kind::inProgress);
}

TEST_F(TranslationHotkeyTest, AFieldWithoutSelectionOpensTheComposerAndTheCommitReplacesIt) {
    // The caret stands after "Goo" with nothing selected, so the whole field is taken as the
    // source, not the part on one side of the caret.
    setField(QStringLiteral("Good morning."), {3, 0});
    pressHotkey();
    ASSERT_TRUE(test::spinUntil([this] { return composerVisible(); }));
    EXPECT_EQ(translation().composerModel().sourceText(), QStringLiteral("Good morning."));
    // The commit comes only after the translation has arrived, since that text is what replaces
    // the field's contents.
    settleComposer();
    translation().composerPanel().commit();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::completed));
    EXPECT_EQ(rig_.field->value, QStringLiteral("[es] Good morning."));
    EXPECT_TRUE(translation().composerModel().sourceText().isEmpty());
    EXPECT_FALSE(composerVisible());
}

TEST_F(TranslationHotkeyTest, NothingReadableOrCopiedOpensAnEmptyComposer) {
    // With this role the field's text does not reach the composer, and the test installs no
    // handler that would answer a copy key with text.
    rig_.field->role = AccessibilityRole::webArea;
    pressHotkey();
    ASSERT_TRUE(test::spinUntil([this] { return composerVisible(); }, test::scaled(5s)))
        << "the composer did not open";
    EXPECT_TRUE(translation().composerModel().sourceText().isEmpty());
    EXPECT_FALSE(translation().composerModel().isSelectionNotRead())
        << "the application answered: nothing was selected";
    // The hotkey brings a visible composer to the front and translates nothing.
    const qsizetype requests = simTranslation().requests().size();
    pressHotkey();
    // The condition never holds, so this runs the event loop for the full 50 ms. That something
    // does not happen cannot be waited for; a wrongly started request gets this long to show in
    // the count.
    test::spinUntil([] { return false; }, 50ms);
    EXPECT_TRUE(composerVisible());
    EXPECT_EQ(simTranslation().requests().size(), requests);
}

// The application in front does not answer (it is busy): its selection cannot be read, nor can
// it be told whether a copy is safe. The composer opens saying so, until the user writes.
TEST_F(TranslationHotkeyTest, AnApplicationThatDoesNotAnswerIsNamedInTheComposer) {
    // All 13 characters are selected, so the empty composer below comes from the missing answer
    // and not from a missing selection.
    setField(QStringLiteral("Good morning."), {0, 13});
    rig_.field->hangs = true;
    pressHotkey();
    ASSERT_TRUE(test::spinUntil([this] { return composerVisible(); }, test::scaled(5s)));
    TranslationComposerModel& composer = translation().composerModel();
    EXPECT_TRUE(composer.sourceText().isEmpty());
    EXPECT_TRUE(composer.isSelectionNotRead());
    EXPECT_EQ(rig_.field->value, QStringLiteral("Good morning."));

    composer.setSourceText(QStringLiteral("Hello"));
    EXPECT_FALSE(composer.isSelectionNotRead());
}

TEST_F(TranslationHotkeyTest, ASecondPressDuringTheCaptureIsDropped) {
    rig_.field->role = AccessibilityRole::webArea;
    // The clipboard starts with an image and no text, so the text translated later can only come
    // from the simulated copy.
    simPasteboard().setItems({PasteboardItem{{{QStringLiteral("image/png"), "png-bytes"}}}});
    int copies = 0;
    // Short-circuiting makes ++copies count only presses of the copy key, not releases or other
    // keys. Every such press is counted, but only the first one schedules the text, so a second
    // capture would show as copies == 2.
    simKeyEvents().setAfterPost([&copies](const PostedKeyEvent& event) {
        if (event.down && event.chord.key == 'c' && ++copies == 1) {
            // The selection arrives late in the capture's window.
            QTimer::singleShot(150ms,
                               [] { simPasteboard().setText(QStringLiteral("The house.")); });
        }
    });
    pressHotkey();
    // Puts the second press about 30 ms after the first, while the text arrives only 150 ms after
    // the copy key. The first capture is thus still waiting when the second press comes.
    test::spinUntil([] { return false; }, 30ms);
    pressHotkey();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::completed));
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(simTranslation().requests().size(), 1);
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("[es] The house."));
}

// A terminal's selection is the output of the program running inside: its translation goes to
// the clipboard and the notice shows it, and nothing is typed or pasted into the terminal,
// whether the terminal is known by its class (copying by selecting, or with a copy key of its
// own) or by the focused element's role. The primary selection of another window is no
// selection here: the composer opens empty.
TEST_F(TranslationHotkeyTest, ATerminalsSelectionIsCopiedAndShownNeverTyped) {
    // The line break at the end belongs to the selection and has to survive into the notice and
    // the clipboard.
    const QString selected = QStringLiteral("La casa es grande.\n");
    // An empty chord stands for copying without a key: the text is taken from the primary
    // selection.
    const CopyChord fromPrimary{KeyChord{}, CopyChord::Source::primarySelection};
    const CopyChord shiftedCopy{KeyChord{'c', true, true}, CopyChord::Source::clipboard};
    struct Case {
        const char* name;
        // The terminal's entry in the chord table; none: known by the role alone.
        std::optional<CopyChord> table;
        AccessibilityRole role;
        bool ownsPrimary;
        // The translation copied and shown; none: the composer opens empty.
        bool translated;
    };
    const Case cases[] = {
        {"copying by selecting", fromPrimary, AccessibilityRole::other, true, true},
        {"with a copy key of its own", shiftedCopy, AccessibilityRole::other, true, true},
        {"known by its role", std::nullopt, AccessibilityRole::terminal, true, true},
        {"the selection of another window", fromPrimary, AccessibilityRole::other, false, false},
        {"known by its role, the selection of another window", std::nullopt,
         AccessibilityRole::terminal, false, false},
    };
    qint64 processId = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that expects the composer leaves it open, and the hotkey would only bring a
        // visible composer to the front. It is closed here so that the next press starts a
        // capture.
        translation().composerPanel().cancel();
        ASSERT_TRUE(test::spinUntil([this] { return !composerVisible(); }));
        // The notice of the previous case would otherwise end the wait below before this case has
        // produced its own.
        notices_.clear();
        const std::size_t eventsBefore = simKeyEvents().events().size();
        // A terminal of its own each time, in front, its screen focused.
        const QString id = QStringLiteral("org.example.Terminal%1").arg(processId);
        // The id is built before the increment, so the first terminal has process 300 and the id
        // ending in 300, the next one 301 for both.
        const SimApplicationRef terminal = simDesktop().addApplication(processId++, id);
        if (c.table) {
            simClipboardKeyChords().addTerminal(
                id, PasteChord{KeyChord::shiftInsert(), PasteChord::Source::primarySelection},
                *c.table);
        }
        terminal->paste = PasteChord{KeyChord::shiftInsert(), PasteChord::Source::primarySelection};
        const QString screen = QStringLiteral("$ sleep 100\n") + selected;
        const SimElementRef field = simDesktop().addElement(terminal, c.role, screen);
        simDesktop().focus(terminal, field);
        // Only this chord is answered with the selected text. A copy attempted with another chord
        // leaves the clipboard as it was.
        simKeyEvents().setAfterPost([&selected](const PostedKeyEvent& event) {
            if (event.down && event.chord == KeyChord{'c', true, true}) {
                simPasteboard().setText(selected);
            }
        });
        // When another window owns the primary selection, it holds a different, translatable
        // sentence. Taking it by mistake would show as text in the composer or as an extra
        // request.
        simPrimarySelection().setText(c.ownsPrimary ? selected
                                                    : QStringLiteral("The dog is small."));
        simWorkspace().setActiveWindowOwnsPrimarySelection(c.ownsPrimary);
        const qsizetype requests = simTranslation().requests().size();

        pressHotkey();
        if (!c.translated) {
            ASSERT_TRUE(test::spinUntil([this] { return composerVisible(); }, test::scaled(5s)))
                << "the composer did not open";
            EXPECT_TRUE(translation().composerModel().sourceText().isEmpty());
            EXPECT_EQ(simTranslation().requests().size(), requests);
            continue;
        }
        // Accepts whichever notice follows the progress one, so that a failure is reported by the
        // comparison below with its actual contents instead of as a timeout.
        ASSERT_TRUE(test::spinUntil([this] {
            return !notices_.empty() &&
                   notices_.back().kind() != TranslationDisplayState::Kind::inProgress;
        }));
        // The stored pair is English into Spanish, but the selected text is Spanish, so it is
        // translated the other way, into English.
        const QString translated = QStringLiteral("[en] ") + selected;
        EXPECT_EQ(notices_.back(), TranslationDisplayState::copied(translated));
        EXPECT_EQ(simPasteboard().string(), translated);
        EXPECT_EQ(field->value, screen) << "nothing was typed into the terminal";
        // The event list keeps growing over the cases, so the check starts at the count taken
        // before this one. Copy keys are allowed here; only the two paste keys are not.
        for (std::size_t index = eventsBefore; index < simKeyEvents().events().size(); ++index) {
            const KeyChord chord = simKeyEvents().events()[index].chord;
            EXPECT_TRUE(chord != KeyChord::shiftInsert() && chord.key != 'v')
                << "a paste key was posted";
        }
        EXPECT_FALSE(composerVisible());
    }
}

// A selection in an element that says it cannot be edited (a read-only view read through
// accessibility, a label copied with the copy key) is not replaced: no paste key is sent, the
// translation is left on the clipboard, and the notice says it could not be inserted.
TEST_F(TranslationHotkeyTest, ASelectionThatCannotBeEditedIsCopiedNotReplaced) {
    struct Case {
        const char* name;
        AccessibilityRole role;
    };
    const Case cases[] = {
        {"a read-only view", AccessibilityRole::textArea},
        {"a label", AccessibilityRole::staticText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        const std::size_t eventsBefore = simKeyEvents().events().size();
        // Set again for each case, so that both start from the same text and selection, whatever
        // the case before did.
        setField(QStringLiteral("Say: Good morning."), {5, 13});
        rig_.field->role = c.role;
        rig_.field->editable = false;
        simKeyEvents().setAfterPost([](const PostedKeyEvent& event) {
            if (event.down && event.chord == KeyChord{'c', true}) {
                simPasteboard().setText(QStringLiteral("Good morning."));
            }
        });
        pressHotkey();
        // The kind is failed although the translation itself succeeded, because it could not be
        // put into the field. The message tells the two apart.
        ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::failed));
        EXPECT_EQ(notices_.back().message(), test::text("translation.error.insertFailedCopied"));
        EXPECT_EQ(simPasteboard().string(), QStringLiteral("[es] Good morning."));
        EXPECT_EQ(rig_.field->value, QStringLiteral("Say: Good morning."));
        for (std::size_t index = eventsBefore; index < simKeyEvents().events().size(); ++index) {
            EXPECT_NE(simKeyEvents().events()[index].chord.key, 'v') << "a paste key was posted";
        }
    }
}

TEST_F(TranslationHotkeyTest, TheComposerDoesNotOpenDuringADictation) {
    // The key is pressed and not released, so the dictation is still recording when the composer
    // is asked for.
    rig_.press();
    ASSERT_TRUE(rig_.waitFor(DictationState::recording));
    translation().controller().openComposerFromMenu();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::failed));
    EXPECT_EQ(notices_.back().message(), test::text("translationComposer.error.busyWithDictation"));
    EXPECT_FALSE(composerVisible());
}

TEST_F(TranslationHotkeyTest, AFieldThatRefusesTheSelectionGetsTheTranslationCopied) {
    setField(QStringLiteral("Good morning."), {0, 0});
    pressHotkey();
    ASSERT_TRUE(test::spinUntil([this] { return composerVisible(); }));
    settleComposer();
    // The field loses its value only now: it had to be readable for the composer to open with its
    // text, and must refuse the replacement at the commit. Done earlier, this would test a
    // different path.
    rig_.field->value.reset();
    translation().composerPanel().commit();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::failed));
    EXPECT_EQ(notices_.back().message(),
              test::text("translationComposer.error.replaceFailedCopiedInstead"));
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("[es] Good morning."));
}

TEST_F(TranslationHotkeyTest, AFailedClipboardWriteIsReportedAndKeepsTheComposer) {
    translation().controller().openComposerFromMenu();
    translation().composerModel().setSourceText(QStringLiteral("Hello"));
    settleComposer();
    // Set after the composer has settled, just before the copy, so that the refused write is the
    // one copyTranslation() makes.
    simPasteboard().setRefusedWrites(1);
    translation().composerPanel().copyTranslation();
    ASSERT_TRUE(waitForNotice(TranslationDisplayState::Kind::failed));
    EXPECT_EQ(notices_.back().message(), test::text("translation.error.clipboardWriteFailed"));

    // Neither the field nor the clipboard takes it: the composer comes back with its texts.
    rig_.field->role = AccessibilityRole::webArea;
    // With key events failing as well, a paste cannot stand in for writing to the field directly.
    // The refused writes below then close the clipboard too.
    simKeyEvents().setCreationFails(true);
    simPasteboard().setRefusedWrites(2);
    // The composer is already visible before the commit, so visibility alone would pass at once. A
    // changed generation shows that it was opened anew after the failure.
    const int generation = translation().composerPanel().sessionGeneration();
    translation().composerPanel().commit();
    ASSERT_TRUE(test::spinUntil([this, generation] {
        return translation().composerPanel().sessionGeneration() != generation && composerVisible();
    }));
    EXPECT_EQ(notices_.back().message(), test::text("translation.error.clipboardWriteFailed"));
    // Both texts have to come back, so that the user can try again without typing or translating
    // anew.
    EXPECT_EQ(translation().composerModel().sourceText(), QStringLiteral("Hello"));
    EXPECT_EQ(translation().composerModel().translatedText(), QStringLiteral("[es] Hello"));
}

TEST_F(TranslationHotkeyTest, DictationGoesIntoAVisibleComposer) {
    translation().controller().openComposerFromMenu();
    ASSERT_TRUE(composerVisible());
    bool dictatingSeen = false;
    // The flag is already off again when dictate() returns, so it is caught through the signal.
    // The |= keeps a true once seen, also when the change back to false follows.
    QObject::connect(
        &translation().composerModel(), &TranslationComposerModel::dictatingChanged,
        [this, &dictatingSeen] { dictatingSeen |= translation().composerModel().isDictating(); });
    ASSERT_TRUE(rig_.dictate());
    EXPECT_TRUE(dictatingSeen);
    EXPECT_FALSE(translation().composerModel().isDictating());
    EXPECT_FALSE(translation().composerModel().sourceText().isEmpty());
}

} // namespace
} // namespace pemroy
