#pragma once

#include <QColor>
#include <QWidget>

namespace pemroy {

// A drawn symbol of the first-run window: a step's large icon, or the small mark before a
// status text.
class OnboardingSymbol : public QWidget {
    Q_OBJECT

public:
    enum class Symbol {
        microphone,      // a filled circle with a microphone
        accessibility,   // a filled circle with a figure
        sparkles,        // three four-pointed stars
        checkmarkCircle, // a filled circle with a tick
        checkmarkSeal,   // a scalloped badge with a tick
        arrowDownCircle, // a ring with a downward arrow
        warning,         // a filled triangle with an exclamation mark
        lock,            // a padlock with a shield's outline
    };

    OnboardingSymbol(Symbol symbol, QColor color, int size, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    QColor color() const { return color_; }
    void setSymbol(Symbol symbol, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    QColor color_;
};

} // namespace pemroy
