#include "core/errors/voice_input_error.h"
#include "core/storage/settings_store.h"
#include "core/translation/selected_text_translation_flow.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Delivery = SelectedTextTranslationFlow::Delivery;
using Case = VoiceInputError::Case;

// Inserts by recording, or fails as a paste that could not be delivered.
class RecordingInserter : public TextInserting {
public:
    QCoro::Task<void> insert(QString text, std::optional<RunningApplication>,
                             AccessibilityElementRef, CancellationToken) override {
        if (fails) {
            throw VoiceInputError::pasteFailed(QStringLiteral("refused"));
        }
        inserted.append(text);
        co_return;
    }
    bool fails = false;
    QStringList inserted;
};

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
    RecordingInserter inserter;
    SelectedTextTranslationFlow flow{
        SelectedTextTranslationFlow::Services{service, inserter, settings, *platform->languages,
                                              *platform->naturalLanguage, simPasteboard()}};

    QCoro::Task<SelectedTextTranslationFlow::Outcome>
    start(const QString& text, Delivery delivery = Delivery::pasteInPlace) {
        return flow.translate(text, delivery, PasteboardSnapshot::capture(simPasteboard()));
    }
};

// The error case a finished translation threw; none when it succeeded.
std::optional<Case> failureOf(QCoro::Task<SelectedTextTranslationFlow::Outcome>& task) {
    EXPECT_TRUE(test::spinUntilReady(task));
    try {
        test::resultOf(task);
    } catch (const VoiceInputError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(SelectedTextTranslationFlowTest, TranslatesInPlaceAndLeavesTheTranslationOnTheClipboard) {
    Rig rig;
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
    const QString limit(SelectedTextTranslationFlow::kMaximumCharacters, QLatin1Char('a'));
    struct Refusal {
        const char* name;
        QString text;
        std::optional<Case> expected;
    };
    const std::vector<Refusal> cases = {
        {"empty", QString(), Case::selectionCaptureFailed},
        {"one over the limit", limit + QLatin1Char('a'), Case::translationFailed},
        {"exactly the limit", limit, std::nullopt},
        {"white space only is translated", QStringLiteral("   "), std::nullopt},
    };
    for (const Refusal& c : cases) {
        simTranslation().setDelay(std::chrono::milliseconds(0));
        const qsizetype before = simTranslation().requests().size();
        auto task = rig.start(c.text, Delivery::clipboardOnly);
        EXPECT_EQ(failureOf(task), c.expected) << c.name;
        EXPECT_EQ(simTranslation().requests().size() > before, !c.expected.has_value()) << c.name;
    }
}

TEST(SelectedTextTranslationFlowTest, ASecondTranslationWhileOneRunsIsRefused) {
    Rig rig;
    simTranslation().hold();
    auto first = rig.start(QStringLiteral("First sentence to translate."));
    auto second = rig.start(QStringLiteral("Second sentence."), Delivery::clipboardOnly);
    ASSERT_TRUE(second.isReady());
    try {
        test::resultOf(second);
        ADD_FAILURE() << "the second translation ran";
    } catch (const VoiceInputError& error) {
        EXPECT_EQ(error.detail(), SelectedTextTranslationFlow::kBusyDetail);
    }
    EXPECT_TRUE(rig.flow.isInFlight());
    simTranslation().release();
    EXPECT_EQ(failureOf(first), std::nullopt);
}

TEST(SelectedTextTranslationFlowTest, EngineAndDeliveryFailuresBecomeApplicationErrors) {
    struct Failure {
        const char* name;
        std::function<void(Rig&)> arrange;
        Case expected;
        // The clipboard afterwards.
        std::optional<QString> clipboard;
    };
    const std::vector<Failure> cases = {
        {"model not installed",
         [](Rig&) { simTranslation().setStatus("en", "es", TranslationPairStatus::supported); },
         Case::translationModelNotInstalled, QStringLiteral("before")},
        {"engine failure",
         [](Rig&) {
             simTranslation().setTranslationError(
                 TranslationEngineError(TranslationEngineError::Kind::failed, "boom"));
         },
         Case::translationFailed, QStringLiteral("before")},
        {"unresolvable pair",
         [](Rig& rig) {
             rig.settings.setTranslationLanguagePair(
                 {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
                  TranslationLanguage::english});
         },
         Case::translationFailed, QStringLiteral("before")},
        {"insertion fails", [](Rig& rig) { rig.inserter.fails = true; }, Case::pasteFailed,
         QStringLiteral("before")},
        {"clipboard write fails after inserting", [](Rig&) { simPasteboard().setRefusedWrites(1); },
         Case::translationFailed, QStringLiteral("before")},
    };
    for (const Failure& c : cases) {
        Rig rig;
        simPasteboard().setText(QStringLiteral("before"));
        c.arrange(rig);
        auto task = rig.start(QStringLiteral("Please send the report before Friday."));
        EXPECT_EQ(failureOf(task), c.expected) << c.name;
        EXPECT_EQ(simPasteboard().string(), c.clipboard) << c.name;
        EXPECT_FALSE(rig.flow.isInFlight()) << c.name;
    }
}

} // namespace
} // namespace pemroy
