/*
 * Turns an error into two texts: message() gives a localised one for the palette, and
 * description() a fixed one that does not depend on the display language.
 */
#include "core/mention/mention_source_error.h"

namespace pemroy {

QString MentionSourceError::message(const Localizer& localizer,
                                    std::optional<DisplayLanguage> language) const {
    switch (errorCase) {
    case Case::failed:
        // The only case with details: git's own text is passed as the format argument and is not
        // translated.
        return localizer.format(QStringLiteral("mention.error.failed"), {text}, language);
    case Case::gitUnavailable:
        return localizer.text(QStringLiteral("mention.error.gitUnavailable"), language);
    case Case::notARepository:
        return localizer.text(QStringLiteral("mention.error.notARepository"), language);
    case Case::timedOut:
        return localizer.text(QStringLiteral("mention.error.timedOut"), language);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return QString();
}

QString MentionSourceError::description() const {
    switch (errorCase) {
    case Case::failed:
        return QStringLiteral("failed(") + text + QLatin1Char(')');
    case Case::gitUnavailable:
        return QStringLiteral("gitUnavailable");
    case Case::notARepository:
        return QStringLiteral("notARepository");
    case Case::timedOut:
        return QStringLiteral("timedOut");
    }
    return QString();
}

} // namespace pemroy
