// The scan worker in the lab's scanner namespace (run by run-in-lab.sh), as
// the program runs it: own address from the host name, no seams. Every echo
// goes to the lab's addresses.

#include "Checkipthread.h"
#include "LabEnv.h"
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

using scantest::FakeHost;
using scantest::ServeUntil;

namespace {

// The lab's hosts lie at .11 to .14; the range takes one silent address on
// either side.
constexpr int kFirst = 10;
constexpr int kLast = 15;

int HostNumber(int labHost)
{
    return lab::HostIp(labHost).section(QLatin1Char('.'), 3).toInt();
}

QString Arrival(int labHost)
{
    return QStringLiteral("add:") + lab::ListedName(labHost) + QLatin1Char('|') + lab::HostIp(labHost);
}

QString Balloon(int labHost)
{
    return QStringLiteral("balloon:") + lab::ListedName(labHost) + QLatin1Char('|') + lab::HostIp(labHost);
}

} // namespace

TEST(LabScan, HostsArriveWithTheirNamesLeaveAndComeBack)
{
    if (!lab::Present())
        GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    ASSERT_EQ(CheckIPs::GetIPAddress(QString()), lab::ScannerIp());
    for (int h = 1; h <= lab::HostCount(); ++h)
        ASSERT_TRUE(HostNumber(h) > kFirst && HostNumber(h) < kLast) << "lab layout changed";

    FakeHost host;
    host.Start = kFirst;
    host.End = kLast;
    host.Timeout = 200;
    CheckIPs worker(host, false);

    QStringList expected {QStringLiteral("range:") + lab::Prefix()};
    for (int h = 1; h <= lab::HostCount(); ++h)
        expected << Arrival(h) << Balloon(h);
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= expected.size(); }, 20000))
        << host.Events.join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(lab::HostDown(2));
    expected << QStringLiteral("remove:") + lab::HostIp(2);
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= expected.size(); }, 20000));

    ASSERT_TRUE(lab::HostUp(2));
    expected << Arrival(2) << Balloon(2);
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= expected.size(); }, 20000));

    // One more pass: the hosts that stayed are not announced again.
    const qsizetype seen = host.Positions.size();
    ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= seen + (kLast - kFirst + 1); }, 20000));
    EXPECT_EQ(host.Events, expected);
    EXPECT_EQ(host.OffMainThread, 0);
}

TEST(LabScan, ComputersThatStayUpAreNeverReportedGoneBetweenSilentAddresses)
{
    if (!lab::Present())
        GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    // Silent addresses before and after the answering ones, at the shortest
    // timeout: seconds after each echo to a silent address the scanner's
    // kernel gives up resolving it and reports it unreachable, while the
    // sweep has long moved on. None of that is an answering computer's
    // departure. The passes differ in length (a few more silent addresses at
    // the end, changed between passes), as the lookups and the main thread
    // make a real sweep's passes differ, so that those reports land anywhere
    // in a pass. The kernel gives up sooner than by default (it tries three
    // times, a quarter of a second apart, not a second), so that there are
    // many such reports within the test.
    const lab::ScannerSetting retrans(QStringLiteral("net.ipv4.neigh.eth0.retrans_time_ms"), "250");
    ASSERT_TRUE(retrans.Ok());
    constexpr int kFrom = 5;
    constexpr int kTo = 20;
    constexpr int kPasses = 30;
    const int ends[] = {kTo, kTo + 3, kTo + 1, kTo + 4, kTo + 2};
    FakeHost host;
    host.Start = kFrom;
    host.End = kTo;
    host.Timeout = 50;
    int passes = 0;
    host.OnPosition = [&](int n) {
        if (n == kFrom)
            host.End = ends[passes++ % std::size(ends)];
    };
    CheckIPs worker(host, false);

    QStringList expected {QStringLiteral("range:") + lab::Prefix()};
    for (int h = 1; h <= lab::HostCount(); ++h)
        expected << Arrival(h) << Balloon(h);
    ASSERT_TRUE(ServeUntil([&] { return host.Events.size() >= expected.size(); }, 20000))
        << host.Events.join(QLatin1Char(' ')).toStdString();

    ServeUntil([&] { return passes > kPasses || host.Events.size() > expected.size(); }, 50000);
    EXPECT_EQ(host.Events, expected);
    EXPECT_GT(passes, kPasses);
    EXPECT_EQ(host.OffMainThread, 0);
}
