/*
 * Tries the identifier as given, then in lower case, so "zh-Hans" also finds a folder named
 * "zh-hans"; the first hit wins over the root.
 */
#include "core/localization/localization_bundle.h"

namespace pemroy {

Bundle LocalizationBundle::bundle(const ResourceBundle& resources,
                                  const QString& languageIdentifier) {
    const QStringList candidates = {languageIdentifier, languageIdentifier.toLower()};
    for (const QString& candidate : candidates) {
        if (const std::optional<QString> path =
                resources.pathForResource(candidate, QStringLiteral("lproj"))) {
            return resources.open(*path);
        }
    }
    return resources.root();
}

} // namespace pemroy
