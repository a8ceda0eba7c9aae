/*
 * Exercises the hotkey manager against a simulated hotkey backend: it stores settings, registers
 * chords, injects key events and checks which chords are held, which signals go out and what the
 * user is told. The fixture shares one manager, a clock moved by hand and two records, one of
 * signals and one of failure texts, while several table-driven tests build their own platform and
 * manager for each case. A key event gets its status at once from the manager's handler, but the
 * resulting signals and loss announcements are queued on the main thread. Tests therefore press
 * first, check the status, then call settle() before they look at the records. Flag setters are
 * queued the same way, so settle() must also run before the keys they enable can be pressed.
 */
#include "core/hotkey/hotkey_manager.h"

#include "core/coding/settings_keys.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/support/async/main_thread.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Registration = SimHotkeyBackend::Registration;

// Stamped on each identifier the manager registers. An event with another signature is answered
// with eventNotHandled, so events built by hand must carry this value to reach the code under
// test.
constexpr quint32 kSignature = 0x5649484B; // "VIHK"

// The keys a test presses, as registered by default.
struct Key {
    quint32 keyCode;
    // Bit mask in the form the settings store: Control 0x1000, Option 0x800, Shift 0x200. A press
    // must match the whole mask, not a part of it.
    quint32 modifierFlags;
};
// The mask is 0x1000 + 0x800 = 0x1800, the number the tables below use for this chord.
constexpr Key kDictation{49, kControlModifier | kOptionModifier};
// Adds Shift to the dictation mask: 0x1800 + 0x200 = 0x1A00.
constexpr Key kTranslation{17, kControlModifier | kOptionModifier | kShiftModifier};
constexpr Key kEscape{53, 0};
constexpr Key kReturn{36, 0};
constexpr Key kKeypadEnter{76, 0};
constexpr Key kAtSign{19, kShiftModifier}; // the simulated layout's "@"

// Full English wording, compared character by character with what the manager reports. A change to
// the localized text must be repeated here or the failure checks break.
const QString kDictationInUse = QStringLiteral(
    "The hotkey may already be in use by another app (a launcher, an input method or a "
    "desktop keyboard shortcut). Choose a different combination in Settings > General.");
const QString kTranslationInUse =
    QStringLiteral("The translation hotkey may already be in use by another app. Choose a "
                   "different combination in Settings > General.");
// Unlike the full sentences above, this is a fragment that rejectedBecause() puts between the
// parentheses of its sentence.
const QString kNotOnKeyboard = QStringLiteral(
    "this key is not on the current keyboard, or its modifiers cannot be used with it");
// Used for a status that says nothing about its cause, such as eventNotHandled.
const QString kNoReason = QStringLiteral("no reason was given");
const QString kTranslationSameAsDictation = QStringLiteral(
    "The translation hotkey is the same as the dictation hotkey, so it could never start a "
    "translation. Choose a different combination in Settings > General.");

const QString kNoDisplay = QStringLiteral(
    "Global hotkeys cannot be registered: no X11 display could be reached. Start the app in an "
    "X11 session (Xwayland on Wayland).");

// The sentence of a refusal that has none of its own, with its reason in it.
QString rejectedBecause(bool translation, const QString& reason) {
    // The two sentences differ in more than the hotkey's name: the dictation one also suggests
    // trying again later, so one template with a swapped noun would not match.
    return translation ? QStringLiteral("Registering the translation hotkey was refused (%1). "
                                        "Change it in Settings > General.")
                             .arg(reason)
                       : QStringLiteral("The system refused to register the hotkey (%1). Change "
                                        "the hotkey in Settings > General, or try again later.")
                             .arg(reason);
}

// A failure's reason as the alert shows it: after the line that names the hotkey.
QString dictationFailure(const QString& reason,
                         const QString& chord = QStringLiteral("Ctrl+Alt+Space")) {
    // The chord is filled in before the reason is appended, so a percent sign in the reason is
    // left alone. With the default chord the result is "The dictation hotkey Ctrl+Alt+Space could
    // not be registered.", a line break, then the reason. Tests that store another chord pass its
    // text.
    return QStringLiteral("The dictation hotkey %1 could not be registered.\n").arg(chord) + reason;
}
QString translationFailure(const QString& reason,
                           const QString& chord = QStringLiteral("Ctrl+Alt+Shift+T")) {
    return QStringLiteral("The translation hotkey %1 could not be registered.\n").arg(chord) +
           reason;
}

// A manager over a fresh simulated platform (English interface), with a clock the test moves
// and a record of signals and failure announcements.
class HotkeyManagerTest : public ::testing::Test {
public:
    void SetUp() override {
        // The context object ends this connection when it is destroyed. It is declared after
        // events_ and therefore goes first, before the sender.
        QObject::connect(&events_, &ApplicationEvents::hotkeyRegistrationDidFail, &observerContext_,
                         [this](const std::optional<VoiceInputError>& error) {
                             // A missing error is recorded as a visible marker instead of being
                             // dereferenced, so a wrong announcement shows up as a mismatch in the
                             // comparison.
                             failures_.push_back(error ? error->detail()
                                                       : QStringLiteral("<no error>"));
                         });
        manager_ = makeManager();
    }

    // Builds a manager that is wired to calls_ but has registered nothing yet; each test calls
    // registerHotkeys() itself. Tests that need a clean press state for each case call this again
    // and replace manager_.
    std::unique_ptr<HotkeyManager> makeManager() {
        // The clock reads now_ through the fixture at each call, so a hold lasts exactly as long
        // as the test advances now_ between press and release, whatever the real time spent.
        auto manager = std::make_unique<HotkeyManager>(simHotkeys(), *platform_->defaults, events_,
                                                       localizer_, [this] { return now_; });
        // The manager is both sender and context of the connections below, so they end with it and
        // a replaced manager adds nothing to calls_.
        HotkeyManager* const m = manager.get();
        QObject::connect(m, &HotkeyManager::keyDown, m, [this] { calls_.push_back("keyDown"); });
        QObject::connect(m, &HotkeyManager::keyUp, m, [this](double held) {
            // Seconds with three decimals, so a hold of 1250 ms is recorded as "keyUp:1.250" and
            // can be compared as text.
            calls_.push_back("keyUp:" + QString::number(held, 'f', 3).toStdString());
        });
        QObject::connect(m, &HotkeyManager::escapePressed, m,
                         [this] { calls_.push_back("escape"); });
        QObject::connect(m, &HotkeyManager::enterPressed, m, [this] { calls_.push_back("enter"); });
        QObject::connect(m, &HotkeyManager::translationHotkeyPressed, m,
                         [this] { calls_.push_back("translation"); });
        QObject::connect(m, &HotkeyManager::mentionKeyPressed, m,
                         [this] { calls_.push_back("mention"); });
        return manager;
    }

    static SimHotkeyBackend& backend() { return simHotkeys(); }

    // Runs everything queued on the main thread so far.
    static void settle() {
        // The flag is posted behind the work already queued, so once it is set that work has run.
        // Work that those blocks post in turn lands behind the flag and may need another settle().
        // A timeout here fails the test but returns from this helper alone; the calling test goes
        // on.
        bool reached = false;
        postToMainThread([&reached] { reached = true; });
        ASSERT_TRUE(test::spinUntil([&reached] { return reached; }));
    }

