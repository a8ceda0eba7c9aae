#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

namespace pemroy::test {

// Whether the tests run under CI (CI=true, as CI services set it), where the set-up has
// installed every tool the tests start.
inline bool runsUnderCi() {
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return value == "true" || value == "1";
}

} // namespace pemroy::test

// Skips the test, with the reason streamed after it, when what it needs cannot run here: a tool
// is missing, or a private server or helper did not start. Under CI such a test fails with the
// reason instead, since a skip is counted as a pass there and hides that it never ran.
#define PEMROY_SKIP_UNLESS_CI()                                                                    \
    return GTEST_MESSAGE_AT_(                                                                      \
        __FILE__, __LINE__, ::pemroy::test::runsUnderCi() ? "Cannot run under CI" : "Skipped",     \
        ::pemroy::test::runsUnderCi() ? ::testing::TestPartResult::kFatalFailure                   \
                                      : ::testing::TestPartResult::kSkip)
