/*
 * Picks the localisation key that belongs to an insert format and looks its text up in the given
 * language.
 */
#include "core/mention/mention_insert_format_label.h"

namespace pemroy {

QString mentionInsertFormatLabel(MentionInsertFormat format, const Localizer& localizer,
                                 DisplayLanguage language) {
    switch (format) {
    case MentionInsertFormat::atRelativePath:
        return localizer.text(QStringLiteral("settings.coding.insertFormat.atRelativePath"),
                              language);
    case MentionInsertFormat::relativePath:
        return localizer.text(QStringLiteral("settings.coding.insertFormat.relativePath"),
                              language);
    // Leaves the switch, so the absolute path's name is also the fallback and the function returns
    // a text on each path.
    case MentionInsertFormat::absolutePath:
        break;
    }
    return localizer.text(QStringLiteral("settings.coding.insertFormat.absolutePath"), language);
}

} // namespace pemroy