    // Returns what the manager's handler answered, or nullopt when the chord is not registered and
    // the handler was never asked. The signal that follows from the press is still queued at this
    // point.
    static std::optional<HotkeyStatus> press(Key key) {
        return backend().press(key.keyCode, key.modifierFlags);
    }
    static std::optional<HotkeyStatus> release(Key key) {
        return backend().release(key.keyCode, key.modifierFlags);
    }
    // Asks for the exact pair of key code and mask; the same key held with other modifiers does
    // not count.
    static bool isRegistered(Key key) {
        return backend().isRegistered(key.keyCode, key.modifierFlags);
    }
    // Changes the setting alone. A running manager goes on holding its old chord until it is told
    // to register again.
    void store(const QString& key, qint64 value) { platform_->defaults->setInteger(key, value); }

    // Members are destroyed in reverse order, so the manager below goes first, while the platform,
    // events, localizer and clock it was given references to still exist. Keep manager_ last when
    // adding members.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    QObject observerContext_;
    // Starts at the clock's zero point and moves only when a step adds to it. Only differences
    // matter, so it need not be reset between cases.
    std::chrono::steady_clock::time_point now_{};
    // Signals in the order they went out, by short name; this is what makes ordering testable.
    std::vector<std::string> calls_;
    // Detail texts of announced failures, in order. Failures of registration itself arrive during
    // the call; those of a lost hotkey arrive after settle().
    std::vector<QString> failures_;
    std::unique_ptr<HotkeyManager> manager_;
};

// (key code, mask, id) of what is registered now, in registration order.
std::vector<std::tuple<quint32, quint32, quint32>> held(const SimHotkeyBackend& backend) {
    std::vector<std::tuple<quint32, quint32, quint32>> result;
    for (const Registration& entry : backend.registrations()) {
        // The signature is checked here so the expected tables can leave it out. This has to be
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(entry.identifier.signature, kSignature);
        result.emplace_back(entry.keyCode, entry.modifierFlags, entry.identifier.id);
    }
    return result;
}

// Each character shifts what came before by eight bits: "V" gives 0x56, "VI" gives 0x5649, and so
// on to 0x5649484B. The result does not depend on the machine's byte order, which keeps the
// signature comparable with the constant above.
TEST(FourCharacterCodeTest, FoldsBytesFromTheLeft) {
    EXPECT_EQ(fourCharacterCode("VIHK"), 0x5649484Bu);
    EXPECT_EQ(HotkeyManager::signature, 0x5649484Bu);
    EXPECT_EQ(fourCharacterCode(""), 0u);
}

