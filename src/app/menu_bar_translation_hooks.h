#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/models/translation_language.h"
#include "core/models/translation_language_pair.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace pemroy {

// What the status menu's translation-language submenu asks of translation. The launch wiring
// fills these in from the translation objects; each one left empty makes the menu act as if
// the system offered no translation model (all six languages listed, a choice opens the
// settings so the user can prepare a model there).
struct MenuBarTranslationHooks {
    struct Direction {
        TranslationLanguage source = TranslationLanguage::japanese;
        TranslationLanguage target = TranslationLanguage::english;

        bool operator==(const Direction&) const = default;
    };

    // The translation languages the system supports, in declaration order.
    std::function<QCoro::Task<QList<TranslationLanguage>>()> supportedLanguages;
    // The direction a pair stands for, given the speech language in effect (never automatic
    // unless no language fits) and the system's preferred languages; none when it forms no
    // direction.
    std::function<std::optional<Direction>(const TranslationLanguagePair& pair,
                                           SpeechRecognitionLocale speechLanguage,
                                           const QStringList& preferredLanguages)>
        resolvePair;
    // Whether the translation model for the direction is installed on this system.
    std::function<QCoro::Task<bool>(TranslationLanguage source, TranslationLanguage target)>
        isPairInstalled;
};

} // namespace pemroy
