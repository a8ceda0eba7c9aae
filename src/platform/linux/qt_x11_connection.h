#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace pemroy {

// This process's connection to the X server, the one Qt's windows and clipboard use; null when
// the application does not run on X11.
inline xcb_connection_t* qtX11Connection() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application != nullptr
                    ? application->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace pemroy