// Runs a first registration for each combination of stored settings and system answers, and checks
// four views of it: the chords held, the returned outcome, the announcements and the dictation
// query. Id 1 is the dictation hotkey and id 3 the translation hotkey in the expected tuples.
TEST_F(HotkeyManagerTest, RegistrationOutcomes) {
    struct Case {
        const char* name;
        std::function<void(HotkeyManagerTest&)> arrange;
        // Registration order matters in the comparison: dictation comes before translation.
        std::vector<std::tuple<quint32, quint32, quint32>> registered;
        std::optional<QString> failure; // the reason of the returned failure
        // Can be longer than the returned failure suggests. When both hotkeys are refused, two
        // texts are announced, but the outcome carries the dictation one.
        std::vector<QString> notified;
    };
    const std::vector<Case> cases = {
        {"defaults", [](HotkeyManagerTest&) {}, {{49, 0x1800, 1}, {17, 0x1A00, 3}}, {}, {}},
        {"stored hotkeys",
         [](HotkeyManagerTest& t) {
             // Key code 0 is a real key, not a sign that nothing is stored: the expected result
             // holds {0, 0x300}. A check that treated zero as missing would break this case.
             t.store(settings_keys::hotkeyKeyCode, 0);
             t.store(settings_keys::hotkeyModifierFlags, 0x300);
             t.store(settings_keys::translationHotkeyKeyCode, 2);
             t.store(settings_keys::translationHotkeyModifierFlags, 0x1100);
         },
         {{0, 0x300, 1}, {2, 0x1100, 3}},
         {},
         {}},
        {"empty modifiers read as the defaults",
         [](HotkeyManagerTest& t) {
             // The key code goes along with the empty mask. Stored key 3 with mask 0 gives 49 with
             // 0x1800, not key 3 with the default modifiers, so the chord is replaced as a whole.
             t.store(settings_keys::hotkeyKeyCode, 3);
             t.store(settings_keys::hotkeyModifierFlags, 0);
             t.store(settings_keys::translationHotkeyModifierFlags, 0);
         },
         {{49, 0x1800, 1}, {17, 0x1A00, 3}},
         {},
         {}},
        {"Shift alone reads as the defaults",
         [](HotkeyManagerTest& t) {
             // The key codes equal the defaults on purpose: the mask alone shows the fallback,
             // with 0x200 becoming 0x1800 for dictation and 0x1A00 for translation.
             t.store(settings_keys::hotkeyKeyCode, 49);
             t.store(settings_keys::hotkeyModifierFlags, kShiftModifier);
             t.store(settings_keys::translationHotkeyKeyCode, 17);
             t.store(settings_keys::translationHotkeyModifierFlags, kShiftModifier);
         },
         {{49, 0x1800, 1}, {17, 0x1A00, 3}},
         {},
         {}},
        {"translation equal to dictation: its default",
         [](HotkeyManagerTest& t) {
             // Both settings name key 2 with 0x1000. Dictation keeps the chord and translation
             // falls back to 17 with 0x1A00, which is free here, so both can be registered and no
             // failure is told.
             t.store(settings_keys::hotkeyKeyCode, 2);
             t.store(settings_keys::hotkeyModifierFlags, 0x1000);
             t.store(settings_keys::translationHotkeyKeyCode, 2);
             t.store(settings_keys::translationHotkeyModifierFlags, 0x1000);
         },
         {{2, 0x1000, 1}, {17, 0x1A00, 3}},
         {},
         {}},
        {"translation stored as the default dictation hotkey: it keeps it",
         [](HotkeyManagerTest& t) {
             // No dictation hotkey is stored here, so it is the one that gives way: it goes to 49
             // with 0x1A00 while translation keeps 49 with 0x1800.
             t.store(settings_keys::translationHotkeyKeyCode, 49);
             t.store(settings_keys::translationHotkeyModifierFlags, 0x1800);
         },
         {{49, 0x1A00, 1}, {49, 0x1800, 3}},
         {},
         {}},
        {"translation default taken by the dictation hotkey: refused, not grabbed twice",
         [](HotkeyManagerTest& t) {
             // Here the fallback is no way out: with no translation hotkey stored, its default 17
             // with 0x1A00 is the very chord dictation holds. The manager reports this itself, and
             // the backend keeps a single entry for the chord.
             t.store(settings_keys::hotkeyKeyCode, 17);
             t.store(settings_keys::hotkeyModifierFlags, 0x1A00);
         },
         {{17, 0x1A00, 1}},
         translationFailure(kTranslationSameAsDictation),
         {translationFailure(kTranslationSameAsDictation)}},
        {"dictation hotkey in use",
         [](HotkeyManagerTest&) { backend().refuse(49, 0x1800, HotkeyStatus::alreadyInUse); },
         {{17, 0x1A00, 3}},
         dictationFailure(kDictationInUse),
         {dictationFailure(kDictationInUse)}},
        {"translation hotkey rejected",
         [](HotkeyManagerTest&) { backend().refuse(17, 0x1A00, HotkeyStatus::invalidKey); },
         {{49, 0x1800, 1}},
         translationFailure(rejectedBecause(true, kNotOnKeyboard)),
         {translationFailure(rejectedBecause(true, kNotOnKeyboard))}},
        {"both refused: dictation first",
         [](HotkeyManagerTest&) {
             // Translation is still tried after dictation has failed, which is why two texts are
             // expected. The one returned is the dictation failure.
             backend().refuse(49, 0x1800, HotkeyStatus::invalidKey);
             backend().refuse(17, 0x1A00, HotkeyStatus::alreadyInUse);
         },
         {},
         dictationFailure(rejectedBecause(false, kNotOnKeyboard)),
         {dictationFailure(rejectedBecause(false, kNotOnKeyboard)),
          translationFailure(kTranslationInUse)}},
        {"no display: nothing is grabbed",
         [](HotkeyManagerTest&) { backend().setInstallStatus(HotkeyStatus::unavailable); },
         {},
         dictationFailure(kNoDisplay),
         {dictationFailure(kNoDisplay)}},
        {"events cannot be delivered: nothing is grabbed",
         [](HotkeyManagerTest&) { backend().setInstallStatus(HotkeyStatus::eventNotHandled); },
         {},
         dictationFailure(rejectedBecause(false, kNoReason)),
         {dictationFailure(rejectedBecause(false, kNoReason))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a platform of its own: a chord refused in one case is expected to be
        // held in the next, so refusals, stored settings and install status must not carry over.
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        HotkeyManagerTest& t = *this;
        // The record belongs to the fixture and outlives the case, so it has to be emptied by
        // hand.
        t.failures_.clear();
        QObject::connect(&events, &ApplicationEvents::hotkeyRegistrationDidFail,
                         &t.observerContext_, [&t](const std::optional<VoiceInputError>& error) {
                             // A fatal assertion here leaves just this lambda. It still protects
                             // the dereferences that follow.
                             ASSERT_TRUE(error.has_value());
                             EXPECT_EQ(error->errorCase(),
                                       VoiceInputError::Case::hotkeyRegistrationFailed);
                             t.failures_.push_back(error->detail());
                         });
        c.arrange(t);
        HotkeyManager manager(simHotkeys(), *platform->defaults, events, localizer);
        // The event handler is installed before a chord is grabbed. If that fails, as in the last
        // two cases, nothing is held and one failure is told, worded for the dictation hotkey,
        // with none for translation.
        const HotkeyRegistrationOutcome outcome = manager.registerHotkeys();
        EXPECT_EQ(held(backend()), c.registered);
        EXPECT_EQ(outcome.isSuccess(), !c.failure.has_value());
        if (c.failure) {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->detail(), *c.failure);
        }
        EXPECT_EQ(t.failures_, c.notified);
        // The expected answer is read from the table: true exactly when a tuple with id 1 is
        // listed, so a failed translation hotkey alone must not turn it false.
        EXPECT_EQ(manager.isDictationHotkeyRegistered(),
                  std::find_if(c.registered.begin(), c.registered.end(), [](const auto& r) {
                      return std::get<2>(r) == 1;
                  }) != c.registered.end());
    }
}

// A user of earlier defaults kept dictation on its default and stored the translation hotkey
// as the chord that is now the default dictation hotkey: the stored chord keeps translating,
// and dictation takes a chord free of it, stored at once and named to the user once.
TEST_F(HotkeyManagerTest, TheDictationHotkeyMovesOffAStoredTranslationHotkey) {
    struct Case {
        const char* name;
        std::function<void(HotkeyManagerTest&)> arrange;
        std::vector<std::tuple<quint32, quint32, quint32>> registered;
        // Set even when the new chord could not be registered, since the setting has moved all the
        // same.
        std::optional<QString> movedTo; // the chord the user is told of; none: nothing moved
        std::vector<QString> notified;
    };
    // Leaves the dictation settings untouched, which is the condition for a move: a dictation
    // hotkey the user stored is left where it is.
    const auto storeTranslation = [](HotkeyManagerTest& t, quint32 keyCode, quint32 modifiers) {
        t.store(settings_keys::translationHotkeyKeyCode, keyCode);
        t.store(settings_keys::translationHotkeyModifierFlags, modifiers);
    };
    const std::vector<Case> cases = {
        {"translation stored as Ctrl+Alt+Space",
         [&](HotkeyManagerTest& t) { storeTranslation(t, 49, 0x1800); },
         {{49, 0x1A00, 1}, {49, 0x1800, 3}},
         QStringLiteral("Ctrl+Alt+Shift+Space"),
         {}},
        {"the first free chord is in use",
         [&](HotkeyManagerTest& t) {
             // The chords are tried in a fixed order, 49 with 0x1A00 and then 2 with 0x1A00. The
             // first is refused, so dictation lands on the second and no failure is announced for
             // the attempt that did not work.
             storeTranslation(t, 49, 0x1800);
             backend().refuse(49, 0x1A00, HotkeyStatus::alreadyInUse);
         },
         {{2, 0x1A00, 1}, {49, 0x1800, 3}},
         QStringLiteral("Ctrl+Alt+Shift+D"),
         {}},
        {"every free chord is in use: the first, and its failure",
         [&](HotkeyManagerTest& t) {
             // With both candidates refused the manager settles on the first again, so the user
             // gets the move notice and a failure that names the same chord, Ctrl+Alt+Shift+Space.
             storeTranslation(t, 49, 0x1800);
             backend().refuse(49, 0x1A00, HotkeyStatus::alreadyInUse);
             backend().refuse(2, 0x1A00, HotkeyStatus::alreadyInUse);
         },
         {{49, 0x1800, 3}},
         QStringLiteral("Ctrl+Alt+Shift+Space"),
         {dictationFailure(kDictationInUse, QStringLiteral("Ctrl+Alt+Shift+Space"))}},
        {"a dictation hotkey of the user's own stays",
         [&](HotkeyManagerTest& t) {
             // Same key as the translation hotkey but another mask, 0x800 against 0x1800. These
             // are different chords, so both are registered as stored.
             t.store(settings_keys::hotkeyKeyCode, 49);
             t.store(settings_keys::hotkeyModifierFlags, 0x800);
             storeTranslation(t, 49, 0x1800);
         },
         {{49, 0x800, 1}, {49, 0x1800, 3}},
         {},
         {}},
        {"another stored translation hotkey",
         [&](HotkeyManagerTest& t) { storeTranslation(t, 17, 0x1800); },
         {{49, 0x1800, 1}, {17, 0x1800, 3}},
         {},
         {}},
        {"nothing stored", [](HotkeyManagerTest&) {}, {{49, 0x1800, 1}, {17, 0x1A00, 3}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        HotkeyManagerTest& t = *this;
        t.failures_.clear();
        // Title and detail of each move notice. Local to the case, so nothing from an earlier case
        // can be counted.
        std::vector<std::pair<QString, QString>> moves;
        QObject::connect(&events, &ApplicationEvents::hotkeyRegistrationDidFail,
                         &t.observerContext_, [&t](const std::optional<VoiceInputError>& error) {
                             t.failures_.push_back(error ? error->detail() : QString());
                         });
        QObject::connect(&events, &ApplicationEvents::dictationHotkeyWasMoved, &t.observerContext_,
                         [&moves](const QString& title, const QString& detail) {
                             moves.emplace_back(title, detail);
                         });
        c.arrange(t);
        {
            // The inner scope ends the first manager, and with it its registrations, before the
            // next one starts. held() has to be read inside it, because the backend is empty
            // afterwards.
            HotkeyManager manager(simHotkeys(), *platform->defaults, events, localizer);
            manager.registerHotkeys();
            EXPECT_EQ(held(backend()), c.registered);
        }
        // Compared before the second start, which would add the same failure again in the case
        // where both candidate chords are refused.
        EXPECT_EQ(t.failures_, c.notified);
        if (c.movedTo) {
            // Fatal, because the next lines index the first element.
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].first, QStringLiteral("The dictation hotkey is now ") + *c.movedTo);
            EXPECT_EQ(moves[0].second,
                      QStringLiteral("Ctrl+Alt+Space is your translation hotkey, so dictation now "
                                     "starts with %1. Either hotkey can be changed in Settings > "
                                     "General.")
                          .arg(*c.movedTo));
        } else {
            EXPECT_TRUE(moves.empty());
        }
        // The next start finds the chord stored: the same hotkeys, and nothing more to tell.
        moves.clear();
        // Reads the same defaults as the first manager, like a restart of the app. The moved chord
        // now counts as a stored dictation hotkey that differs from the translation one, so there
        // is no conflict left to resolve.
        HotkeyManager next(simHotkeys(), *platform->defaults, events, localizer);
        next.registerHotkeys();
        EXPECT_EQ(held(backend()), c.registered);
        EXPECT_TRUE(moves.empty());
    }
}

// A hotkey that another program took while it was let go is told as a refusal of its
// registration, after the event; the backend takes it back when it can, so it stays registered.
TEST_F(HotkeyManagerTest, AHotkeyTakenByAnotherProgramIsToldAsARefusal) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    // Hands the event straight to the manager's handler, as the backend does when it cannot get a
    // grab back. The registration list of the backend is not changed by this.
    const auto lose = [](quint32 id) {
        return backend().deliver(
            HotkeyEvent{HotkeyEvent::Kind::lost, HotkeyIdentifier{kSignature, id}});
    };
    EXPECT_EQ(lose(1), HotkeyStatus::ok);
    EXPECT_TRUE(failures_.empty()) << "not from inside the backend's event";
    settle();
    EXPECT_EQ(failures_, std::vector<QString>{dictationFailure(kDictationInUse)});
    failures_.clear();
    // Two losses are settled together and one text is expected, so the Escape loss under id 2 must
    // be answered with ok and yet announce nothing.
    EXPECT_EQ(lose(3), HotkeyStatus::ok);
    EXPECT_EQ(lose(2), HotkeyStatus::ok); // Escape: only logged
    settle();
    EXPECT_EQ(failures_, std::vector<QString>{translationFailure(kTranslationInUse)});
    EXPECT_TRUE(manager_->isDictationHotkeyRegistered());
    EXPECT_TRUE(calls_.empty());
}

