/*
 * Drives a translation composer model against a simulated engine and checks the text, direction,
 * status and request log that come out. Each test builds a Rig, changes the model through
 * sessions, edits or commands and, where a translation is expected, turns the event loop until the
 * model is quiet, because answers arrive asynchronously. The engine is reached through
 * simTranslation(), so a test can hold its answers, make it fail or read its requests while the
 * Rig's service uses it. Such arrangements must be in place before the event loop runs the request
 * they are meant for.
 */
#include "core/localization/localizer.h"
#include "core/translation/translation_composer_model.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Kind = TranslationComposerStatus::Kind;

const ResolvedTranslationLanguagePair kEnglishToSpanish{TranslationLanguage::english,
                                                        TranslationLanguage::spanish};

// Members are constructed in the order they are declared: the localizer and the model take
// references from the platform, and the model also gets the service and the localizer. Moving the
// model up would hand it objects that do not exist yet. Destruction runs the other way, so the
// model goes first. The prepare callback captures this, so a Rig must stay where it was built.
struct Rig {
    // The pair callback returns the same captured copy for the life of the Rig; std::nullopt gives
    // a model whose pair cannot be resolved. The 20 ms debounce keeps the tests short.
    explicit Rig(std::optional<ResolvedTranslationLanguagePair> pair = kEnglishToSpanish,
                 std::chrono::milliseconds debounce = 20ms)
        : model(
              service, *platform->naturalLanguage, localizer, [pair] { return pair; },
              [this](TranslationLanguage source, TranslationLanguage target) {
                  return service.prepareTranslation(source, target);
              },
              debounce) {}

    // Runs until nothing is pending or running.
    void settle() {
        // A failed ASSERT_TRUE leaves only this function: the test is marked failed, but its body
        // carries on after the call, so later expectations may fail as a consequence.
        ASSERT_TRUE(test::spinUntil([this] { return !model.isTranslationPendingOrRunning(); }));
    }

    test::ScopedPlatform platform;
    Localizer localizer{*platform->resources, *platform->defaults, *platform->languages};
    TranslationService service{simTranslation()};
    TranslationComposerModel model;
};

TEST(TranslationComposerModelTest, DictatedTextJoinsTheSourceWithOneSpace) {
    struct Case {
        const char* name;
        QString source;
        QString dictated;
        QString expected;
    };
    // Dictation is trimmed at both ends before it is joined, and a space is added only where the
    // source does not already end in white space: " world \n" after "Hello\n" gives
    // "Hello\nworld". An empty source gets no leading space, and dictation that trims to nothing
    // adds no trailing one.
    const std::vector<Case> cases = {
        {"after a letter", QStringLiteral("Hello"), QStringLiteral("world"),
         QStringLiteral("Hello world")},
        {"after a space", QStringLiteral("Hello "), QStringLiteral("world"),
         QStringLiteral("Hello world")},
        {"after a line break", QStringLiteral("Hello\n"), QStringLiteral(" world \n"),
         QStringLiteral("Hello\nworld")},
        {"into an empty source", QString(), QStringLiteral("  world"), QStringLiteral("world")},
        {"white space only changes nothing", QStringLiteral("Hello"), QStringLiteral(" \n "),
         QStringLiteral("Hello")},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.model.setSourceText(c.source);
        rig.model.appendDictatedText(c.dictated);
        EXPECT_EQ(rig.model.sourceText(), c.expected) << c.name;
    }
}

