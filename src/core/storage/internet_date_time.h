#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace pemroy {

// Times in the history are text in the internet date-time form in UTC, whole seconds:
// "2024-05-01T09:30:00Z". Texts of this form sort in time order, which the stored queries rely
// on.
QString internetDateTimeText(const QDateTime& date);

// Reads the internet date-time form: a "Z" or a "+09:00"-style offset, whole seconds only.
// Anything else gives none.
std::optional<QDateTime> internetDateTimeFromText(QStringView text);

} // namespace pemroy
