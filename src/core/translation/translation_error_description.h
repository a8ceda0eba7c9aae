#pragma once

#include <QString>

#include <exception>

namespace pemroy {

class Localizer;

// The text to show for an error of translation, in the stored display language: the reason a
// failed translation carries, else the application error's own description; the busy
// translator's; the languages a text is in none of; the engine's message inside a general
// sentence; or the general translation failure for anything else.
QString translationErrorDescription(const std::exception_ptr& error, const Localizer& localizer);

} // namespace pemroy
