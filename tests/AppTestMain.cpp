// SPDX-License-Identifier: GPL-3.0-or-later
// Test main for tests that need an application object: an event loop (HTTP, timers, local
// sockets, processes), fonts for painting, or widgets. The kind comes from the build:
// KALVENTO_TEST_APP_GUI, KALVENTO_TEST_APP_WIDGETS, else a core application. Painting and widgets
// run on the offscreen platform, also when ctest lists the tests without the test environment.
#if defined(KALVENTO_TEST_APP_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(KALVENTO_TEST_APP_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#if defined(KALVENTO_TEST_APP_WIDGETS) || defined(KALVENTO_TEST_APP_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
