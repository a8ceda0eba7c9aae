#pragma once

#include <QString>

#include <optional>

namespace pemroy {

// The desktop's save dialog for the diagnostics report: a text file, proposed under the given
// name. The chosen path, or none when cancelled.
std::optional<QString> chooseDiagnosticsSaveFile(const QString& title, const QString& proposedName);

} // namespace pemroy