TEST(TranslationComposerModelTest, ABurstOfEditsMakesOneRequestAfterTheQuietTime) {
    // The edits below come 100 ms apart, so a single request is possible only if kDebounce_ms is
    // longer than that gap and every edit starts the wait again.
    Rig rig({kEnglishToSpanish}, TranslationComposerModel::kDebounce_ms);
    rig.model.beginSession(std::nullopt);
    int edits = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        // The counter rises before the cut, so the three ticks set left(6) "Hello ", left(7)
        // "Hello w" and left(8) "Hello wo"; the last is the text the request must carry.
        rig.model.setSourceText(QStringLiteral("Hello world").left(5 + ++edits));
        // Stopping inside the callback keeps the count at 3, so the wait for equality below cannot
        // be overtaken by a fourth tick.
        if (edits == 3) {
            typing.stop();
        }
    });
    typing.start(100ms);
    ASSERT_TRUE(test::spinUntil([&] { return edits == 3; }));
    rig.settle();
    ASSERT_EQ(simTranslation().requests().size(), 1);
    EXPECT_EQ(simTranslation().requests()[0].text, QStringLiteral("Hello wo"));
    EXPECT_EQ(rig.model.translatedText(), QStringLiteral("[es] Hello wo"));
    EXPECT_EQ(rig.model.status().kind, Kind::idle);
    EXPECT_EQ(rig.model.committableText(), QStringLiteral("[es] Hello wo"));
}

TEST(TranslationComposerModelTest, AnEditDuringARequestDropsItsResultAndTranslatesAgain) {
    Rig rig;
    rig.model.beginSession(QStringLiteral("First text"));
    // Set before the event loop turns again, so the request for the first text is parked in the
    // simulator and pendingCount can reach 1.
    simTranslation().hold();
    ASSERT_TRUE(test::spinUntil([] { return simTranslation().pendingCount() == 1; }));
    rig.model.setSourceText(QStringLiteral("Second text"));
    // The answer to the first text is let go only after the source has changed. The model has to
    // stay pending or running until the second text is answered too, which is why one settle
    // covers both.
    simTranslation().release();
    rig.settle();
    EXPECT_EQ(rig.model.translatedText(), QStringLiteral("[es] Second text"));
    EXPECT_EQ(simTranslation().requests().last().text, QStringLiteral("Second text"));
}

TEST(TranslationComposerModelTest, StatusFollowsWhatThePassFinds) {
    struct Case {
        const char* name;
        std::optional<ResolvedTranslationLanguagePair> pair;
        QString source;
        std::function<void()> arrange;
        Kind expected;
        // Whether the engine was asked at all. A missing pair, blank text and text over the limit
        // are decided without a request; a missing model and an engine failure come to light
        // through one.
        bool requested;
    };
    // The limit is tried from both sides: exactly this many letters are translated, one emoji more
    // is refused. The emoji is one code point but two UTF-16 units in a QString, so the text is
    // too long by either count.
    const QString limit(TranslationComposerModel::kMaximumCharacters, QLatin1Char('a'));
    const std::vector<Case> cases = {
        {"no pair", std::nullopt, QStringLiteral("Hello"), [] {}, Kind::pairUnresolved, false},
        {"white space only", kEnglishToSpanish, QStringLiteral("  \n"), [] {}, Kind::idle, false},
        {"over the limit", kEnglishToSpanish, limit + QStringLiteral("😀"), [] {},
         Kind::overCharacterLimit, false},
        {"exactly the limit", kEnglishToSpanish, limit, [] {}, Kind::idle, true},
        {"model missing", kEnglishToSpanish, QStringLiteral("Hello"),
         [] { simTranslation().setStatus("en", "es", TranslationPairStatus::supported); },
         Kind::modelNotInstalled, true},
        {"engine failure", kEnglishToSpanish, QStringLiteral("Hello"),
         [] {
             simTranslation().setTranslationError(
                 TranslationEngineError(TranslationEngineError::Kind::failed, "boom"));
         },
         Kind::failed, true},
    };
    for (const Case& c : cases) {
        Rig rig(c.pair);
        // Runs once the Rig exists and before the session begins, so the simulator is already in
        // the wanted state when the request reaches it.
        c.arrange();
        rig.model.beginSession(c.source);
        rig.settle();
        EXPECT_EQ(rig.model.status().kind, c.expected) << c.name;
        EXPECT_EQ(!simTranslation().requests().isEmpty(), c.requested) << c.name;
        if (c.expected != Kind::idle) {
            EXPECT_FALSE(rig.model.committableText()) << c.name;
        }
    }
}

