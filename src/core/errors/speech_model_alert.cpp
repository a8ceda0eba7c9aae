/*
 * Chooses between two alerts for a missing speech model: one names just the wanted language, the
 * other also lists the languages that can be recognised instead. The list is built first, because
 * whether it is empty takes part in the choice.
 */
#include "core/errors/speech_model_alert.h"

#include <QStringList>

namespace pemroy::SpeechModelAlert {
namespace {

// The names of the languages of the supported locales, each once, in the recogniser's order.
QStringList recognisableLanguageNames(const Localizer& localizer,
                                      const QList<Locale>& supportedLocales) {
    QStringList names;
    for (const Locale& locale : supportedLocales) {
        // A locale that matches no speech recognition language has no label to show and is left
        // out.
        if (const std::optional<SpeechRecognitionLocale> language = matchingSpeechLocale(locale)) {
            const QString name =
                speechRecognitionLocaleLabel(*language, localizer.displayLanguage(), localizer);
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    return names;
}

} // namespace

Texts texts(const Localizer& localizer, SpeechRecognitionLocale language, bool languageSupported,
            const QList<Locale>& supportedLocales) {
    const QString name =
        speechRecognitionLocaleLabel(language, localizer.displayLanguage(), localizer);
    const QStringList recognisable = recognisableLanguageNames(localizer, supportedLocales);
    // With nothing to list, the second alert would offer no alternative, so an unsupported
    // language then gets the missing-model text too.
    if (languageSupported || recognisable.isEmpty()) {
        return {
            localizer.text(QStringLiteral("dictation.alert.speechModelMissing.title")),
            localizer.format(QStringLiteral("dictation.alert.speechModelMissing.body"), {name})};
    }
    // The body's arguments are positional: the wanted language first, then the joined list.
    return {localizer.text(QStringLiteral("dictation.alert.speechLanguageUnavailable.title")),
            localizer.format(QStringLiteral("dictation.alert.speechLanguageUnavailable.body"),
                             {name, recognisable.join(QStringLiteral(", "))})};
}

} // namespace pemroy::SpeechModelAlert
