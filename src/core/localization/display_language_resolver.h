#pragma once

#include "core/localization/display_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Turns a display language into one of the six identifiers that name the localisation
// folders: "ja", "en", "zh-Hans", "zh-Hant", "ko", "es".
class DisplayLanguageResolver {
public:
    DisplayLanguageResolver() = delete;

    static const QStringList& supportedIdentifiers();
    // preferredSystemLanguages: the system's preferred languages, most preferred first. The
    // automatic choice takes the first of them the program has, else English.
    static QString resolveLocaleIdentifier(DisplayLanguage language,
                                           const QStringList& preferredSystemLanguages);
    // One system language mapped to a supported identifier, or nothing. The C and POSIX
    // locales count as English.
    static std::optional<QString> normalizedSupportedIdentifier(const QString& identifier);
};

} // namespace pemroy
