/*
 * Builds the help address from the base address and a path chosen by the resolved interface
 * language, and gives no value if the result is not a valid URL.
 */
#include "app/app_help_link.h"

#include "core/localization/display_language_resolver.h"

namespace pemroy {
namespace {

// The match is exact: "ko" gives /ko/help/, while "ja" and any identifier not in the list, such as
// "zh-Hans-CN", give /help/.
QString helpPath(const QString& languageIdentifier) {
    static const QStringList ownPaths = {QStringLiteral("en"), QStringLiteral("zh-Hans"),
                                         QStringLiteral("zh-Hant"), QStringLiteral("ko"),
                                         QStringLiteral("es")};
    // Japanese is the site's main language and lives at the root.
    if (ownPaths.contains(languageIdentifier)) {
        return QLatin1Char('/') + languageIdentifier + QStringLiteral("/help/");
    }
    return QStringLiteral("/help/");
}

} // namespace

std::optional<QUrl> AppHelpLink::url(DisplayLanguage language,
                                     const QStringList& preferredSystemLanguages) {
    const QString identifier =
        DisplayLanguageResolver::resolveLocaleIdentifier(language, preferredSystemLanguages);
    const QUrl address(kBaseAddress + helpPath(identifier), QUrl::StrictMode);
    if (!address.isValid()) {
        return std::nullopt;
    }
    return address;
}

} // namespace pemroy
