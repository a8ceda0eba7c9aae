#pragma once

#include "core/localization/display_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Fills a looked-up format ("%@", "%d", "%ld", "%lld", "%%", positional "%1$@") with values
// that the caller has already turned into text (numbers as plain decimal digits).
QString formatLocalized(const QString& format, const QStringList& values);

} // namespace pemroy
