#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>

#include <exception>

namespace pemroy {

// The two classes of model download failure that the user is told apart.
enum class SpeechModelDownloadFailure {
    // No usable network connection.
    offline,
    // Anything else.
    generic,
};

// The class of an error thrown by a model installation.
SpeechModelDownloadFailure classifySpeechModelDownloadFailure(const std::exception_ptr& error);

// The user message of the class in the given display language.
QString message(const Localizer& localizer, SpeechModelDownloadFailure failure,
                DisplayLanguage language);

} // namespace pemroy
