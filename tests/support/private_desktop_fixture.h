#pragma once

#include "support/private_desktop.h"
#include "support/skip_unless_ci.h"

#include <gtest/gtest.h>

namespace pemroy::test {

// A test on a private desktop of its own. Skipped where the desktop does not start, failed
// under CI.
class PrivateDesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
    }

    const PrivateDesktop desktop;
};

} // namespace pemroy::test