// A dictation or translation hotkey refused at the start is registered once it can be: every
// few seconds while another program holds it, and whenever the user asks (the settings window
// opens, the same chord is recorded again) whatever the refusal. The user is told of the
// refusal once; its registration state says how it stands meanwhile.
TEST_F(HotkeyManagerTest, ARefusedHotkeyIsRegisteredOnceItIsFree) {
    using State = HotkeyRegistrationState;
    struct Case {
        const char* name;
        Key key;
        HotkeyStatus refusal;
        // The state shown while the refusal lasts: inUseElsewhere for alreadyInUse, refused for a
        // chord the system calls invalid.
        State refused;
        // Only a chord held by another program can become free by itself, so only that refusal
        // starts the timer. An invalid key waits for an explicit retry.
        bool retriedByTimer;
    };
    const Case cases[] = {
        {"dictation hotkey held by another program", kDictation, HotkeyStatus::alreadyInUse,
         State::inUseElsewhere, true},
        {"translation hotkey held by another program", kTranslation, HotkeyStatus::alreadyInUse,
         State::inUseElsewhere, true},
        {"dictation hotkey refused as invalid", kDictation, HotkeyStatus::invalidKey,
         State::refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        std::vector<QString> failures;
        QObject::connect(&events, &ApplicationEvents::hotkeyRegistrationDidFail, &observerContext_,
                         [&failures](const std::optional<VoiceInputError>& e) {
                             failures.push_back(e ? e->detail() : QString());
                         });
        // The key code is enough to tell the two apart: 17 for translation, 49 for dictation. Both
        // state queries are read through one lambda so the checks below fit either hotkey.
        const bool translation = c.key.keyCode == kTranslation.keyCode;
        HotkeyManager manager(simHotkeys(), *platform->defaults, events, localizer);
        const auto state = [&] {
            return translation ? manager.translationHotkeyState() : manager.dictationHotkeyState();
        };
        // Counts change signals so the test can show that success after a refusal is reported once
        // and not on each attempt.
        int stateChanges = 0;
        QObject::connect(&manager, &HotkeyManager::registrationStatesChanged,
                         [&stateChanges] { ++stateChanges; });
        int translations = 0;
        QObject::connect(&manager, &HotkeyManager::translationHotkeyPressed,
                         [&translations] { ++translations; });
        int dictations = 0;
        QObject::connect(&manager, &HotkeyManager::keyDown, [&dictations] { ++dictations; });
        EXPECT_EQ(state(), State::notRegistered);

        backend().refuse(c.key.keyCode, c.key.modifierFlags, c.refusal);
        EXPECT_FALSE(manager.registerHotkeys().isSuccess());
        EXPECT_EQ(state(), c.refused);
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_EQ(manager.missingHotkeyRetryTimer().isActive(), c.retriedByTimer);
        // In milliseconds. The interval is fixed from the start, so it reads 3000 even in the case
        // where the timer is not running.
        EXPECT_EQ(manager.missingHotkeyRetryTimer().interval(), 3000);

        // Still refused: tried again, and nobody is told again.
        const std::size_t attempts = backend().attempts().size();
        if (c.retriedByTimer) {
            // Fires the timer's signal by name, which runs the retry at once instead of waiting
            // three seconds. One more attempt, not two, shows that the hotkey already held is left
            // alone.
            QMetaObject::invokeMethod(&manager.missingHotkeyRetryTimer(), "timeout");
            EXPECT_EQ(backend().attempts().size(), attempts + 1);
        }
        manager.retryMissingHotkeys();
        // Counted from before the timer fired: one attempt by timer plus one by request makes two,
        // or just the one by request when no timer runs.
        EXPECT_EQ(backend().attempts().size(), attempts + (c.retriedByTimer ? 2 : 1));
        EXPECT_EQ(state(), c.refused);
        EXPECT_EQ(failures.size(), 1u);

        backend().allow(c.key.keyCode, c.key.modifierFlags);
        // Taken after the failed retries, so the later check of changes + 1 measures the
        // successful retry alone.
        const int changes = stateChanges;
        if (c.retriedByTimer) {
            QMetaObject::invokeMethod(&manager.missingHotkeyRetryTimer(), "timeout");
        } else {
            manager.retryMissingHotkeys();
        }
        EXPECT_EQ(state(), State::registered);
        EXPECT_EQ(stateChanges, changes + 1);
        EXPECT_FALSE(manager.missingHotkeyRetryTimer().isActive());
        EXPECT_EQ(failures.size(), 1u);
        // The state query could be right without a working grab, so the chord is really pressed
        // and its signal awaited.
        ASSERT_EQ(press(c.key), HotkeyStatus::ok);
        release(c.key);
        settle();
        // The sum lets one check serve both hotkeys: a press of either must give exactly one
        // signal.
        EXPECT_EQ(translations + dictations, 1);
        EXPECT_EQ(manager.dictationHotkeyState(), State::registered);
        EXPECT_EQ(manager.translationHotkeyState(), State::registered);

        // Held: nothing more is asked of the system.
        const std::size_t held = backend().attempts().size();
        // With both hotkeys held there is nothing missing, so the attempt count must stay where it
        // is. This is what allows callers to ask for a retry freely.
        manager.retryMissingHotkeys();
        EXPECT_EQ(backend().attempts().size(), held);
        manager.unregister();
        // Letting go on purpose is not a refusal: the state returns to notRegistered, whatever it
        // went through before.
        EXPECT_EQ(state(), State::notRegistered);
    }
}

// While a chord is recorded (by either recorder, or both), a hotkey that another program let go
// is not taken, neither by the timer nor when asked: it would take the very press being
// recorded. The last recording's end lets the next retry take it.
TEST_F(HotkeyManagerTest, NoRetryTakesAHotkeyWhileAChordIsRecorded) {
    backend().refuse(kDictation.keyCode, kDictation.modifierFlags, HotkeyStatus::alreadyInUse);
    EXPECT_FALSE(manager_->registerHotkeys().isSuccess());
    ASSERT_TRUE(manager_->missingHotkeyRetryTimer().isActive());

    // Paused twice because the pauses are counted, one for each recorder. The single resume
    // further down leaves one pause standing, and the retries must stay off.
    manager_->pauseRetries();
    manager_->pauseRetries();
    backend().allow(kDictation.keyCode, kDictation.modifierFlags);
    const std::size_t attempts = backend().attempts().size();
    // The chord is already free here, so an attempt would succeed. The unchanged attempt count
    // shows the pause stops the call to the backend, not just its result.
    QMetaObject::invokeMethod(&manager_->missingHotkeyRetryTimer(), "timeout");
    manager_->retryMissingHotkeys();
    manager_->resumeRetries();
    QMetaObject::invokeMethod(&manager_->missingHotkeyRetryTimer(), "timeout");
    EXPECT_EQ(backend().attempts().size(), attempts);
    EXPECT_EQ(manager_->dictationHotkeyState(), HotkeyRegistrationState::inUseElsewhere);
    EXPECT_TRUE(manager_->missingHotkeyRetryTimer().isActive()) << "it keeps waiting";
    EXPECT_EQ(press(kDictation), std::nullopt) << "the press goes to the recorder";

    // The count is back to zero, but resuming grabs nothing by itself; the next timer tick does,
    // which is why the timer had to keep running through the pause.
    manager_->resumeRetries();
    QMetaObject::invokeMethod(&manager_->missingHotkeyRetryTimer(), "timeout");
    EXPECT_EQ(manager_->dictationHotkeyState(), HotkeyRegistrationState::registered);
    EXPECT_FALSE(manager_->missingHotkeyRetryTimer().isActive());
}

// A grab another program took while it was let go shows as held elsewhere until the backend
// has it back; the backend retries it itself.
TEST_F(HotkeyManagerTest, AHotkeyTakenWhileLetGoShowsAsHeldElsewhereUntilItIsBack) {
    // Both hotkeys are registered first, so the states checked below come from events alone and
    // not from a refused registration.
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    const auto send = [](HotkeyEvent::Kind kind, quint32 id) {
        return backend().deliver(HotkeyEvent{kind, HotkeyIdentifier{kSignature, id}});
    };
    EXPECT_EQ(send(HotkeyEvent::Kind::lost, 3), HotkeyStatus::ok);
    settle();
    EXPECT_EQ(manager_->translationHotkeyState(), HotkeyRegistrationState::inUseElsewhere);
    EXPECT_EQ(manager_->dictationHotkeyState(), HotkeyRegistrationState::registered);
    EXPECT_FALSE(manager_->missingHotkeyRetryTimer().isActive());
    // A lost grab is not a missing one. The backend still has it on its list and takes it back
    // itself, so a manual retry must not register it a second time.
    const std::size_t attempts = backend().attempts().size();
    manager_->retryMissingHotkeys();
    EXPECT_EQ(backend().attempts().size(), attempts);

    EXPECT_EQ(send(HotkeyEvent::Kind::regained, 3), HotkeyStatus::ok);
    EXPECT_EQ(send(HotkeyEvent::Kind::regained, 2), HotkeyStatus::ok); // Escape: only logged
    settle();
    EXPECT_EQ(manager_->translationHotkeyState(), HotkeyRegistrationState::registered);
    // Still the single text from the loss: getting the hotkey back changes the state but tells the
    // user nothing more.
    EXPECT_EQ(failures_, std::vector<QString>{translationFailure(kTranslationInUse)});
}

// Whatever the system answers, the alert says why in words.
TEST_F(HotkeyManagerTest, EachRefusalNamesItsReason) {
    struct Case {
        HotkeyStatus status;
        QString reason;
    };
    // The two in-use and no-display texts stand alone, while the other two statuses are wrapped in
    // the general refusal sentence.
    const Case cases[] = {
        {HotkeyStatus::alreadyInUse, kDictationInUse},
        {HotkeyStatus::invalidKey, rejectedBecause(false, kNotOnKeyboard)},
        {HotkeyStatus::unavailable, kNoDisplay},
        {HotkeyStatus::eventNotHandled, rejectedBecause(false, kNoReason)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hotkeyStatusName(c.status).toStdString());
        // The same chord is refused anew each time, and the later status replaces the earlier one.
        // The manager is kept across cases, since a refused chord leaves nothing held to clean up.
        backend().refuse(kDictation.keyCode, kDictation.modifierFlags, c.status);
        const HotkeyRegistrationOutcome outcome = manager_->reregisterDictationHotkey();
        ASSERT_FALSE(outcome.isSuccess());
        EXPECT_EQ(outcome.error->detail(), dictationFailure(c.reason));
    }
}

// Two registrations cause three attempts in total. The second finds both hotkeys held and the
// Escape probe done, so it asks nothing of the backend. The probe runs between the dictation and
// the translation hotkey, and its order is part of the expectation.
TEST_F(HotkeyManagerTest, RegisteringAgainKeepsWhatIsHeldAndProbesEscapeOnce) {
    EXPECT_TRUE(manager_->registerHotkeys().isSuccess());
    EXPECT_TRUE(manager_->registerHotkeys().isSuccess());
    std::vector<std::pair<quint32, quint32>> attempts;
    for (const auto& attempt : backend().attempts()) {
        attempts.emplace_back(attempt.keyCode, attempt.identifier.id);
    }
    // The probe grabbed Escape under id 99 and let it go at once.
    EXPECT_EQ(attempts, (std::vector<std::pair<quint32, quint32>>{{49, 1}, {53, 99}, {17, 3}}));
    EXPECT_FALSE(isRegistered(kEscape));
    EXPECT_TRUE(failures_.empty());
}

// A failure must not stick: neither a refused chord nor a handler that could not be installed may
// keep a later call to registerHotkeys() from trying again.
TEST_F(HotkeyManagerTest, AFailedHotkeyIsRetriedByTheNextRegistration) {
    backend().refuse(49, 0x1800, HotkeyStatus::alreadyInUse);
    EXPECT_FALSE(manager_->registerHotkeys().isSuccess());
    backend().allow(49, 0x1800);
    EXPECT_TRUE(manager_->registerHotkeys().isSuccess());
    EXPECT_TRUE(manager_->isDictationHotkeyRegistered());

    // Events that could not be delivered before are delivered once the handler is in.
    HotkeyManager second(simHotkeys(), *platform_->defaults, events_, localizer_);
    // Affects installs made from now on. The fixture's manager already has its handler in and is
    // not disturbed.
    backend().setInstallStatus(HotkeyStatus::eventNotHandled);
    EXPECT_FALSE(second.registerHotkeys().isSuccess());
    backend().setInstallStatus(HotkeyStatus::ok);
    // The first manager still holds both default chords, so it has to be gone before the second
    // one asks for them.
    manager_.reset();
    EXPECT_TRUE(second.registerHotkeys().isSuccess());
    // An ok status instead of nullopt or eventNotHandled shows that the chord is held and that the
    // second manager's handler answers for it.
    EXPECT_EQ(press(kDictation), HotkeyStatus::ok);
}

// Re-registering reads the settings afresh, lets go of the old chord and then tries the new one.
// Each of the two calls concerns its own hotkey and leaves the other as it was.
TEST_F(HotkeyManagerTest, ReregisteringFollowsTheStoredHotkey) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    store(settings_keys::hotkeyKeyCode, 2);
    store(settings_keys::hotkeyModifierFlags, 0x1000);
    EXPECT_TRUE(manager_->reregisterDictationHotkey().isSuccess());
    EXPECT_FALSE(isRegistered(kDictation));
    EXPECT_TRUE(isRegistered({2, 0x1000}));

    // The refusal is in place before the new chord is stored and registered, so the first attempt
    // at it already fails.
    backend().refuse(5, 0x900, HotkeyStatus::alreadyInUse);
    store(settings_keys::translationHotkeyKeyCode, 5);
    store(settings_keys::translationHotkeyModifierFlags, 0x900);
    const HotkeyRegistrationOutcome outcome = manager_->reregisterTranslationHotkey();
    ASSERT_FALSE(outcome.isSuccess());
    // The alert names the hotkey as stored now.
    const QString named = translationFailure(kTranslationInUse, QStringLiteral("Alt+Super+G"));
    // The chord is written out from the new settings: 0x900 is 0x800 + 0x100, shown as Alt+Super,
    // and key 5 is G. The default chord would be wrong here.
    EXPECT_EQ(outcome.error->detail(), named);
    EXPECT_EQ(failures_, std::vector<QString>{named});
    EXPECT_FALSE(isRegistered(kTranslation)); // the old one is gone, the new one refused
    // The failed change of the translation hotkey must not cost the user the dictation hotkey.
    EXPECT_TRUE(manager_->isDictationHotkeyRegistered());
}