// The header shows the direction the text was translated in, a guess the engine found wrong
// turned round; a text in neither language says so instead of coming back unchanged.
TEST(TranslationComposerModelTest, TheDirectionFollowsTheTextsLanguage) {
    // The engine knows Spanish words only in Spanish and English words only in English.
    const auto engine = [](const SimTranslationRequest& request) -> QString {
        const bool spanish = request.text.contains(QStringLiteral("casa")) ||
                             request.text.contains(QStringLiteral("Listo"));
        // Throws when the requested source and the words disagree. "Listo" sent as English gives
        // false != true and is refused; sent as Spanish it gives true != true and comes back as
        // "[en] Listo".
        if ((request.source == QLatin1String("es")) != spanish) {
            throw TranslationEngineError(TranslationEngineError::Kind::notInSourceLanguage,
                                         QStringLiteral("unknown words"));
        }
        return QStringLiteral("[%1] %2").arg(request.target, request.text);
    };
    struct Case {
        const char* name;
        QString source;
        std::optional<ResolvedTranslationLanguagePair> direction;
        // The failure's text; empty when translated.
        QString failure;
    };
    // The German text has neither of the Spanish words, so the responder would accept it as
    // English. Its expected failure therefore has to come from the model's own look at the
    // language, not from the exception above.
    const std::vector<Case> cases = {
        {"a short Spanish sentence",
         QStringLiteral("La casa es grande."),
         kEnglishToSpanish.swapped(),
         {}},
        {"a word taken for English", QStringLiteral("Listo"), kEnglishToSpanish.swapped(), {}},
        {"German", QStringLiteral("Der Hund schläft im Garten."), kEnglishToSpanish,
         QStringLiteral("translation.error.textInNeitherLanguageFormat")},
    };
    for (const Case& c : cases) {
        Rig rig;
        simTranslation().setResponder(engine);
        rig.model.beginSession(c.source);
        rig.settle();
        EXPECT_EQ(rig.model.direction(), c.direction) << c.name;
        if (c.failure.isEmpty()) {
            EXPECT_EQ(rig.model.status().kind, Kind::idle) << c.name;
            // The responder only puts the target code in front of the text, so this holds for both
            // directions; the direction itself is checked above.
            EXPECT_TRUE(rig.model.translatedText().endsWith(c.source)) << c.name;
        } else {
            EXPECT_EQ(rig.model.status().kind, Kind::failed) << c.name;
            EXPECT_EQ(rig.model.status().message,
                      rig.localizer.format(c.failure,
                                           {QStringLiteral("English"), QStringLiteral("Spanish")}))
                << c.name;
        }
    }
}

TEST(TranslationComposerModelTest, SettleWaitsForTheTranslationOrTimesOut) {
    Rig rig;
    rig.model.beginSession(QStringLiteral("Hello"));
    QCoro::Task<void> settled = rig.model.settle(5s);
    ASSERT_TRUE(test::spinUntilReady(settled));
    EXPECT_EQ(rig.model.committableText(), QStringLiteral("[es] Hello"));

    simTranslation().hold();
    rig.model.setSourceText(QStringLiteral("Hello again"));
    // 50 ms outlasts the Rig's 20 ms debounce, so the request is already held when the time runs
    // out. The earlier "[es] Hello" must not stay committable, as it no longer belongs to the
    // source.
    QCoro::Task<void> timedOut = rig.model.settle(50ms);
    ASSERT_TRUE(test::spinUntilReady(timedOut));
    EXPECT_EQ(rig.model.status(), TranslationComposerStatus::failure(
                                      test::text("translationComposer.status.timedOut")));
    EXPECT_FALSE(rig.model.committableText());
    simTranslation().release();
    rig.settle();
}

