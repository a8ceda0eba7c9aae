/*
 * Runs SelectedTextTranslationFlow from start to finish on a simulated platform. A text is
 * translated in the direction that the language pair and its own language call for, then goes
 * through the inserter or only to the clipboard, and the task ends in an outcome or a
 * VoiceInputError. Rig joins settings, service, availability and localizer to a simulated engine
 * and clipboard. Tests arrange the simulators first, call start(), spin the event loop until the
 * task is ready, and only then take its result. One flow runs one translation at a time.
 */
#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/storage/settings_store.h"
#include "core/translation/selected_text_translation_flow.h"
#include "core/translation/translation_error_description.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Delivery = SelectedTextTranslationFlow::Delivery;
using Case = VoiceInputError::Case;

// Inserts by recording, or fails as a paste that could not be delivered, or with the error
// given.
class RecordingInserter : public TextInserting {
public:
    // The fails flag is looked at first and wins if both are set. An exception thrown in a
    // coroutine is kept in its task, so the flow meets it on awaiting the insertion. A failed
    // insertion records neither text nor target.
    QCoro::Task<void> insert(QString text, InsertionTarget target, CancellationToken) override {
        if (fails) {
            throw VoiceInputError::pasteFailed(QStringLiteral("refused"));
        }
        if (error) {
            throw *error;
        }
        inserted.append(text);
        targets.push_back(std::move(target));
        co_return;
    }
    // Kept apart from insert(), so that a test can see the target announced while no text has
    // arrived yet.
    void prepare(const InsertionTarget& target) override { prepared.push_back(target); }
    bool fails = false;
    std::optional<VoiceInputError> error;
    QStringList inserted;
    std::vector<InsertionTarget> targets;
    std::vector<InsertionTarget> prepared;
};

// Members are built in the order of their declaration, and later ones are made from earlier ones:
// settings needs platform and events, and flow needs the service, inserter, settings, availability
// and localizer. So flow has to stay last. The constructor body runs after all of them and sets an
// English speaker with an English to Spanish pair.
struct Rig {
    Rig() {
        simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
        settings.setSttLocale(SpeechRecognitionLocale::english);
        settings.setTranslationLanguagePair(
            {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
             TranslationLanguage::spanish});
    }
    test::ScopedPlatform platform;
    ApplicationEvents events;
    SettingsStore settings{*platform->defaults, events};
    TranslationService service{simTranslation()};
    TranslationModelAvailability availability{simTranslation()};
    Localizer localizer{*platform->resources, *platform->defaults, *platform->languages};
    RecordingInserter inserter;
    SelectedTextTranslationFlow flow{SelectedTextTranslationFlow::Services{
        service, inserter, settings, *platform->languages, *platform->naturalLanguage,
        simPasteboard(), availability, localizer}};

    // The clipboard is captured at the moment of the call, so a test that cares about its content
    // has to set it before starting. Without further arguments the translation is pasted in place,
    // with an empty target.
    QCoro::Task<SelectedTextTranslationFlow::Outcome>
    start(const QString& text, Delivery delivery = Delivery::pasteInPlace,
          InsertionTarget target = {}) {
        return flow.translate(text, delivery, PasteboardSnapshot::capture(simPasteboard()),
                              std::move(target));
    }
};

