#pragma once

#include "core/localization/localizer.h"
#include "core/localization/speech_recognition_locale.h"
#include "platform/support/locale.h"

#include <QList>
#include <QString>

namespace pemroy::SpeechModelAlert {

// The alert of a dictation that cannot start for want of a speech model.
struct Texts {
    QString title;
    QString body;
    bool operator==(const Texts&) const = default;
};

// Worded for what this system has: a language the recogniser offers but whose model is not
// on the device is a package to install; a language it does not offer at all cannot be helped
// by any package, so the alert names the languages it can recognise (`supportedLocales`, the
// recogniser's) and where to choose one.
Texts texts(const Localizer& localizer, SpeechRecognitionLocale language, bool languageSupported,
            const QList<Locale>& supportedLocales);

} // namespace pemroy::SpeechModelAlert
