#pragma once

#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace pemroy {

// The pieces every settings pane is made of: titled sections in one column, hints in the
// caption font and the secondary colour, and error lines in red. A line shows only while its
// text is set.
namespace settings_form {

// The pane's column of sections.
QVBoxLayout* makeColumn(QWidget* pane);
// A titled section appended to the column; its own rows go into the returned layout.
QVBoxLayout* addSection(QVBoxLayout* column, QGroupBox** box);
QLabel* makeHint(QWidget* parent);
QLabel* makeErrorLine(QWidget* parent);
// Any caption line in a colour ("green", "orange", "red").
QLabel* makeStatusLine(QWidget* parent, const char* colour);
// Sets the text and shows the line only while there is one.
void showOptional(QLabel* line, const QString& text);

} // namespace settings_form
} // namespace pemroy
