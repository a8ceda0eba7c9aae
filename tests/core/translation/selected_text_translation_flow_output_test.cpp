/*
 * Sends a text with control characters through a whole translation and checks each place the
 * result reaches: the returned outcome, the clipboard and the inserter. The flow is built on a
 * simulated platform, with an inserter that records instead of pasting. A direct call of
 * writeClipboardText() at the end checks the same removal without a translation.
 */
#include "core/localization/localizer.h"
#include "core/output/clipboard_text.h"
#include "core/storage/settings_store.h"
#include "core/translation/selected_text_translation_flow.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Delivery = SelectedTextTranslationFlow::Delivery;

class RecordingInserter : public TextInserting {
public:
    // Target and token are ignored. With nothing awaited, the text is recorded as soon as the body
    // runs.
    QCoro::Task<void> insert(QString text, InsertionTarget, CancellationToken) override {
        inserted.append(text);
        co_return;
    }
    QStringList inserted;
};

// A selection that holds the end of a bracketed paste comes back without the escape, wherever
// the translation goes: into the field, onto the clipboard, back to the caller.
TEST(SelectedTextTranslationFlowOutputTest, TheTranslationCarriesNoControlCharacters) {
    test::ScopedPlatform platform;
    simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
    ApplicationEvents events;
    SettingsStore settings{*platform->defaults, events};
    settings.setSttLocale(SpeechRecognitionLocale::english);
    // English into Spanish, which is why the expected text carries the simulated engine's "[es] "
    // mark.
    settings.setTranslationLanguagePair(
        {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
         TranslationLanguage::spanish});
    TranslationService service{simTranslation()};
    const TranslationModelAvailability availability{simTranslation()};
    const Localizer localizer{*platform->resources, *platform->defaults, *platform->languages};
    for (const Delivery delivery : {Delivery::pasteInPlace, Delivery::clipboardOnly}) {
        // A new inserter for each delivery, so that a text recorded by pasteInPlace cannot show up
        // in the clipboardOnly round.
        RecordingInserter inserter;
        SelectedTextTranslationFlow flow{SelectedTextTranslationFlow::Services{
            service, inserter, settings, *platform->languages, *platform->naturalLanguage,
            simPasteboard(), availability, localizer}};
        auto task =
            flow.translate(QStringLiteral("Please send \x1b[201~ the report.\r\nThanks\x07"),
                           delivery, PasteboardSnapshot::capture(simPasteboard()));
        ASSERT_TRUE(test::spinUntilReady(task));
        // The escape and the bell are gone, the printable "[201~" remains, and CR LF has become a
        // single line feed.
        const QString expected = QStringLiteral("[es] Please send [201~ the report.\nThanks");
        EXPECT_EQ(test::resultOf(task).translatedText, expected);
        EXPECT_EQ(simPasteboard().string(), expected);
        EXPECT_EQ(inserter.inserted,
                  delivery == Delivery::pasteInPlace ? QStringList{expected} : QStringList{});
    }
    // What the composer copies goes the same way.
    ASSERT_TRUE(writeClipboardText(simPasteboard(), QStringLiteral("a\x1b"
                                                                   "b\u009bc")));
    // Both the escape and the C1 character U+009B are dropped, and the letters around them close
    // up.
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("abc"));
}

} // namespace
} // namespace pemroy