// Each step presses or releases a key and expects the status the handler gives (none: the
// key is not registered, so the event never reaches the manager); the clock moves by
// `advance` before the step.
struct Step {
    // The enumerators are named like the fixture's helpers but live inside Step, so a bare press()
    // in a test still calls the helper.
    enum Action { press, release } action;
    Key key;
    std::optional<HotkeyStatus> status = HotkeyStatus::ok;
    // Left at zero, a step happens at the same instant as the one before.
    std::chrono::milliseconds advance = 0ms;
};

// Plays scripted presses and releases and compares the recorded signals. The status of each step
// is checked at once and the signals after settle(), which separates what the handler answers from
// what it queues.
TEST_F(HotkeyManagerTest, HotkeyEventsAndCallbackOrder) {
    struct Case {
        const char* name;
        // The three flags decide which extra keys are registered for the case. With a flag off, a
        // press of its key finds no registration and gives nullopt.
        bool escape;
        bool enter;
        bool mention;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };
    // In the first case the presses come at 0 and 400 ms and the release at 400 + 850 = 1250 ms,
    // giving "keyUp:1.250": a repeated press neither signals again nor restarts the measurement.
    // In the last case Escape and Return end the first hold, so the later dictation press counts
    // as new and gives a second "keyDown"; the release one second after it reports 1.000.
    const std::vector<Case> cases = {
        {"press, press, release: held since the first press",
         false,
         false,
         false,
         {{Step::press, kDictation},
          {Step::press, kDictation, HotkeyStatus::ok, 400ms},
          {Step::release, kDictation, HotkeyStatus::ok, 850ms}},
         {"keyDown", "keyUp:1.250"}},
        {"short tap",
         false,
         false,
         false,
         {{Step::press, kDictation}, {Step::release, kDictation, HotkeyStatus::ok, 120ms}},
         {"keyDown", "keyUp:0.120"}},
        {"release without a press is consumed silently",
         false,
         false,
         false,
         {{Step::release, kDictation}},
         {}},
        {"Escape while the dictation key is held: no key-up",
         true,
         false,
         false,
         {{Step::press, kDictation},
          {Step::press, kEscape},
          {Step::release, kEscape},
          {Step::release, kDictation, HotkeyStatus::ok, 2s}},
         {"keyDown", "escape"}},
        {"Escape and Return are not registered while disabled",
         false,
         false,
         false,
         {{Step::press, kEscape, std::nullopt}, {Step::press, kReturn, std::nullopt}},
         {}},
        {"Return twice without release: one call",
         false,
         true,
         false,
         {{Step::press, kReturn},
          {Step::press, kReturn},
          {Step::release, kReturn},
          {Step::press, kKeypadEnter}},
         {"enter", "enter"}},
        {"Return while the dictation key is held: no key-up",
         false,
         true,
         false,
         {{Step::press, kDictation}, {Step::press, kReturn}, {Step::release, kDictation}},
         {"keyDown", "enter"}},
        {"translation hotkey: one call per press",
         false,
         false,
         false,
         {{Step::press, kTranslation},
          {Step::press, kTranslation},
          {Step::release, kTranslation},
          {Step::press, kTranslation}},
         {"translation", "translation"}},
        {"mention key while the dictation key is held",
         false,
         false,
         true,
         {{Step::press, kDictation},
          {Step::press, kAtSign},
          {Step::press, kAtSign},
          {Step::release, kAtSign},
          {Step::release, kDictation},
          {Step::press, kAtSign}},
         {"keyDown", "mention", "mention"}},
        {"callbacks keep the order of the events",
         true,
         true,
         true,
         {{Step::press, kTranslation},
          {Step::press, kAtSign},
          {Step::press, kDictation},
          {Step::press, kEscape},
          {Step::press, kReturn},
          {Step::press, kDictation},
          {Step::release, kDictation, HotkeyStatus::ok, 1s}},
         {"translation", "mention", "keyDown", "escape", "enter", "keyDown", "keyUp:1.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        // The new manager is built before the old one is destroyed by the assignment. That is
        // harmless because construction registers nothing; the grabs are made two lines on, when
        // the old ones are gone.
        manager_ = makeManager();
        ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
        manager_->setEscapeEnabled(c.escape);
        manager_->setEnterEnabled(c.enter);
        manager_->setMentionEnabled(c.mention);
        // The setters only queue the registration of their keys. Without this wait the first press
        // of Escape, Return or the mention key would find nothing registered.
        settle();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // The clock moves before the event, so an advance given with a release is part of the
            // hold it ends.
            now_ += step.advance;
            const std::optional<HotkeyStatus> status =
                step.action == Step::press ? press(step.key) : release(step.key);
            EXPECT_EQ(status, step.status) << "step " << i;
        }
        // Nothing is called from inside the event handler.
        EXPECT_TRUE(calls_.empty());
        settle();
        EXPECT_EQ(calls_, c.calls);
    }
}

// Clearing a flag takes effect in two stages: the handler declines the key at once, and the
// registration goes when the queued work runs.
TEST_F(HotkeyManagerTest, KeysOfClearedFlagsAreLeftToOthersUntilUnregistered) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    manager_->setEscapeEnabled(true);
    manager_->setEnterEnabled(true);
    manager_->setMentionEnabled(true);
    settle();
    ASSERT_TRUE(isRegistered(kEscape) && isRegistered(kReturn) && isRegistered(kAtSign));

    manager_->setEscapeEnabled(false);
    manager_->setEnterEnabled(false);
    manager_->setMentionEnabled(false);
    // Still registered until the queued work runs, but no longer handled.
    for (const Key key : {kEscape, kReturn, kAtSign}) {
        // Not nullopt: the chord is still registered, so the handler is asked and declines. That
        // keeps a key pressed in the gap from being swallowed.
        EXPECT_EQ(press(key), HotkeyStatus::eventNotHandled) << key.keyCode;
    }
    settle();
    EXPECT_TRUE(calls_.empty());
    // Keypad Enter is included here because it is registered and released together with Return
    // under the same flag.
    for (const Key key : {kEscape, kReturn, kKeypadEnter, kAtSign}) {
        EXPECT_FALSE(isRegistered(key)) << key.keyCode;
    }
}