TEST(TranslationComposerModelTest, SwapAndDownloadTranslateAtOnce) {
    Rig rig;
    rig.model.swapDirection();
    EXPECT_FALSE(rig.model.direction());

    simTranslation().setStatus("en", "es", TranslationPairStatus::supported);
    rig.model.beginSession(QStringLiteral("Hello"));
    rig.settle();
    ASSERT_EQ(rig.model.status().kind, Kind::modelNotInstalled);
    simTranslation().hold();
    rig.model.downloadModel();
    // A second call during a download must not start another; the count of preparations below
    // stays at 1.
    rig.model.downloadModel();
    EXPECT_TRUE(rig.model.isDownloadingModel());
    rig.model.setSourceText(QStringLiteral("Hello there"));
    // An edit during the download schedules nothing, since the model is not there yet. The text is
    // picked up when the download ends, without a further edit.
    EXPECT_FALSE(rig.model.isTranslationPendingOrRunning());
    simTranslation().release();
    ASSERT_TRUE(test::spinUntil([&] { return !rig.model.isDownloadingModel(); }));
    rig.settle();
    EXPECT_EQ(simTranslation().preparations().size(), 1);
    EXPECT_EQ(rig.model.translatedText(), QStringLiteral("[es] Hello there"));

    // The direction turns at once, before any request. It also holds against the text, which is
    // English: the next request still goes into "en".
    rig.model.swapDirection();
    EXPECT_EQ(rig.model.direction(), kEnglishToSpanish.swapped());
    rig.settle();
    EXPECT_EQ(simTranslation().requests().last().target, QStringLiteral("en"));
}

TEST(TranslationComposerModelTest, ANewSessionKeepsACancelledSource) {
    Rig rig;
    rig.model.beginSession(QStringLiteral("Hello"));
    // Cancelled before the event loop turns, so this session never reaches the engine. The one
    // request counted below belongs to the next session, where std::nullopt means keeping the
    // source.
    rig.model.cancelPendingWork();
    EXPECT_FALSE(rig.model.isTranslationPendingOrRunning());
    rig.model.beginSession(std::nullopt);
    rig.settle();
    EXPECT_EQ(simTranslation().requests().size(), 1);
    rig.model.clearSourceTextWithoutScheduling();
    EXPECT_FALSE(rig.model.isTranslationPendingOrRunning());
    rig.model.beginSession(std::nullopt);
    EXPECT_FALSE(rig.model.isTranslationPendingOrRunning());
}

// A session opened without the selection the application did not give in time says so, and
// which application it was, kept source or not, through its translation, until the source
// changes or another session begins.
TEST(TranslationComposerModelTest, ASelectionNotReadIsToldUntilTheSourceChanges) {
    Rig rig;
    int changes = 0;
    QObject::connect(&rig.model, &TranslationComposerModel::selectionNotReadChanged,
                     [&changes] { ++changes; });
    rig.model.beginSession(QStringLiteral("Hello"));
    rig.settle();
    rig.model.beginSession(std::nullopt, QStringLiteral("Text Editor"));
    rig.settle();
    EXPECT_TRUE(rig.model.isSelectionNotRead());
    EXPECT_EQ(rig.model.unansweredApplication(), QStringLiteral("Text Editor"));
    rig.model.beginSession(std::nullopt, QStringLiteral("Terminal"));
    EXPECT_EQ(rig.model.unansweredApplication(), QStringLiteral("Terminal"));
    rig.model.beginSession(std::nullopt);
    EXPECT_FALSE(rig.model.isSelectionNotRead());
    // A null QString is still a value, unlike leaving the argument out as in the call before: the
    // selection was not read, and the application has no known name.
    rig.model.beginSession(std::nullopt, QString());
    EXPECT_TRUE(rig.model.isSelectionNotRead()) << "an application whose name is not known";
    rig.model.setSourceText(QStringLiteral("Hello there"));
    EXPECT_FALSE(rig.model.isSelectionNotRead());
    // Traced: Text Editor 1, Terminal 2, the plain session 3, the unnamed application 4, the edit
    // 5. A new name counts although the flag stays true, and the first session counts nothing.
    EXPECT_EQ(changes, 5);
}

} // namespace
} // namespace pemroy
