#pragma once

#include <QString>
#include <QStringView>

namespace pemroy {

// A range of UTF-16 positions in a string: [start, start + length). Selections and carets are
// counted this way throughout the system; backends whose accessibility interface counts
// otherwise convert at their boundary. A backend may report negative values when the
// application does.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    bool isEmpty() const { return length <= 0; }
    // Both non-empty and each starts before the other ends; touching ranges do not overlap.
    bool overlaps(const TextRange& other) const {
        return !isEmpty() && !other.isEmpty() && start < other.end() && other.start < end();
    }
    QStringView in(const QString& text) const { return QStringView(text).mid(start, length); }

    bool operator==(const TextRange& other) const = default;
};

} // namespace pemroy
