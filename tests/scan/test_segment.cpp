// The worker as the program runs it (own address from the host name, no
// seams) on a private segment whose hosts come and go (ScanLab.h).
#include "Checkipthread.h"
#include "ScanLab.h"
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using scantest::FakeHost;
using scantest::ServeUntil;

namespace {

class CheckIPsSegment : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ready = scantest::PrivateNetwork && scanlab::SegmentReady();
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
    // The hosts file names the scanner on 127.0.1.1 (Debian's); its own
    // address is that of its network while the network is connected.
    EXPECT_EQ(CheckIPs::GetIPAddress(QString()), scanlab::Address(1));
    EXPECT_EQ(CheckIPs::GetIPAddress(scanlab::ScannerName), scanlab::Address(1));
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("alpha")), scanlab::Address(5));
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("nosuchhost")), QString());

    ASSERT_TRUE(scanlab::ScannerLink(false));
    EXPECT_EQ(CheckIPs::GetIPAddress(QString()), QStringLiteral("127.0.1.1"));
    ASSERT_TRUE(scanlab::ScannerLink(true));
    EXPECT_EQ(CheckIPs::GetIPAddress(QString()), scanlab::Address(1));
}

TEST_F(CheckIPsSegment, WithoutNetworkNothingIsSweptUntilTheNetworkComesUp)
{
    ASSERT_TRUE(scanlab::HostUp(5));
    ASSERT_TRUE(scanlab::ScannerLink(false));
    FakeHost host;
    host.Start = 1;
    host.End = 6;
    host.Timeout = 100;
    auto worker = std::make_unique<CheckIPs>(host, false);
    // Three seconds with the cable out: no range, no address tried.
    scantest::ServeFor(3000);
    EXPECT_TRUE(host.Events.isEmpty()) << host.Events.join(' ').toStdString();
    EXPECT_TRUE(host.Positions.isEmpty());

    ASSERT_TRUE(scanlab::ScannerLink(true));
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= 5; }, 10000)) << host.Events.join(' ').toStdString();
    const QString unavailable = QStringLiteral("Name unavailable");
    EXPECT_EQ(host.Events.mid(0, 5),
              QStringList({QStringLiteral("range:10.77.0."), Add(unavailable, 1), Balloon(unavailable, 1),
                           Add(QStringLiteral("alpha"), 5), Balloon(QStringLiteral("alpha"), 5)}));
    worker.reset();
    ASSERT_TRUE(scanlab::HostDown(5));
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
        Add(unavailable, 1), Balloon(unavailable, 1),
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

// --- Pace of the passes ----------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds Between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration_cast<milliseconds>(b - a);
}

} // namespace

TEST_F(CheckIPsSegment, PassThatAnswersWholeWaitsOutItsSecondAndAStopCutsItShort)
{
    // The scanner answers itself: a pass over it takes about a millisecond,
    // and passes without a pause would ask it thousands of times a second.
    FakeHost host;
    host.Start = 1;
    host.End = 1;
    const scantest::StartReads reads(host);
    auto worker = std::make_unique<CheckIPs>(host, false);
    ASSERT_TRUE(ServeUntil([&] { return reads.Count() >= 5; }, 10000));
    const auto stamps = reads.Stamps();
    for (size_t i = 2; i < stamps.size(); ++i)
        EXPECT_GE(Between(stamps[i - 1], stamps[i]), milliseconds(995)) << "pass " << i - 1;

    // Stopped in the middle of the wait, the worker ends without its rest.
    scantest::ServeFor(100);
    const Clock::time_point stop = Clock::now();
    worker.reset();
    EXPECT_LT(Between(stop, Clock::now()), milliseconds(600));
    EXPECT_EQ(host.Events.size(), 3);  // range, the scanner's arrival and balloon
}

TEST_F(CheckIPsSegment, PassLongerThanASecondIsFollowedAtOnce)
{
    // Hosts 2 and 3 are silent: at 600 ms each a pass takes over a second.
    FakeHost host;
    host.Start = 1;
    host.End = 3;
    host.Timeout = 600;
    std::vector<std::pair<int, Clock::time_point>> steps;
    host.OnPosition = [&](int n) { steps.emplace_back(n, Clock::now()); };
    CheckIPs worker(host, false);
    ASSERT_TRUE(ServeUntil([&] { return steps.size() >= 4; }, 10000));
    ASSERT_EQ(steps[2].first, 3);
    ASSERT_EQ(steps[3].first, 1);
    // The step of host 3 takes its timeout; the next pass follows it at once.
    const milliseconds gap = Between(steps[2].second, steps[3].second);
    EXPECT_GE(gap, milliseconds(590));
    EXPECT_LT(gap, milliseconds(1000));
}
