#include "app/modal_alert.h"

#include "core/errors/insertion_follow_up.h"
#include "platform/support/app_identity.h"
#include "ui/window_in_front.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace pemroy {

int ModalAlert::run(const Content& content) {
    QMessageBox box(QMessageBox::Warning, kApplicationName, content.title);
    box.setInformativeText(content.informativeText);
    // Waited for without blocking the program's other windows: the tray's menu with its Quit
    // and the first-run window keep working while it is up. Set first: a message box that
    // stops being modal loses the flags set on it before.
    box.setWindowModality(Qt::NonModal);
    // The program has no window of its own in front: the alert comes before the application
    // the user works in, and leaves it the keyboard, or what the user types next (a dictation
    // among it) would go into the alert. A click gives it the keyboard, as to any window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    QList<QAbstractButton*> buttons;
    for (const QString& title : content.buttons) {
        buttons.append(box.addButton(title, QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    QEventLoop answered;
    QObject::connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
    if (content.withdrawnWhenSeen) {
        QObject::connect(content.withdrawnWhenSeen.get(), &InsertionFollowUp::alertWithdrawn, &box,
                         [&box] { box.done(0); });
    }
    WindowInFront inFront(box);
    inFront.show();
    // Also left when the program ends, unanswered.
    answered.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    const qsizetype index = chosen >= 0 ? chosen : buttons.size() - 1;
    return kFirstButtonResponse + int(index);
}

int ModalAlert::present(const Content& content, const Presenter& presenter) {
    return presenter ? presenter(content) : run(content);
}

QString ModalAlert::closeButtonTitle(const Localizer& localizer,
                                     std::optional<DisplayLanguage> language) {
    return localizer.text(QStringLiteral("dictation.alert.button.close"), language);
}

} // namespace pemroy
