#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace pemroy {

// The standard textual form of a UUID as stored in JSON and settings: upper-case hexadecimal
// in 8-4-4-4-12 grouping, without braces.
QString uuidText(const QUuid& uuid);

// Reads the standard textual form, in either letter case. Anything else (braces, missing
// hyphens, stray characters) gives none; the all-zero UUID is a valid value.
std::optional<QUuid> uuidFromText(QStringView text);

} // namespace pemroy
