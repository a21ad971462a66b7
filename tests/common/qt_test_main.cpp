// GoogleTest entry for tests that need a QApplication (widgets, event loop).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Whatever a test window stores goes to a folder of the run's own, never
    // into the user's settings or start-up list.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Balloons without a notification area go to the desktop's notification
    // service: never the user's. Only a bus of the test's own is used.
    if (qEnvironmentVariableIsEmpty("TARNWICK_PRIVATE_BUS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
