/*
 * A frameless tool window that turns every close event into closeRequested() and stays open;
 * hiding it is left to whoever listens.
 */
#include "ui/translation/translation_composer_panel.h"

#include <QCloseEvent>

namespace pemroy {

TranslationComposerPanel::TranslationComposerPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("TranslationComposerPanel"));
}

void TranslationComposerPanel::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}

} // namespace pemroy
