#pragma once

#include <QStringView>

#include <cstdint>
#include <span>

namespace pemroy::text {

// Edit distances (insertion, deletion and substitution each cost 1) between sequences of
// symbols; callers map characters to symbols so that equal characters get equal symbols.

int editDistance(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);
// The same with UTF-16 units as symbols, for texts whose every unit is a character (ASCII).
int editDistance(QStringView a, QStringView b);

// Whether the edit distance is greater than `maximum`. Follows the furthest-reaching path on
// each diagonal for each number of edits, so texts that are nearly equal cost about their
// length plus maximum squared, and a hopeless pair stops once `maximum` edits are spent.
bool editDistanceExceeds(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                         int maximum);

} // namespace pemroy::text
