#include "app/modal_alert.h"

#include "core/errors/insertion_follow_up.h"
#include "platform/support/app_identity.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace pemroy {

int ModalAlert::run(const Content& content) {
    QMessageBox box(QMessageBox::Warning, kApplicationName, content.title);
    box.setInformativeText(content.informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QList<QAbstractButton*> buttons;
    for (const QString& title : content.buttons) {
        buttons.append(box.addButton(title, QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    // The program has no window of its own in front: bring the alert before the application
    // the user is working in.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    if (content.withdrawnWhenSeen) {
        QObject::connect(content.withdrawnWhenSeen.get(), &InsertionFollowUp::alertWithdrawn, &box,
                         [&box] { box.done(0); });
    }
    box.exec();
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
