#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

#include <Qt>

class QLabel;
class QPushButton;
class QWidget;

namespace pemroy::onboarding_style {

// The text styles of the first-run window, in logical pixels so that the fixed-size window
// keeps its proportions at any font DPI.
enum class TextStyle { title, headline, callout, caption, smallCaption };
QFont font(TextStyle style);

inline const QColor kGreen{52, 199, 89};
inline const QColor kBlue{0, 122, 255};
inline const QColor kPurple{175, 82, 222};
inline const QColor kOrange{255, 149, 0};
inline const QColor kRed{255, 59, 48};
// Secondary text: the palette's text colour, muted.
QColor secondaryColor(const QWidget& widget);

// A label of the window: named (tests and the accessibility bus find it by name), in the
// style and colour given, centred and wrapping unless told otherwise.
QLabel* makeLabel(QWidget* parent, const QString& objectName, TextStyle style,
                  std::optional<QColor> color = std::nullopt,
                  Qt::Alignment alignment = Qt::AlignHCenter);

// A button of the window: prominent ones are filled with the accent colour, the others
// bordered; small ones use the caption text size.
enum class ButtonStyle { prominent, bordered };
enum class ControlSize { regular, small, large };
QPushButton* makeButton(QWidget* parent, const QString& objectName, ButtonStyle style,
                        ControlSize size = ControlSize::regular);

} // namespace pemroy::onboarding_style
