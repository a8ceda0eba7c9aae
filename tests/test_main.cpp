#include "platform/sim/sim_platform.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    pemroy::Platform::install(pemroy::makeSimPlatform());
    return RUN_ALL_TESTS();
}
