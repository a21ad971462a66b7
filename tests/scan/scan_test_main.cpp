// Test entry for the scan worker. The sweeping tests echo loopback addresses
// and the hosts of a private segment (ScanLab.h), and the probe looks every
// answering address up in reverse: so that nothing can leave the machine,
// the program first moves into namespaces of its own.
#include "ScanLab.h"
#include "ScanTestSupport.h"
#include "TestSandbox.h"

#include <QApplication>
#include <gtest/gtest.h>

bool scantest::PrivateNetwork = false;

int main(int argc, char** argv)
{
    scantest::PrivateNetwork = scanlab::EnterPrivateNetwork();
    TestSandbox sandbox;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
