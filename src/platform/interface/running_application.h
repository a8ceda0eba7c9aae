#pragma once

#include <QString>
#include <QtGlobal>

namespace pemroy {

// A running application as the desktop knows it. The bundle identifier is the application's
// desktop-file id when known (e.g. "org.gnome.TextEditor"), else its window class; empty when
// neither is known. The name is the desktop file's Name, else the window class.
struct RunningApplication {
    qint64 processId = 0;
    QString bundleIdentifier;
    QString localizedName;

    bool operator==(const RunningApplication&) const = default;
};

} // namespace pemroy
