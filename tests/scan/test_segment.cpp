// The worker as the program runs it (own address from the host name, no
// seams) on a private segment whose hosts come and go (ScanLab.h).
#include "Checkipthread.h"
#include "ScanLab.h"
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

using scantest::FakeHost;
using scantest::ServeUntil;

namespace {

class CheckIPsSegment : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ready = scantest::PrivateNetwork
            && scanlab::SetNames({{5, QStringLiteral("alpha")}, {7, QStringLiteral("charlie")}})
            && scanlab::MakeSegment();
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "needs private namespaces and a veth pair (run as root)";
    }
    static inline bool s_ready = false;
};

QString Add(const QString& name, int host)
{
    return QStringLiteral("add:") + name + QLatin1Char('|') + scanlab::Address(host);
}

QString Balloon(const QString& name, int host)
{
    return QStringLiteral("balloon:") + name + QLatin1Char('|') + scanlab::Address(host);
}

} // namespace

TEST_F(CheckIPsSegment, OwnAddressIsTheFirstAddressOfTheHostName)
{
    EXPECT_EQ(CheckIPs::GetIPAddress(QString()), scanlab::Address(1));
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("alpha")), scanlab::Address(5));
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("nosuchhost")), QString());
}

TEST_F(CheckIPsSegment, HostsArriveLeaveAndArriveAgain)
{
    ASSERT_TRUE(scanlab::HostUp(5));
    ASSERT_TRUE(scanlab::HostUp(6));
    FakeHost host;
    host.Start = 1;
    host.End = 8;
    host.Timeout = 100;
    CheckIPs worker(host, false);

    const QString unavailable = QStringLiteral("Name unavailable");
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= 7; }, 10000)) << host.Events.join(' ').toStdString();
    ASSERT_TRUE(scanlab::HostDown(5));
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= 8; }, 10000));
    ASSERT_TRUE(scanlab::HostUp(5));
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= 10; }, 10000));
    ASSERT_TRUE(scanlab::HostDown(5));
    ASSERT_TRUE(scanlab::HostDown(6));
    // Two more full passes: both departures are noticed by then, and nothing
    // else may have been announced.
    const qsizetype seen = host.Positions.size();
    ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= seen + 16; }, 10000));

    const QStringList expected {
        QStringLiteral("range:10.77.0."),
        Add(scanlab::ScannerName, 1), Balloon(scanlab::ScannerName, 1),
        Add(QStringLiteral("alpha"), 5), Balloon(QStringLiteral("alpha"), 5),
        Add(unavailable, 6), Balloon(unavailable, 6),
        QStringLiteral("remove:10.77.0.5"),
        Add(QStringLiteral("alpha"), 5), Balloon(QStringLiteral("alpha"), 5),
    };
    const QStringList departures {QStringLiteral("remove:10.77.0.5"), QStringLiteral("remove:10.77.0.6")};
    EXPECT_EQ(host.Events.mid(0, expected.size()), expected);
    // The two hosts go down one after the other, possibly around the step
    // of one of them: either may be noticed first.
    QStringList last = host.Events.mid(expected.size());
    last.sort();
    EXPECT_EQ(last, departures);
    EXPECT_EQ(host.Rows, QStringList {scanlab::Address(1)});
    EXPECT_EQ(host.OffMainThread, 0);
}
