// GoogleTest entry for tests without a QApplication. Every run works in
// folders of its own (TestSandbox.h), and no box waits for a user
// (NoWaitingBoxes.h).
#include "MachineNetworkGuard.h"
#include "NoWaitingBoxes.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    TestSandbox sandbox;
    FailOnModalBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
