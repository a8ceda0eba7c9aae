#pragma once

#include "core/localization/localizer.h"
#include "platform/interface/updater.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace pemroy {

// Runs the update checks the user asks for and shows what they found: the address of a newer
// version, that the running one is current, or that the check failed. Main thread only.
class AutoUpdateController : public QObject {
    Q_OBJECT

public:
    AutoUpdateController(Updater& updater, const Localizer& localizer, QObject* parent = nullptr);
    ~AutoUpdateController() override;

    // False when the build names no update feed and while a check runs.
    bool canCheckForUpdates() const;
    // Starts a check unless one cannot run now; the result appears in a message box.
    void checkForUpdates();

    // The message box of the last finished check while it is open; tests read it.
    QMessageBox* resultBox() const { return resultBox_; }

signals:
    void checkFinished(const pemroy::UpdateCheckResult& result);

private:
    void present(const UpdateCheckResult& result);

    Updater& updater_;
    const Localizer& localizer_;
    QPointer<QMessageBox> resultBox_;
};

} // namespace pemroy
