#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace pemroy {

// One table per enumeration with stored raw values, so that both directions of the
// conversion come from the same rows and cannot drift apart.
template <typename E, std::size_t N> using RawValueTable = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N> QString rawValueIn(const RawValueTable<E, N>& table, E value) {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) {
            return QString::fromUtf8(raw);
        }
    }
    return QString();
}

// Exact, case-sensitive match of the raw value.
template <typename E, std::size_t N>
std::optional<E> valueForRawIn(const RawValueTable<E, N>& table, QStringView raw) {
    for (const auto& [candidate, text] : table) {
        if (raw == QString::fromUtf8(text)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Every case of a table, in table order.
template <typename E, std::size_t N> QList<E> allValuesIn(const RawValueTable<E, N>& table) {
    QList<E> values;
    values.reserve(static_cast<qsizetype>(N));
    for (const auto& row : table) {
        values.append(row.first);
    }
    return values;
}

} // namespace pemroy
