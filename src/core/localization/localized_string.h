#pragma once

#include "core/localization/display_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Every user-visible text is looked up here by its dotted key, with the Japanese default
// written at the call site. The display language is the stored one unless given: it is
// resolved against the system's preferred languages, and the key is looked up in that
// language's localisation folder; a missing entry gives the Japanese default.
QString localizedString(const QString& key, const QString& japaneseDefault,
                        std::optional<DisplayLanguage> language = std::nullopt);

// Fills a looked-up format ("%@", "%d", "%ld", "%lld", "%%", positional "%1$@") with values
// that the caller has already turned into text (numbers as plain decimal digits).
QString formatLocalized(const QString& format, const QStringList& values);

} // namespace pemroy
