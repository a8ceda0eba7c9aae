#pragma once

#include "core/localization/localizer.h"
#include "support/test_platform.h"

namespace pemroy::test {

// A user-visible text as the program shows it on the current test's platform.
inline QString text(const QString& key, std::optional<DisplayLanguage> language = std::nullopt) {
    const Platform& current = platform();
    return Localizer(*current.resources, *current.defaults, *current.languages).text(key, language);
}

} // namespace pemroy::test
