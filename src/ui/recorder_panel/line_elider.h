#pragma once

#include <QFont>
#include <QString>

namespace pemroy::line_elider {

// The text, its runs of white space (line breaks too) made single spaces, wrapped at word
// boundaries to `width` pixels in `font` and kept to `maxLines` lines joined by line breaks;
// when more would follow, the last kept line ends in an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

} // namespace pemroy::line_elider
