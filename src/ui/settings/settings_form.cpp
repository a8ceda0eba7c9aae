/*
 * Builds the labels, layouts and message texts that a settings pane is put together from, and
 * keeps no state between calls. Hints, status lines and error lines all begin as the same small
 * caption label and differ in the colour then set on it and in whether they start hidden.
 */
#include "ui/settings/settings_form.h"

#include "platform/support/app_identity.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QVBoxLayout>

namespace pemroy::settings_form {
namespace {

QLabel* makeCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    QFont font = label->font();
    // Relative to the font the label was given, so a 10-point font becomes 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QVBoxLayout* makeColumn(QWidget* pane) {
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    return column;
}

QVBoxLayout* addSection(QVBoxLayout* column, QGroupBox** box) {
    auto* section = new QGroupBox(column->parentWidget());
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(6);
    column->addWidget(section);
    if (box) {
        *box = section;
    }
    return rows;
}

QLabel* makeHint(QWidget* parent) {
    QLabel* label = makeCaption(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QLabel* makeErrorLine(QWidget* parent) {
    return makeStatusLine(parent, "red");
}

QLabel* makeStatusLine(QWidget* parent, const char* colour) {
    QLabel* label = makeCaption(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(colour)));
    label->setPalette(palette);
    // Hidden because it has no text yet; a caller that sets the text without showOptional has to
    // call show() itself.
    label->hide();
    return label;
}

void showOptional(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

void setQuestion(QMessageBox& box, const QString& question, const QString& message) {
    box.setWindowTitle(kApplicationName);
    // Keeps characters such as < in the question from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(question);
    box.setInformativeText(message);
}

} // namespace pemroy::settings_form
