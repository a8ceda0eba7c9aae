#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

namespace pemroy::test {

// Checks of the texts a window shows, as a person would see them: whether every line of a
// label fits the room it was given, and whether the fonts draw every character.

// "objectName: text" of each label shown in `window` whose text needs more room than the
// label has: a wrapped label shorter than the height its text needs at its width, or a label
// that does not wrap narrower or shorter than its text.
inline QStringList cutLabels(const QWidget& window) {
    QStringList cut;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull()) {
            continue;
        }
        const bool fits = label->wordWrap()
                              ? label->heightForWidth(label->width()) <= label->height()
                              : label->sizeHint().width() <= label->width() &&
                                    label->sizeHint().height() <= label->height();
        if (!fits) {
            cut << QStringLiteral("%1 (%2x%3, wants %4x%5): %6")
                       .arg(label->objectName())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(label->sizeHint().width())
                       .arg(label->wordWrap() ? label->heightForWidth(label->width())
                                              : label->sizeHint().height())
                       .arg(label->text());
        }
    }
    return cut;
}

// Whether the font, with the fallbacks the platform adds, has a glyph for every character of
// `text`; a missing glyph is drawn as glyph 0, the box.
inline bool drawsEveryCharacter(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) {
                return false;
            }
        }
    }
    return true;
}

// The texts shown in `window` (labels, buttons, section titles, menu entries) that the fonts
// cannot draw whole.
inline QStringList undrawableTexts(const QWidget& window) {
    QStringList missing;
    const auto check = [&missing](const QString& text, const QFont& font) {
        if (!text.isEmpty() && !drawsEveryCharacter(text, font)) {
            missing << text;
        }
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window)) {
            check(label->text(), label->font());
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window)) {
            check(button->text(), button->font());
        }
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
        check(box->title(), box->font());
    }
    for (const QComboBox* box : window.findChildren<QComboBox*>()) {
        for (int i = 0; i < box->count(); ++i) {
            check(box->itemText(i), box->font());
        }
    }
    return missing;
}

} // namespace pemroy::test
