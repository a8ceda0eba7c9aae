#pragma once

#include <QHash>
#include <QString>

namespace pemroy {

// The header of the group that every desktop entry file (.desktop) has.
inline const QString kDesktopEntryGroup = QStringLiteral("[Desktop Entry]");

// The keys of the [Desktop Entry] group in a desktop entry file's text, with their values as
// written (escapes kept); the first of a repeated key wins. Other groups and comments are
// skipped; a localised key ("Name[de]") is a key of its own.
QHash<QString, QString> desktopEntryKeys(const QString& text);

} // namespace pemroy