// Queued blocks read the flag when they run, not when they were queued, so quick switching ends in
// the latest value without registering and releasing in between.
TEST_F(HotkeyManagerTest, QueuedFlagWorkAppliesTheLatestValue) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    const std::size_t before = backend().attempts().size();
    manager_->setEnterEnabled(true);
    manager_->setEnterEnabled(false);
    manager_->setEnterEnabled(true);
    manager_->setEnterEnabled(true);                // the current value: nothing more to do
    EXPECT_EQ(backend().attempts().size(), before); // nothing happens before the main loop
    settle();
    // Three blocks ran, each saw "enabled": Return and keypad Enter registered once.
    EXPECT_EQ(backend().attempts().size(), before + 2);
    EXPECT_TRUE(isRegistered(kReturn));
    EXPECT_TRUE(isRegistered(kKeypadEnter));
    EXPECT_TRUE(manager_->enterEnabled());
}

// The two Enter keys share a flag but can fail separately: one refused key does not undo the
// other, and a half success counts as registered for later calls.
TEST_F(HotkeyManagerTest, PartialReturnRegistrationStays) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    // Key 76 is the keypad Enter, refused here while Return on key 36 stays available.
    backend().refuse(76, 0, HotkeyStatus::invalidKey);
    manager_->setEnterEnabled(true);
    settle();
    EXPECT_TRUE(isRegistered(kReturn));
    EXPECT_FALSE(isRegistered(kKeypadEnter));
    backend().allow(76, 0);
    manager_->registerHotkeys(); // one Enter key is held: no new attempt for the other
    EXPECT_FALSE(isRegistered(kKeypadEnter));
    EXPECT_EQ(press(kReturn), HotkeyStatus::ok);
}

