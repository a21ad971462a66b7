// GoogleTest entry for tests that need a QApplication (widgets, event loop).
// Every run works in folders of its own (TestSandbox.h), and no box waits
// for a user (NoWaitingBoxes.h).
#include "MachineNetworkGuard.h"
#include "NoWaitingBoxes.h"
#include "TestSandbox.h"

#ifdef TARNWICK_TEST_APP
#include "AppInfo.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    TestSandbox sandbox;
    FailOnModalBoxes();
#ifdef TARNWICK_TEST_APP
    SetProgramFolder(sandbox.ProgramFolder());
#endif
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
