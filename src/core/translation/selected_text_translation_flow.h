#pragma once

#include "core/errors/voice_input_error.h"
#include "core/models/translation_language.h"
#include "core/output/pasteboard_snapshot.h"
#include "core/output/text_inserting.h"
#include "core/translation/text_translating.h"
#include "platform/interface/natural_language.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/system_languages.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

class Localizer;
class SettingsStore;
class TranslationModelAvailability;

// Translates one selected text and delivers it: in place of the selection and then onto the
// clipboard (the translation hotkey; where nothing takes the paste, onto the clipboard with a
// failure that says so), or onto the clipboard only (the translation entry point for other
// programs). Resolves the stored pair and the text's direction, and reports every
// failure as a VoiceInputError whose detail is the reason as the user reads it, in the display
// language. One translation at a time across every caller. Main thread only.
class SelectedTextTranslationFlow {
public:
    static constexpr int kMaximumCharacters = 10000;

    enum class Delivery { clipboardOnly, pasteInPlace };

    struct Outcome {
        QString translatedText;
        TranslationLanguage sourceLanguage = TranslationLanguage::japanese;
        TranslationLanguage targetLanguage = TranslationLanguage::english;

        bool operator==(const Outcome&) const = default;
    };

    struct Services {
        TextTranslating& translator;
        TextInserting& inserter;
        const SettingsStore& settings;
        const SystemLanguages& systemLanguages;
        const NaturalLanguage& naturalLanguage;
        Pasteboard& pasteboard;
        const TranslationModelAvailability& availability;
        const Localizer& localizer;
    };

    // Writes the text as the clipboard's only plain text; true when it was taken.
    using SetClipboard = std::function<bool(const QString&)>;

    // setClipboard: empty writes plain text to the services' pasteboard.
    explicit SelectedTextTranslationFlow(Services services, SetClipboard setClipboard = {});

    bool isInFlight() const { return inFlight_; }

    // previousClipboard: what the clipboard held before the selection was taken; it comes back
    // when the translation cannot be left on the clipboard after an in-place delivery. target:
    // where an in-place delivery goes, made when the selection was taken.
    QCoro::Task<Outcome> translate(QString text, Delivery delivery,
                                   std::optional<PasteboardSnapshot> previousClipboard,
                                   InsertionTarget target = {});

private:
    VoiceInputError failure(const QString& key) const;
    // Puts back what the clipboard held before the selection was taken, after a failed write.
    void restore(const std::optional<PasteboardSnapshot>& previous);
    QCoro::Task<Outcome> translateResolved(QString text, Delivery delivery,
                                           std::optional<PasteboardSnapshot> previousClipboard,
                                           InsertionTarget target);

    Logger log_{QStringLiteral("SelectedTextTranslationFlow")};
    Services services_;
    SetClipboard setClipboard_;
    bool inFlight_ = false;
};

} // namespace pemroy
