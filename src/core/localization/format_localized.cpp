/*
 * Expands printf-like directives with ready-made text in one left-to-right pass. Inserted values
 * are not scanned again, so a percent sign inside a value stays as it is.
 */
#include "core/localization/format_localized.h"

namespace pemroy {
namespace {

// A conversion directive after '%': optional "n$", optional length modifiers, then the
// conversion character. Returns the directive's length, or 0 when none starts here.
qsizetype directiveLength(const QString& format, qsizetype at, int* position) {
    qsizetype i = at;
    int digits = 0;
    while (i < format.size() && format.at(i).isDigit()) {
        digits = digits * 10 + format.at(i).digitValue();
        ++i;
    }
    if (i > at) {
        // Digits count only as a position: "%5d" has no "$", so it is no directive and its percent
        // sign is copied literally.
        if (i >= format.size() || format.at(i) != QLatin1Char('$')) {
            return 0;
        }
        *position = digits;
        ++i;
    }
    while (i < format.size() &&
           (format.at(i) == QLatin1Char('l') || format.at(i) == QLatin1Char('q'))) {
        ++i;
    }
    if (i >= format.size()) {
        return 0;
    }
    static const QString conversions = QStringLiteral("@dDiuUsf");
    // The length leaves out the percent sign: for "%1$@" it is 3.
    return conversions.contains(format.at(i)) ? i - at + 1 : 0;
}

} // namespace

QString formatLocalized(const QString& format, const QStringList& values) {
    QString result;
    result.reserve(format.size());
    int nextSequential = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result.append(c);
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        int position = 0;
        const qsizetype length = directiveLength(format, i + 1, &position);
        if (length == 0) {
            result.append(c);
            continue;
        }
        // Positions count from one, and a positional directive does not advance the sequential
        // counter.
        const int index = position > 0 ? position - 1 : nextSequential++;
        // A directive without a matching value vanishes from the result.
        if (index < values.size()) {
            result.append(values.at(index));
        }
        // Lands on the conversion character, and the loop's own increment then steps past it.
        i += length;
    }
    return result;
}

} // namespace pemroy
