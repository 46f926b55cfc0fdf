// Test main for window tests: one QApplication, offscreen unless told otherwise.
#include "core/servers/kept_servers.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The servers the tests start have their consoles written down by this program, as
    // Tarnwick's do by Tarnwick.
    if (const auto relay = core::servers::serverLogRelay(argc, argv)) return *relay;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TARNWICK_TEST_SCALE
    qputenv("QT_SCALE_FACTOR", TARNWICK_TEST_SCALE); // the windows as on a screen at this scale
#endif
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
