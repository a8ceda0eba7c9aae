#pragma once

#include <QWidget>

class QPainter;

namespace pemroy {

// A small symbol drawn before a text, in the colour the widget's palette gives its text (the
// disabled colour while disabled). Drawn rather than typed: the fonts a desktop installs need
// not hold a glyph for these marks, and a missing one shows as a box.
class InlineSymbol : public QWidget {
    Q_OBJECT

public:
    enum class Symbol {
        lock,            // a closed padlock
        magnifyingGlass, // a ring with a handle, the mark of a search field
    };

    explicit InlineSymbol(Symbol symbol, QWidget* parent = nullptr);

    // A closed padlock filling a 24-unit box at the painter's origin; the onboarding window
    // draws the same one.
    static void paintLock(QPainter& painter, const QColor& color);

    Symbol symbol() const { return symbol_; }
    // A square as tall as a line of the widget's font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
};

} // namespace pemroy
