#pragma once

#include <QWidget>

namespace pemroy {

// The composer's window: frameless, above other windows, and able to take the keyboard (X11
// has no panel that takes keys while the application in front stays active). Closing it by the
// window manager cancels the composer; it is only ever hidden, never destroyed before its
// controller.
class TranslationComposerPanel : public QWidget {
    Q_OBJECT

public:
    explicit TranslationComposerPanel(QWidget* parent = nullptr);

signals:
    // Asked instead of closing.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace pemroy
