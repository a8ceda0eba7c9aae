#pragma once

#include <QString>

namespace pemroy {

// The application identifier names the logger subsystem, prefixes the in-process
// notification names and labels the capture queue.
inline const QString kApplicationIdentifier = QStringLiteral("org.pemroy.Pemroy");
inline const QString kApplicationName = QStringLiteral("Pemroy");

} // namespace pemroy