// The error case a finished translation threw; none when it succeeded.
std::optional<Case> failureOf(QCoro::Task<SelectedTextTranslationFlow::Outcome>& task) {
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_TRUE(test::spinUntilReady(task));
    try {
        // Taking the result is what rethrows the task's error. An exception of another type is not
        // caught here and fails the calling test.
        test::resultOf(task);
    } catch (const VoiceInputError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(SelectedTextTranslationFlowTest, TranslatesInPlaceAndLeavesTheTranslationOnTheClipboard) {
    Rig rig;
    // This text is not put back afterwards: the translation replaces it, as the clipboard check
    // below expects.
    simPasteboard().setText(QStringLiteral("user's clipboard"));
    auto task = rig.start(QStringLiteral("Please send the report before Friday."));
    ASSERT_TRUE(test::spinUntilReady(task));
    const auto outcome = test::resultOf(task);
    EXPECT_EQ(outcome.translatedText, QStringLiteral("[es] Please send the report before Friday."));
    EXPECT_EQ(outcome.sourceLanguage, TranslationLanguage::english);
    EXPECT_EQ(rig.inserter.inserted, QStringList{outcome.translatedText});
    EXPECT_EQ(simPasteboard().string(), outcome.translatedText);
    EXPECT_FALSE(rig.flow.isInFlight());
}

// The translation goes into the window that was in front at the hotkey's press, whatever has
// the focus by the time it is ready; its paste is readied while the text is translated.
TEST(SelectedTextTranslationFlowTest, TheTranslationGoesToTheTargetMadeAtThePress) {
    Rig rig;
    const InsertionTarget target{
        RunningApplication{500, QStringLiteral("Tk"), QStringLiteral("Tk")},
        TargetWindow{0x600001, 500, QStringLiteral("Notes")}};
    // The delay keeps the translation pending, so that prepare() can be observed before anything
    // is inserted. With an immediate answer both could have happened by the first look.
    simTranslation().setDelay(std::chrono::milliseconds(20));
    auto task =
        rig.start(QStringLiteral("Please send the report."), Delivery::pasteInPlace, target);
    // Nothing is checked at this point; if prepare() was never called, the size check further down
    // fails.
    test::spinUntil([&rig] { return !rig.inserter.prepared.empty(); });
    EXPECT_TRUE(rig.inserter.inserted.isEmpty()) << "readied before the translation is done";
    ASSERT_TRUE(test::spinUntilReady(task));
    test::resultOf(task);
    // The sizes are asserted before front() is used, since front() on an empty vector is
    // undefined.
    ASSERT_EQ(rig.inserter.prepared.size(), 1u);
    EXPECT_EQ(rig.inserter.prepared.front().window, target.window);
    ASSERT_EQ(rig.inserter.targets.size(), 1u);
    EXPECT_EQ(rig.inserter.targets.front().window, target.window);
    EXPECT_EQ(rig.inserter.targets.front().application, target.application);
}

// The pair says English to Spanish, but the text is Spanish already, so the direction turns round:
// the engine is asked once, with "es" as the source, and the outcome names English as the target.
TEST(SelectedTextTranslationFlowTest, TextInTheTargetLanguageTranslatesBack) {
    Rig rig;
    auto task = rig.start(QStringLiteral("La reunión se trasladó al jueves por la tarde."),
                          Delivery::clipboardOnly);
    ASSERT_TRUE(test::spinUntilReady(task));
    EXPECT_EQ(test::resultOf(task).targetLanguage, TranslationLanguage::english);
    EXPECT_TRUE(rig.inserter.inserted.isEmpty());
    ASSERT_EQ(simTranslation().requests().size(), 1);
    EXPECT_EQ(simTranslation().requests()[0].source, QStringLiteral("es"));
}

TEST(SelectedTextTranslationFlowTest, RefusesBeforeAnyWork) {
    Rig rig;
    // The limit is inclusive: a text of exactly kMaximumCharacters letters is translated, one more
    // letter is refused.
    const QString limit(SelectedTextTranslationFlow::kMaximumCharacters, QLatin1Char('a'));
    struct Refusal {
        const char* name;
        QString text;
        std::optional<Case> expected;
    };
    // An empty text means that no selection was captured, which is a different error from text
    // that was captured but holds nothing to translate. A link or an address is refused when it
    // stands alone, even with spaces around it; one ordinary word beside it is enough for a
    // translation.
    const std::vector<Refusal> cases = {
        {"empty", QString(), Case::selectionCaptureFailed},
        {"one over the limit", limit + QLatin1Char('a'), Case::translationFailed},
        {"exactly the limit", limit, std::nullopt},
        {"white space only", QStringLiteral("  \n\t "), Case::translationFailed},
        {"a link", QStringLiteral(" https://example.com/a?b=c "), Case::translationFailed},
        {"an e-mail address", QStringLiteral("john.doe@example.org"), Case::translationFailed},
        {"emoji only", QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD"), Case::translationFailed},
        {"digits and symbols", QStringLiteral("12345 + 678 = ?"), Case::translationFailed},
        {"a word beside a link", QStringLiteral("see https://example.com"), std::nullopt},
    };
    // The rows share one Rig, so this also relies on the flow being free again after each refusal
    // and each translation. Otherwise the next row would be turned away for the wrong reason.
    for (const Refusal& c : cases) {
        simTranslation().setDelay(std::chrono::milliseconds(0));
        // The requests add up over the rows, so each row has to be measured against the count just
        // before it.
        const qsizetype before = simTranslation().requests().size();
        auto task = rig.start(c.text, Delivery::clipboardOnly);
        EXPECT_EQ(failureOf(task), c.expected) << c.name;
        // Works both ways: a refused text must not have reached the engine, and an accepted one
        // must have.
        EXPECT_EQ(simTranslation().requests().size() > before, !c.expected.has_value()) << c.name;
    }
}

TEST(SelectedTextTranslationFlowTest, ASecondTranslationWhileOneRunsIsRefused) {
    Rig rig;
    // The engine gives no answer until release(), so the first translation is certainly still
    // running when the second one starts.
    simTranslation().hold();
    auto first = rig.start(QStringLiteral("First sentence to translate."));
    auto second = rig.start(QStringLiteral("Second sentence."), Delivery::clipboardOnly);
    // The refusal has to be there at once, without a turn of the event loop.
    ASSERT_TRUE(second.isReady());
    try {
        test::resultOf(second);
        ADD_FAILURE() << "the second translation ran";
    } catch (const VoiceInputError& error) {
        EXPECT_EQ(error.detail(), test::text("translation.error.requestInFlight"));
    }
    // The refused call must not clear the mark that belongs to the first translation, or a third
    // could start beside it.
    EXPECT_TRUE(rig.flow.isInFlight());
    simTranslation().release();
    EXPECT_EQ(failureOf(first), std::nullopt);
}

// Every failure says why, in the words the composer uses for the same failure; none is the bare
// "translation failed".
TEST(SelectedTextTranslationFlowTest, EngineAndDeliveryFailuresBecomeApplicationErrors) {
    struct Failure {
        const char* name;
        // Runs after the clipboard has been filled with "before" and before the translation
        // starts.
        std::function<void(Rig&)> arrange;
        Case expected;
        // What the user reads: the text of a key, filled with the values.
        const char* descriptionKey;
        QStringList values;
        // The clipboard afterwards.
        std::optional<QString> clipboard;
    };
    // The clipboard column shows how far each translation got. While no usable translation exists,
    // the user's text stays. If only the insertion fails, the translation is left on the clipboard
    // instead and the message says so, whichever error the inserter threw. If the clipboard
    // refuses it as well, the user's text remains.
    const std::vector<Failure> cases = {
        {"model not installed",
         [](Rig&) { simTranslation().setStatus("en", "es", TranslationPairStatus::supported); },
         Case::translationModelNotInstalled,
         "translation.error.modelNotInstalled",
         {},
         QStringLiteral("before")},
        {"engine failure",
         [](Rig&) {
             // The engine's own words, "boom", are filled into the message, so the user sees the
             // cause.
             simTranslation().setTranslationError(
                 TranslationEngineError(TranslationEngineError::Kind::failed, "boom"));
         },
         Case::translationFailed,
         "translation.error.engineFailedFormat",
         {QStringLiteral("boom")},
         QStringLiteral("before")},
        {"unresolvable pair",
         [](Rig& rig) {
             // With English on both sides there is no direction to translate in, and the flow
             // reports that instead of asking for a translation.
             rig.settings.setTranslationLanguagePair(
                 {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
                  TranslationLanguage::english});
         },
         Case::translationFailed,
         "translationComposer.status.pairUnresolved",
         {},
         QStringLiteral("before")},
        {"nothing takes the paste (a label, a web page)",
         [](Rig& rig) { rig.inserter.fails = true; },
         Case::translationFailed,
         "translation.error.insertFailedCopied",
         {},
         QStringLiteral("[es] Please send the report before Friday.")},
        {"the application is not reached at all",
         [](Rig& rig) { rig.inserter.error = VoiceInputError::accessibilityPermissionDenied(); },
         Case::translationFailed,
         "translation.error.insertFailedCopied",
         {},
         QStringLiteral("[es] Please send the report before Friday.")},
        {"an empty translation",
         [](Rig&) {
             // A translation made of white space alone counts as empty, so it must not replace the
             // clipboard.
             simTranslation().setResponder(
                 [](const SimTranslationRequest&) { return QStringLiteral(" \n"); });
         },
         Case::translationFailed,
         "translation.error.failed",
         {},
         QStringLiteral("before")},
        {"nothing takes the paste, nor the clipboard the translation",
         [](Rig& rig) {
             // With both ways closed, the error of the paste itself comes out; the message that
             // the translation was copied would be untrue here.
             rig.inserter.fails = true;
             simPasteboard().setRefusedWrites(1);
         },
         Case::pasteFailed,
         "dictation.error.pasteFailed",
         {},
         QStringLiteral("before")},
        {"clipboard write fails after inserting",
         [](Rig&) { simPasteboard().setRefusedWrites(1); },
         Case::translationFailed,
         "translation.error.clipboardWriteFailed",
         {},
         QStringLiteral("before")},
    };
    for (const Failure& c : cases) {
        // A new Rig for each row, because arrange changes settings and inserter, and a leftover
        // would spoil the next row.
        Rig rig;
        simPasteboard().setText(QStringLiteral("before"));
        c.arrange(rig);
        auto task = rig.start(QStringLiteral("Please send the report before Friday."));
        ASSERT_TRUE(test::spinUntilReady(task)) << c.name;
        try {
            test::resultOf(task);
            ADD_FAILURE() << c.name << ": translated";
        } catch (const VoiceInputError& error) {
            EXPECT_EQ(error.errorCase(), c.expected) << c.name;
            // std::current_exception() yields the error only while it is being handled, so the
            // description has to be made inside this block.
            EXPECT_EQ(translationErrorDescription(std::current_exception(), rig.localizer),
                      rig.localizer.format(QString::fromLatin1(c.descriptionKey), c.values))
                << c.name;
        }
        EXPECT_EQ(simPasteboard().string(), c.clipboard) << c.name;
        // A failure has to free the flow as a success does; a mark left standing would refuse
        // later translations.
        EXPECT_FALSE(rig.flow.isInFlight()) << c.name;
    }
}

// A text in neither language of the pair is refused rather than handed back as if translated:
// the recogniser is sure of another language, or the engine knows few of its words either way.
// A guess the engine finds wrong is turned round.
TEST(SelectedTextTranslationFlowTest, TextInNeitherLanguageIsRefused) {
    // The engine knows the words of the language it translates from.
    const auto engine = [](const SimTranslationRequest& request) -> QString {
        // Plain, case-sensitive substring tests. A text with no listed word of the requested
        // source language is rejected below, and a text with neither kind is rejected in both
        // directions.
        const bool spanish = request.text.contains(QStringLiteral("casa")) ||
                             request.text.contains(QStringLiteral("Listo"));
        const bool english = request.text.contains(QStringLiteral("house")) ||
                             request.text.contains(QStringLiteral("Hello"));
        if ((request.source == QLatin1String("es") && !spanish) ||
            (request.source == QLatin1String("en") && !english)) {
            throw TranslationEngineError(TranslationEngineError::Kind::notInSourceLanguage,
                                         QStringLiteral("unknown words"));
        }
        return QStringLiteral("[%1] %2").arg(request.target, request.text);
    };
    // Inside this test the name hides the alias for VoiceInputError::Case declared at the top.
    struct Case {
        const char* name;
        QString text;
        // The translation, or none when refused.
        std::optional<QString> translation;
        // How often the engine is asked: 0 when the recogniser alone settles the refusal, 1 when
        // the first direction fits, 2 when the first is rejected and the opposite one is tried.
        int requests;
    };
    // "Listo" is first sent as English, where the engine finds no word it knows and throws
    // notInSourceLanguage. The second request has "es" as its source and returns "[en] Listo".
    // "Xyzzy plugh" fails both ways and is refused after two requests.
    const std::vector<Case> cases = {
        {"a short Spanish sentence", QStringLiteral("La casa es grande."),
         QStringLiteral("[en] La casa es grande."), 1},
        {"a word taken for the other language", QStringLiteral("Listo"),
         QStringLiteral("[en] Listo"), 2},
        {"German, by the recogniser", QStringLiteral("Der Hund schläft im Garten."), std::nullopt,
         0},
        {"Japanese, by the recogniser", QStringLiteral("日本語の文章です。"), std::nullopt, 0},
        {"unknown words either way", QStringLiteral("Xyzzy plugh"), std::nullopt, 2},
    };
    for (const Case& c : cases) {
        Rig rig;
        simTranslation().setResponder(engine);
        simPasteboard().setText(QStringLiteral("before"));
        auto task = rig.start(c.text, Delivery::clipboardOnly);
        ASSERT_TRUE(test::spinUntilReady(task)) << c.name;
        EXPECT_EQ(simTranslation().requests().size(), c.requests) << c.name;
        if (c.translation) {
            EXPECT_EQ(test::resultOf(task).translatedText, *c.translation) << c.name;
            // A translated row ends here, since its clipboard now holds the translation and the
            // last check would not apply.
            continue;
        }
        try {
            test::resultOf(task);
            ADD_FAILURE() << c.name << ": translated";
        } catch (const VoiceInputError& error) {
            // The message names both languages of the pair, in the English of the interface, so
            // that the user can see what was expected.
            EXPECT_EQ(error.detail(),
                      rig.localizer.format(
                          QStringLiteral("translation.error.textInNeitherLanguageFormat"),
                          {QStringLiteral("English"), QStringLiteral("Spanish")}))
                << c.name;
        }
        // The delivery is clipboardOnly, so the clipboard is where a refused text would show up if
        // it were handed back as a translation.
        EXPECT_EQ(simPasteboard().string(), QStringLiteral("before")) << c.name;
    }
}

} // namespace
} // namespace pemroy
