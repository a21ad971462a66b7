// GoogleTest entry for tests without a QApplication. Every run works in
// folders of its own (TestSandbox.h).
#include "MachineNetworkGuard.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    TestSandbox sandbox;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
