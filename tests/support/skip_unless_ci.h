#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace pemroy::test {

// Whether the tests run under CI, where the set-up has installed every tool the tests start.
// CI services set CI to "true", some to "1" or "yes": any value but an empty one or a "no"
// ("0", "false", "no", "off") counts, so that a skip never passes unseen under CI.
inline bool runsUnderCi() {
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false" && value != "no" && value != "off";
}

// Whether a program a test runs is installed (on the PATH).
inline bool installed(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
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

// The same for one case of a table, or one step, that cannot run here, with the reason streamed
// after it: the test goes on (a `continue` leaves the case out). Under CI the test fails with
// the reason; elsewhere it counts as skipped unless something else fails.
#define PEMROY_CASE_SKIPPED_UNLESS_CI()                                                            \
    GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                          \
                      ::pemroy::test::runsUnderCi() ? "Cannot run under CI" : "Skipped",           \
                      ::pemroy::test::runsUnderCi() ? ::testing::TestPartResult::kNonFatalFailure  \
                                                    : ::testing::TestPartResult::kSkip)
