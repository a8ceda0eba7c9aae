/*
 * Runs an update check as a coroutine and shows its outcome in a message box that does not block.
 * The box is up before checkFinished is emitted, and a new result closes the box of the previous
 * one.
 */
#include "app/auto_update_controller.h"

#include "platform/support/async/main_thread.h"
#include "platform/support/build_configuration.h"
#include "platform/support/logger.h"

#include <QMessageBox>

namespace pemroy {
namespace {

QString linkMarkup(const QUrl& link) {
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls, a "%20" in the encoded link could be taken for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
             link.toDisplayString().toHtmlEscaped());
}

} // namespace

AutoUpdateController::AutoUpdateController(Updater& updater, const Localizer& localizer,
                                           QObject* parent)
    : QObject(parent), updater_(updater), localizer_(localizer) {}

AutoUpdateController::~AutoUpdateController() {
    // The box has no parent, so one still open must be deleted here.
    delete resultBox_;
}

bool AutoUpdateController::canCheckForUpdates() const {
    return updater_.canCheckForUpdates();
}

void AutoUpdateController::checkForUpdates() {
    if (!updater_.canCheckForUpdates()) {
        return;
    }
    const QPointer<AutoUpdateController> self(this);
    // Passed as parameters, not captured: the coroutine keeps its parameters across the wait,
    // whereas captures would go with the temporary lambda.
    detach([](QPointer<AutoUpdateController> self, Updater& updater) -> QCoro::Task<void> {
        const UpdateCheckResult result = co_await updater.checkForUpdates();
        // The controller may be destroyed during the check; the result is then dropped.
        if (self) {
            self->present(result);
            emit self->checkFinished(result);
        }
    }(self, updater_));
}

void AutoUpdateController::present(const UpdateCheckResult& result) {
    if (resultBox_) {
        resultBox_->close();
    }
    const QString running = BuildConfiguration::applicationVersion();
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(kApplicationName);
    box->setStandardButtons(QMessageBox::Ok);
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        box->setIcon(QMessageBox::Information);
        box->setText(
            localizer_.format(QStringLiteral("app.update.available"), {result.version, running}));
        box->setInformativeText(localizer_.text(QStringLiteral("app.update.downloadFrom")) +
                                QStringLiteral("<br>") + linkMarkup(result.link));
        break;
    case UpdateCheckResult::Outcome::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(localizer_.format(QStringLiteral("app.update.upToDate"), {running}));
        break;
    case UpdateCheckResult::Outcome::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(localizer_.text(QStringLiteral("app.update.failed")));
        box->setInformativeText(result.errorText);
        break;
    }
    resultBox_ = box;
    box->show();
}

} // namespace pemroy
