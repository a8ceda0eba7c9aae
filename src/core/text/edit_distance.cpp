#include "core/text/edit_distance.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace pemroy::text {
namespace {

template <typename Sequence> int fullDistance(const Sequence& a, const Sequence& b) {
    const auto n = static_cast<qsizetype>(a.size());
    const auto m = static_cast<qsizetype>(b.size());
    if (n == 0 || m == 0) {
        return static_cast<int>(std::max(n, m));
    }
    // Two rows, on the stack for the short texts this mostly sees (reading keys, words).
    QVarLengthArray<int, 128> rows(2 * (m + 1));
    int* previous = rows.data();
    int* current = rows.data() + m + 1;
    for (qsizetype j = 0; j <= m; ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

} // namespace

int editDistance(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    return fullDistance(a, b);
}

int editDistance(QStringView a, QStringView b) {
    return fullDistance(a, b);
}

namespace {

// Follows the furthest-reaching path on each diagonal for each number of edits (cheap when the
// texts are nearly equal). Gives up, with no answer, once it has compared `budget` symbols.
std::optional<bool> diagonalExceeds(std::span<const std::uint32_t> a,
                                    std::span<const std::uint32_t> b, int maximum, qint64 budget) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // rows[d + offset]: the furthest row of a reached on diagonal d (column = row + d).
    constexpr int kUnreached = INT_MIN / 2;
    const int offset = maximum + 1;
    std::vector<int> previous(static_cast<size_t>(2 * maximum + 3), kUnreached);
    std::vector<int> current(previous.size(), kUnreached);
    const int target = m - n;
    qint64 spent = 0;
    for (int edits = 0; edits <= maximum; ++edits) {
        // Only the diagonals this round writes and the next one reads need clearing.
        std::fill(current.begin() + std::max(0, offset - edits - 2),
                  current.begin() + std::min(static_cast<int>(current.size()), offset + edits + 3),
                  kUnreached);
        for (int d = -edits; d <= edits; ++d) {
            if (d < -n || d > m) {
                continue;
            }
            int row = 0;
            if (edits > 0) {
                const int substitution = previous[d + offset] + 1;
                const int insertion = previous[d - 1 + offset];
                const int deletion = previous[d + 1 + offset] + 1;
                row = std::max({substitution, insertion, deletion});
                if (row < 0) {
                    continue;
                }
            }
            row = std::max(row, std::max(0, -d));
            row = std::min({row, n, m - d});
            const int from = row;
            while (row < n && row + d < m && a[row] == b[row + d]) {
                ++row;
            }
            current[d + offset] = row;
            if (d == target && row == n) {
                return false;
            }
            spent += row - from + 1;
            if (spent > budget) {
                return std::nullopt;
            }
        }
        std::swap(previous, current);
    }
    return true;
}

// The smallest distance the symbol counts allow: every symbol one text has more of than the
// other needs an edit of its own.
int countDifference(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    QHash<std::uint32_t, int> balance;
    balance.reserve(static_cast<qsizetype>(std::min<size_t>(a.size() + b.size(), 4096)));
    for (const std::uint32_t s : a) {
        ++balance[s];
    }
    for (const std::uint32_t s : b) {
        --balance[s];
    }
    int surplus = 0;
    int shortfall = 0;
    for (const int count : std::as_const(balance)) {
        (count > 0 ? surplus : shortfall) += std::abs(count);
    }
    return std::max(surplus, shortfall);
}

// The distance by columns of 64-row blocks of bit vectors (the vertical and horizontal
// differences of the table, Myers and Hyyrö): `text` length times a sixty-fourth of
// `pattern`'s, whatever the two look like. Stops once the remaining columns can no longer bring
// the distance down to `maximum`.
bool blockExceeds(std::span<const std::uint32_t> pattern, std::span<const std::uint32_t> text,
                  int maximum) {
    using Word = std::uint64_t;
    constexpr int kBits = 64;
    const auto m = static_cast<qsizetype>(pattern.size());
    const qsizetype blocks = (m + kBits - 1) / kBits;
    // Where each symbol of the pattern stands, one bit per row; other symbols match nowhere.
    QHash<std::uint32_t, qsizetype> rowsOf;
    std::vector<Word> equal;
    for (qsizetype i = 0; i < m; ++i) {
        auto found = rowsOf.find(pattern[static_cast<size_t>(i)]);
        if (found == rowsOf.end()) {
            found = rowsOf.insert(pattern[static_cast<size_t>(i)],
                                  static_cast<qsizetype>(equal.size()));
            equal.resize(equal.size() + static_cast<size_t>(blocks), 0);
        }
        equal[static_cast<size_t>(*found + i / kBits)] |= Word(1) << (i % kBits);
    }
    const std::vector<Word> nowhere(static_cast<size_t>(blocks), 0);
    // The first column rises by one a row; the bottom row of the last block starts there.
    std::vector<Word> up(static_cast<size_t>(blocks), ~Word(0));
    std::vector<Word> down(static_cast<size_t>(blocks), 0);
    qint64 bottom = blocks * kBits;
    const qint64 padding = blocks * kBits - m;
    const auto n = static_cast<qsizetype>(text.size());
    for (qsizetype j = 0; j < n; ++j) {
        const auto found = rowsOf.constFind(text[static_cast<size_t>(j)]);
        const Word* eq = found == rowsOf.cend() ? nowhere.data() : equal.data() + *found;
        int carry = 1; // the top row rises by one a column
        for (qsizetype k = 0; k < blocks; ++k) {
            Word e = eq[k];
            const Word pv = up[static_cast<size_t>(k)];
            const Word mv = down[static_cast<size_t>(k)];
            const Word carryNegative = carry < 0 ? 1 : 0;
            const Word xv = e | mv;
            e |= carryNegative;
            const Word xh = (((e & pv) + pv) ^ pv) | e;
            Word ph = mv | ~(xh | pv);
            Word mh = pv & xh;
            const int out =
                static_cast<int>(ph >> (kBits - 1)) - static_cast<int>(mh >> (kBits - 1));
            ph = (ph << 1) | (carry > 0 ? 1 : 0);
            mh = (mh << 1) | carryNegative;
            up[static_cast<size_t>(k)] = mh | ~(xv | ph);
            down[static_cast<size_t>(k)] = ph & xv;
            carry = out;
        }
        bottom += carry;
        // The pattern's last row is within `padding` of the block's bottom row, and each
        // remaining column can lower it by one at most.
        if (bottom - padding - (n - 1 - j) > maximum) {
            return true;
        }
    }
    // Back from the block's bottom row to the pattern's last one.
    qint64 distance = bottom;
    const Word pv = up.back();
    const Word mv = down.back();
    for (qsizetype row = blocks * kBits - 1; row >= m; --row) {
        const int bit = static_cast<int>(row % kBits);
        distance -= ((pv >> bit) & 1) - ((mv >> bit) & 1);
    }
    return distance > maximum;
}

} // namespace

bool editDistanceExceeds(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                         int maximum) {
    if (maximum < 0) {
        return true;
    }
    // A shared beginning and end cost nothing.
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    a = a.subspan(prefix, a.size() - prefix - suffix);
    b = b.subspan(prefix, b.size() - prefix - suffix);
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    if (std::abs(n - m) > maximum) {
        return true;
    }
    if (std::max(n, m) <= maximum) {
        return false;
    }
    if (n == 0 || m == 0) {
        return true;
    }
    // Counting is cheap next to the table, but not next to the short words most calls compare.
    constexpr int kCountingFrom = 256;
    if (n + m >= kCountingFrom && countDifference(a, b) > maximum) {
        return true;
    }
    // Nearly equal texts finish on the diagonals in about their length; texts that keep many
    // diagonals busy (long edits, repeated phrases) go to the bit vectors, whose cost does not
    // depend on what the texts look like.
    constexpr qint64 kDiagonalWorkPerSymbol = 8;
    constexpr qint64 kDiagonalWorkAtLeast = 4096;
    const qint64 budget = kDiagonalWorkPerSymbol * (n + m) + kDiagonalWorkAtLeast;
    if (const std::optional<bool> answer = diagonalExceeds(a, b, maximum, budget)) {
        return *answer;
    }
    return n <= m ? blockExceeds(a, b, maximum) : blockExceeds(b, a, maximum);
}

} // namespace pemroy::text
