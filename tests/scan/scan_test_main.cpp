// Test entry for the scan worker. The sweeping tests echo loopback addresses
// and the hosts of a private segment (ScanLab.h), and the probe looks every
// answering address up in reverse: so that nothing can leave the machine,
// the program first moves into namespaces of its own.
#include "MachineNetworkGuard.h"
#include "NoWaitingBoxes.h"
#include "ScanLab.h"
#include "ScanTestSupport.h"
#include "TestSandbox.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

bool scantest::PrivateNetwork = false;

namespace {

// Making namespaces needs root. Run by a user through scripts/test.sh, which
// has asked sudo once (TARNWICK_TEST_SUDO), the test runs again under
// "sudo -n"; otherwise the sweeping tests are skipped.
void RunAsRootWhereAllowed(int argc, char** argv)
{
    if (::geteuid() == 0 || !qEnvironmentVariableIsSet("TARNWICK_TEST_SUDO"))
        return;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return;
    if (std::system("sudo -n true >/dev/null 2>&1") != 0)
        return;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = '\0';
    std::vector<std::string> words{"sudo", "-n", "env"};
    for (const char* name : {"QT_QPA_PLATFORM", "CI"})
        if (const char* value = std::getenv(name))
            words.push_back(std::string(name) + '=' + value);
    words.push_back(self);
    for (int i = 1; i < argc; ++i)
        words.push_back(argv[i]);
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    ::execvp("sudo", args.data());
}

} // namespace

int main(int argc, char** argv)
{
    RunAsRootWhereAllowed(argc, argv);
    scantest::PrivateNetwork = scanlab::EnterPrivateNetwork();
    // Without namespaces of its own the process sees the machine's network.
    if (!scantest::PrivateNetwork)
        KeepOffTheMachinesNetwork();
    if (scantest::PrivateNetwork && !scanlab::OpenPingSockets()) {
        std::fprintf(stderr, "test_scan: cannot open ping sockets (net.ipv4.ping_group_range) in its namespace\n");
        return 1;
    }
    TestSandbox sandbox;
    FailOnModalBoxes();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