// Checks how the key that types "@" is found in a layout and under which masks it is registered.
// Id 4 carries the mask the layout needs, id 5 that mask joined with the dictation modifiers, so
// the key also matches while the dictation chord is held down.
TEST_F(HotkeyManagerTest, MentionKeyRegistrations) {
    struct Case {
        const char* name;
        // No value stands for a platform that offers no layout, which is handled like a layout
        // without the character.
        std::optional<SimKeyboardLayout::Table> layout;
        quint32 dictationModifiers;
        std::vector<std::tuple<quint32, quint32, quint32>> registered;
    };
    // The id 5 mask is a bitwise OR: 0x200 with 0x300 gives 0x300, and 0x4000 with 0x800 gives
    // 0x4800. In the first case 0x800 with 0x800 is again 0x800, so a second registration would
    // repeat the first and is left out. The modifier level is compared before the key code:
    // unshifted key 50 beats shifted key 3, and Option on key 90 beats AltGr on key 2.
    const std::vector<Case> cases = {
        {"@ needs Option, dictation Option+Space: masks equal, one registration",
         SimKeyboardLayout::Table{{{37, 0x800}, "@"}},
         0x800,
         {{37, 0x800, 4}}},
        {"@ needs Shift, dictation Command+Shift",
         SimKeyboardLayout::Table{{{19, 0x200}, "@"}},
         0x300,
         {{19, 0x200, 4}, {19, 0x300, 5}}},
        {"@ needs AltGr, dictation Option+Space",
         SimKeyboardLayout::Table{{{12, kAltGraphModifier}, "@"}, {{12, 0}, "q"}},
         0x800,
         {{12, 0x4000, 4}, {12, 0x4800, 5}}},
        {"unshifted wins over shifted and over lower key codes",
         SimKeyboardLayout::Table{{{3, 0x200}, "@"}, {{50, 0}, "@"}},
         0x1000,
         {{50, 0, 4}, {50, 0x1000, 5}}},
        {"Option wins over AltGr",
         SimKeyboardLayout::Table{{{2, kAltGraphModifier}, "@"}, {{90, 0x800}, "@"}},
         0x800,
         {{90, 0x800, 4}}},
        {"only exactly @ counts, and only key codes up to 127",
         SimKeyboardLayout::Table{{{1, 0}, "@@"}, {{128, 0}, "@"}, {{4, 0x200}, " @"}},
         0x800,
         {}},
        {"no layout", std::nullopt, 0x800, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        backend().setKeyboardLayout(c.layout);
        // Must be stored before the manager registers, since the id 5 mask is built from the
        // dictation modifiers in force.
        store(settings_keys::hotkeyModifierFlags, c.dictationModifiers);
        HotkeyManager manager(simHotkeys(), *platform->defaults, events, localizer);
        ASSERT_TRUE(manager.registerHotkeys().isSuccess());
        int mentions = 0;
        QObject::connect(&manager, &HotkeyManager::mentionKeyPressed, [&mentions] { ++mentions; });
        int unavailable = 0;
        QObject::connect(&manager, &HotkeyManager::mentionKeyUnavailable,
                         [&unavailable] { ++unavailable; });
        manager.setMentionEnabled(true);
        settle();
        // Told exactly once when no key was found, and not at all otherwise; an empty expected
        // list stands for "not found".
        EXPECT_EQ(unavailable, c.registered.empty() ? 1 : 0);
        std::vector<std::tuple<quint32, quint32, quint32>> mentionKeys;
        for (const auto& entry : held(backend())) {
            // Drops the dictation and translation hotkeys, ids 1 and 3, which are registered in
            // each case as well.
            if (std::get<2>(entry) == 4 || std::get<2>(entry) == 5) {
                mentionKeys.push_back(entry);
            }
        }
        EXPECT_EQ(mentionKeys, c.registered);
        const QStringList log = platform->logStore->recentLines(50);
        EXPECT_EQ(log.filter(QStringLiteral("Mention key could not be resolved for the current "
                                            "keyboard layout"))
                      .size(),
                  c.registered.empty() ? 1 : 0);
        // Each chord is released before the next is pressed, because a repeated press without a
        // release gives no second signal.
        for (const auto& [keyCode, mask, id] : c.registered) {
            EXPECT_EQ(backend().press(keyCode, mask), HotkeyStatus::ok);
            EXPECT_EQ(backend().release(keyCode, mask), HotkeyStatus::ok);
        }
        settle();
        // One signal for each registered chord shows that ids 4 and 5 lead to the same signal;
        // with no key found the count is zero.
        EXPECT_EQ(mentions, int(c.registered.size()));
    }
}

// Where the active group of the keymap types no "@" (Russian, Greek), the key that types it in
// another group is the mention key, with that group's modifiers; when no group types it the
// user is told.
TEST_F(HotkeyManagerTest, TheMentionKeyIsFoundInEveryGroupOfTheKeymap) {
    using Table = SimKeyboardLayout::Table;
    // Key 19 with Shift types a quotation mark here, so a manager that looked at this group alone
    // would find no mention key.
    const Table russian{{{19, 0}, "2"}, {{19, kShiftModifier}, "\""}, {{0, 0}, "ф"}};
    const Table english{{{19, 0}, "2"}, {{19, kShiftModifier}, "@"}, {{0, 0}, "a"}};
    // Needs another key and another modifier than the English table, which lets the cases tell
    // which group was chosen.
    const Table german{{{12, kAltGraphModifier}, "@"}, {{12, 0}, "q"}};
    struct Case {
        const char* name;
        std::vector<Table> groups;
        // Index into groups, counted from zero.
        int active;
        std::optional<Key> atSign;
    };
    // The active group is searched first, then the others from the front. With German at 0 and
    // English active at 1, the English chord on key 19 wins. With Russian active at 0 and German
    // before English, the German chord on key 12 wins.
    const std::vector<Case> cases = {
        {"Russian active, English second", {russian, english}, 0, Key{19, kShiftModifier}},
        {"English first, Russian active", {english, russian}, 1, Key{19, kShiftModifier}},
        {"the active group's @ wins", {german, english}, 1, Key{19, kShiftModifier}},
        {"then the groups in their order",
         {russian, german, english},
         0,
         Key{12, kAltGraphModifier}},
        {"no group types @", {russian, russian}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPlatform platform;
        ApplicationEvents events;
        const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
        backend().setKeyboardGroups(c.groups, c.active);
        HotkeyManager manager(simHotkeys(), *platform->defaults, events, localizer);
        ASSERT_TRUE(manager.registerHotkeys().isSuccess());
        int mentions = 0;
        QObject::connect(&manager, &HotkeyManager::mentionKeyPressed, [&mentions] { ++mentions; });
        int unavailable = 0;
        QObject::connect(&manager, &HotkeyManager::mentionKeyUnavailable,
                         [&unavailable] { ++unavailable; });
        manager.setMentionEnabled(true);
        settle();
        EXPECT_EQ(unavailable, c.atSign ? 0 : 1);
        if (c.atSign) {
            EXPECT_EQ(press(*c.atSign), HotkeyStatus::ok);
            release(*c.atSign);
            settle();
            EXPECT_EQ(mentions, 1);
        }
        // Off again and on again: asked again for the next recording.
        manager.setMentionEnabled(false);
        // The wait between off and on matters: queued work reads the latest flag value, so without
        // it both blocks would see "enabled" and the lookup might not be repeated.
        settle();
        manager.setMentionEnabled(true);
        settle();
        // The counter runs on from the first round, so two means one notice for each time the flag
        // was turned on.
        EXPECT_EQ(unavailable, c.atSign ? 0 : 2);
    }
}

// An event that is not the manager's own must be answered with eventNotHandled and leave no trace,
// so that whoever it belongs to can still get it.
TEST_F(HotkeyManagerTest, ForeignEventsArePassedOn) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    struct Case {
        const char* name;
        HotkeyEvent event;
    };
    // The identifiers fail at different points: none at all, another signature with a known id,
    // and the right signature with ids that no held hotkey uses. Id 99 is that of the Escape
    // probe, which is no longer registered by then.
    const Case cases[] = {
        {"unreadable identifier", {HotkeyEvent::Kind::pressed, std::nullopt}},
        {"foreign signature", {HotkeyEvent::Kind::pressed, HotkeyIdentifier{0x41424344, 1}}},
        {"unknown id pressed", {HotkeyEvent::Kind::pressed, HotkeyIdentifier{kSignature, 7}}},
        {"unknown id released", {HotkeyEvent::Kind::released, HotkeyIdentifier{kSignature, 99}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backend().deliver(c.event), HotkeyStatus::eventNotHandled) << c.name;
    }
    settle();
    EXPECT_TRUE(calls_.empty());
}

// Unregistering takes effect within the call: chords, handler, flags and the pressed state are
// gone without a settle(). A signal queued before it still goes out.
TEST_F(HotkeyManagerTest, UnregisterEndsEverything) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    manager_->setEscapeEnabled(true);
    manager_->setEnterEnabled(true);
    manager_->setMentionEnabled(true);
    settle();
    ASSERT_EQ(press(kDictation), HotkeyStatus::ok);
    manager_->unregister();
    EXPECT_TRUE(backend().registrations().empty());
    EXPECT_FALSE(backend().hasEventHandler());
    EXPECT_FALSE(manager_->escapeEnabled() || manager_->enterEnabled() ||
                 manager_->mentionEnabled());
    EXPECT_FALSE(manager_->isDictationHotkeyRegistered());

    // A new registration starts clean: the earlier press is forgotten, the probe not rerun.
    const std::size_t before = backend().attempts().size();
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    // The two attempts are the dictation and translation hotkeys. The Escape, Return and mention
    // keys do not come back, as their flags were cleared.
    EXPECT_EQ(backend().attempts().size(), before + 2);
    // Accepted because the chord is registered again, but silent, because the press that would
    // pair with it was forgotten.
    EXPECT_EQ(release(kDictation), HotkeyStatus::ok);
    settle();
    // The one entry comes from the press before unregister(), whose signal was already queued; no
    // key-up joins it.
    EXPECT_EQ(calls_, std::vector<std::string>{"keyDown"});
}

// The counterpart to the previous test: a queued signal survives unregister() but not the
// manager's destruction. The queued call must notice that its manager is gone instead of using it.
TEST_F(HotkeyManagerTest, CallbacksOfADestroyedManagerAreDropped) {
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    ASSERT_EQ(press(kDictation), HotkeyStatus::ok);
    // Destroyed between the event and the queued call, with "keyDown" still waiting.
    manager_.reset();
    settle();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(backend().registrations().empty());
    EXPECT_FALSE(backend().hasEventHandler());
}

TEST_F(HotkeyManagerTest, ACallbackSetAfterTheEventStillRuns) {
    // The signal goes out when the queued call runs, not when the event arrives: the receiver
    // connected in between is the one that hears it.
    ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
    ASSERT_EQ(press(kTranslation), HotkeyStatus::ok);
    bool replaced = false;
    // Removes the fixture's own recorder for this signal, which is why calls_ stays empty at the
    // end.
    QObject::disconnect(manager_.get(), &HotkeyManager::translationHotkeyPressed, nullptr, nullptr);
    QObject::connect(manager_.get(), &HotkeyManager::translationHotkeyPressed,
                     [&replaced] { replaced = true; });
    settle();
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(calls_.empty());
}

// Follows the held state through takeovers. Escape, Return and the mention key end the hold
// although the dictation key is still physically down; the translation hotkey leaves it alone.
TEST_F(HotkeyManagerTest, TheDictationHotkeyIsHeldFromItsPressUntilItsReleaseOrATakeover) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool held;
    };
    const std::vector<Case> cases = {
        {"nothing pressed", {}, false},
        {"pressed", {{Step::press, kDictation}}, true},
        {"released", {{Step::press, kDictation}, {Step::release, kDictation}}, false},
        {"Escape takes over", {{Step::press, kDictation}, {Step::press, kEscape}}, false},
        {"Return takes over", {{Step::press, kDictation}, {Step::press, kReturn}}, false},
        {"the mention key takes over", {{Step::press, kDictation}, {Step::press, kAtSign}}, false},
        {"the translation hotkey does not",
         {{Step::press, kDictation}, {Step::press, kTranslation}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_ = makeManager();
        ASSERT_TRUE(manager_->registerHotkeys().isSuccess());
        // All three flags are on in each case, since a takeover key that is not registered would
        // give nullopt and never reach the manager.
        manager_->setEscapeEnabled(true);
        manager_->setEnterEnabled(true);
        manager_->setMentionEnabled(true);
        settle();
        for (const Step& step : c.steps) {
            const std::optional<HotkeyStatus> status =
                step.action == Step::press ? press(step.key) : release(step.key);
            EXPECT_EQ(status, step.status);
        }
        // Known at once, before the signals go out.
        EXPECT_EQ(manager_->isDictationHotkeyHeld(), c.held);
        settle();
        EXPECT_EQ(manager_->isDictationHotkeyHeld(), c.held);
        manager_->unregister();
        // Matters for the cases that are still held at this point: with the chord gone no release
        // could arrive, so unregister() itself has to end the hold.
        EXPECT_FALSE(manager_->isDictationHotkeyHeld());
    }
}

} // namespace
} // namespace pemroy
