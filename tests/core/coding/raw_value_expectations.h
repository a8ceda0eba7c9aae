#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace pemroy::test {

template <typename E> struct RawValueCase {
    E value;
    const char* raw;
};

// Checks a raw-value enumeration against the stored strings, listed in declaration order:
// both directions, the case order, and that matching is exact and case-sensitive.
template <typename E, typename FromRaw>
void expectRawValues(const char* typeName, std::size_t tableSize,
                     std::initializer_list<RawValueCase<E>> cases, FromRaw fromRaw) {
    EXPECT_EQ(cases.size(), tableSize) << typeName << ": every case must be listed";
    int index = 0;
    for (const RawValueCase<E>& c : cases) {
        const QString raw = QString::fromUtf8(c.raw);
        EXPECT_EQ(static_cast<int>(c.value), index) << typeName << " " << c.raw << ": order";
        EXPECT_EQ(toRaw(c.value), raw) << typeName << " " << c.raw;
        EXPECT_EQ(fromRaw(raw), c.value) << typeName << " " << c.raw;
        EXPECT_EQ(fromRaw(raw.toUpper()), std::nullopt) << typeName << " " << c.raw << " upper";
        EXPECT_EQ(fromRaw(raw + u' '), std::nullopt) << typeName << " " << c.raw << " padded";
        ++index;
    }
    EXPECT_EQ(fromRaw(QString()), std::nullopt) << typeName << ": empty";
}

} // namespace pemroy::test
