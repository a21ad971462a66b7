// Test entry for the scan worker. The sweeping tests echo loopback addresses
// only, and the probe looks every answering address up in reverse: so that
// no such lookup can leave the machine (to a DNS server), the program first
// moves into a network namespace of its own that holds nothing but "lo".
#include "ScanTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool scantest::PrivateNetwork = false;

int main(int argc, char** argv)
{
    // Before any thread exists: unshare moves the calling thread only.
    scantest::PrivateNetwork = ::unshare(CLONE_NEWNET) == 0 && BringLoopbackUp();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
