#include "core/text/edit_distance.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cstdlib>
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

bool editDistanceExceeds(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                         int maximum) {
    if (maximum < 0) {
        return true;
    }
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    if (std::abs(n - m) > maximum) {
        return true;
    }
    if (n == 0 || m == 0) {
        return std::max(n, m) > maximum;
    }
    // rows[d + offset]: the furthest row of a reached on diagonal d (column = row + d).
    constexpr int kUnreached = INT_MIN / 2;
    const int offset = maximum + 1;
    std::vector<int> previous(static_cast<size_t>(2 * maximum + 3), kUnreached);
    std::vector<int> current(previous.size(), kUnreached);
    const int target = m - n;
    for (int edits = 0; edits <= maximum; ++edits) {
        std::fill(current.begin(), current.end(), kUnreached);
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
            while (row < n && row + d < m && a[row] == b[row + d]) {
                ++row;
            }
            current[d + offset] = row;
            if (d == target && row == n) {
                return false;
            }
        }
        std::swap(previous, current);
    }
    return true;
}

} // namespace pemroy::text
