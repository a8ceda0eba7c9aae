#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace pemroy::settings_vocabulary_style {

inline const QColor kErrorRed{211, 47, 47};

QFont captionFont(const QFont& base);
// The smaller caption of notes and footers.
QFont smallCaptionFont(const QFont& base);
QFont headlineFont(const QFont& base);
// The palette's text colour, toned down.
QColor secondaryColor(const QWidget& widget);

void setTextColor(QWidget& widget, const QColor& color);
// A caption in the secondary colour.
void makeNote(QLabel& label, bool small = false);
// A message line: hidden while there is no message, red for an error, else secondary.
void showMessage(QLabel& label, const std::optional<QString>& message, bool isError);

} // namespace pemroy::settings_vocabulary_style
