#pragma once

#include <QString>
#include <QStringList>

namespace pemroy {

// The non-empty lines of a model answer, split at every newline character (LF, VT, FF, CR,
// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR; CR LF counts as one).
QStringList nonEmptyAnswerLines(const QString& response);

} // namespace pemroy
