#pragma once

#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QMessageBox;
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
// A confirmation's texts: the question and its explanation inside the box, where they wrap,
// and the program's name in the title bar, which a window manager cuts to the box's width.
void setQuestion(QMessageBox& box, const QString& question, const QString& message);

} // namespace settings_form
} // namespace pemroy
