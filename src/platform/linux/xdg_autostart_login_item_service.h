#pragma once

#include "platform/interface/login_item_service.h"
#include "platform/support/logger.h"

#include <QString>

namespace pemroy {

// Start at login through an XDG autostart entry, "<autostart folder>/org.pemroy.Pemroy.desktop",
// which every freedesktop session reads. The status is read from the entry each time:
//  - notRegistered: there is no entry;
//  - requiresApproval: the entry exists but the desktop's startup settings switched it off
//    (Hidden=true, or X-GNOME-Autostart-enabled=false); only the user can switch it on there,
//    or registering again writes a fresh entry;
//  - notFound: the entry exists but names no program that can be found (moved or removed);
//  - enabled: the entry starts an existing program.
class XdgAutostartLoginItemService : public LoginItemService {
public:
    // autostartDirectory: usually $XDG_CONFIG_HOME/autostart. programPath: the executable the
    // entry starts.
    XdgAutostartLoginItemService(QString autostartDirectory, QString programPath);

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;

    // The Exec value that starts program without arguments, quoted and escaped as desktop
    // entries require, and the program named by an Exec value.
    static QString execValue(const QString& program);
    static QString programOfExec(const QString& execValue);

private:
    const QString directory_;
    const QString programPath_;
    // The entry's path lies in the user's home: logged as private, never in a report.
    const Logger logger_{QStringLiteral("LoginItem")};
};

} // namespace pemroy
