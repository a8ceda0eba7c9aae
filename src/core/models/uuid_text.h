#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace pemroy {

// The text form of identifiers in settings and JSON: 36 characters, upper-case hexadecimal
// digits in groups of 8-4-4-4-12, no braces.
QString uuidText(const QUuid& uuid);

// Parses that form in either letter case. Braces, missing hyphens, stray spaces or a wrong
// length give nothing, so a malformed identifier is never mistaken for another one.
std::optional<QUuid> uuidFromText(QStringView text);

} // namespace pemroy
