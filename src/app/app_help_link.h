#pragma once

#include "core/localization/display_language.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pemroy {

// The address of the help pages in the interface language.
class AppHelpLink {
public:
    AppHelpLink() = delete;

    static inline const QString kBaseAddress = QStringLiteral("https://pemroy.org");

    // The help page for the language the display language resolves to on a system that
    // prefers these languages.
    static std::optional<QUrl> url(DisplayLanguage language,
                                   const QStringList& preferredSystemLanguages);
};

} // namespace pemroy
