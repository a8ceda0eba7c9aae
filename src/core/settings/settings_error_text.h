#pragma once

#include "core/localization/localizer.h"

#include <QString>

#include <exception>

namespace pemroy {

// The reason a failed settings action gives the user: a platform's message, an error of ours
// in the program's language, another exception's text, or nothing.
QString settingsErrorText(std::exception_ptr error, const Localizer& localizer);

} // namespace pemroy
