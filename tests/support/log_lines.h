#pragma once

#include "support/test_platform.h"

#include <QString>

namespace pemroy::test {

// How many of the last `recentLines` lines of the installed platform's log hold `fragment`.
inline int loggedLineCount(const QString& fragment, int recentLines) {
    int count = 0;
    for (const QString& line : platform().logStore->recentLines(recentLines)) {
        count += line.contains(fragment) ? 1 : 0;
    }
    return count;
}

} // namespace pemroy::test
