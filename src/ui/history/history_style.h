#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace pemroy::history_style {

// The caption size of dates, names, footers and messages.
QFont captionFont(const QFont& base);
QFont sectionTitleFont(const QFont& base);

// Dates, names and counts: the palette's text colour, toned down.
QColor secondaryColor(const QPalette& palette);
inline const QColor kErrorRed{211, 47, 47};

void setTextColor(QWidget& widget, const QColor& color);

} // namespace pemroy::history_style
