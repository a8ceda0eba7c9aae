#pragma once

#include <QColor>
#include <QWidget>

namespace pemroy {

// A small drawn symbol beside a text of the panel.
class SymbolMark : public QWidget {
    Q_OBJECT

public:
    enum class Symbol {
        pause,           // recording paused: a filled circle with two bars
        clockAlert,      // the recording limit: a clock with an exclamation badge
        textUnformatted, // formatting skipped: text lines struck through
        checkmark,       // done: a filled circle with a tick
        warning,         // failed: a filled triangle with an exclamation mark
    };

    SymbolMark(Symbol symbol, QColor color, int size, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol, QColor color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    QColor color_;
};

} // namespace pemroy
