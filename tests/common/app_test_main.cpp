// GoogleTest entry for tests that run the main window under the program's
// own application object (its title and error boxes). Every run works in
// folders of its own (TestSandbox.h), the program folder included, and no
// box waits for a user (NoWaitingBoxes.h).
#include "AppInfo.h"
#include "Application.h"
#include "MachineNetworkGuard.h"
#include "NoWaitingBoxes.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    TestSandbox sandbox;
    FailOnModalBoxes();
    SetProgramFolder(sandbox.ProgramFolder());
    // Balloons without a notification area go to the desktop's notification
    // service: never the user's. Only a bus of the test's own is used.
    if (qEnvironmentVariableIsEmpty("TARNWICK_PRIVATE_BUS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
