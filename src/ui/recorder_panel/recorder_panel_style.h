#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace pemroy::recorder_panel_style {

// Sizes are logical pixels, so the panel keeps its designed proportions at any font DPI.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// The text emphasis levels of the panel, drawn as the palette's text colour at lower opacity,
// but never so faint that the text falls below kMinimumTextContrast against the card, whatever
// lies behind the see-through card.
enum class TextStyle { primary, secondary, tertiary };
QColor textColor(const QPalette& palette, TextStyle style);
// The level that keeps small text readable (WCAG AA, 4.5:1), with a little room for the
// rounding of 8-bit colours.
inline constexpr double kMinimumTextContrast = 4.6;
// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `over` drawn with its opacity on the opaque `under`.
QColor composited(const QColor& over, const QColor& under);
// Sets the label-like widget's text colour.
void applyTextStyle(QWidget& widget, TextStyle style);

// The card behind the content: the window colour, slightly see-through, and a faint edge.
QColor cardFill(const QPalette& palette);
QColor cardEdge(const QPalette& palette);

inline const QColor kRecordingRed{255, 59, 48};
inline const QColor kPausedOrange{255, 149, 0};
inline const QColor kMeterGreen{52, 199, 89};
inline const QColor kMeterYellow{255, 204, 0};
inline const QColor kMeterRed{255, 59, 48};
inline const QColor kDoneGreen{52, 199, 89};
inline const QColor kWarningRed{255, 59, 48};

} // namespace pemroy::recorder_panel_style
