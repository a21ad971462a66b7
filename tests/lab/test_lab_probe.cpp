// The probes against real hosts of the lab (run by run-in-lab.sh, in the
// scanner namespace). Every echo goes to a lab address or to loopback.

#include "Icmp.h"
#include "Icmpping.h"
#include "LabEnv.h"
#include "Ping.h"
#include "Winsock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

QString ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Which kind of ICMP socket the service opens is decided by the namespace's
// ping_group_range when the handle is made.
enum class SocketKind { Datagram, Raw };

const char* kRange = "/proc/sys/net/ipv4/ping_group_range";

class SocketKindGuard {
public:
    explicit SocketKindGuard(SocketKind kind) : m_saved(ReadFile(QString::fromLatin1(kRange)).trimmed().toLatin1())
    {
        WriteFile(QString::fromLatin1(kRange), kind == SocketKind::Datagram ? "0 2147483647" : "1 0");
    }
    ~SocketKindGuard() { WriteFile(QString::fromLatin1(kRange), m_saved); }

private:
    QByteArray m_saved;
};

// Open ping (datagram ICMP) sockets of this namespace.
int PingSocketCount()
{
    return int(ReadFile(QStringLiteral("/proc/net/icmp")).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 1;
}

// Sees the echo requests that leave the scanner through the lab link.
class Sniffer {
public:
    Sniffer()
    {
        // Outgoing frames reach only sockets of all protocols.
        m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_ALL));
        sockaddr_ll sll{};
        sll.sll_family = AF_PACKET;
        sll.sll_protocol = htons(ETH_P_ALL);
        sll.sll_ifindex = int(if_nametoindex("eth0"));
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&sll), sizeof sll) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Sniffer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    // Data of the echo requests to `target` seen so far.
    std::vector<std::vector<std::uint8_t>> EchoRequestsTo(const QString& target)
    {
        std::vector<std::vector<std::uint8_t>> out;
        const std::uint32_t dst = platform::inet_addr(target);
        std::vector<std::uint8_t> buf(70000);
        for (;;) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                break;
            sockaddr_ll from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < ssize_t(sizeof(iphdr)) || from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP))
                continue;
            iphdr ip;
            std::memcpy(&ip, buf.data(), sizeof ip);
            const std::size_t ihl = std::size_t(ip.ihl) * 4;
            if (ip.protocol != IPPROTO_ICMP || ip.daddr != dst || std::size_t(n) < ihl + 8 || buf[ihl] != ICMP_ECHO)
                continue;
            out.emplace_back(buf.begin() + long(ihl + 8), buf.begin() + n);
        }
        return out;
    }

private:
    int m_fd = -1;
};

class LabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    }
};

using LabSockets = LabTest;

TEST_F(LabSockets, ProbesTakeThePingSocketAsOnAUsersMachine)
{
    // The lab opens ping sockets to everyone, as Debian 13 does and as the
    // set-up scripts do on Debian 12; every lab test that does not choose
    // otherwise runs the datagram path.
    EXPECT_EQ(ReadFile(QString::fromLatin1(kRange)).simplified(), QStringLiteral("0 2147483647"));
    const int before = PingSocketCount();
    TPing ping;
    Ticmp probe;
    EXPECT_EQ(PingSocketCount() - before, 2);
}

class EchoService : public LabTest, public ::testing::WithParamInterface<SocketKind> {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        if (IsSkipped())
            return;
        m_kind = std::make_unique<SocketKindGuard>(GetParam());
        const int before = PingSocketCount();
        m_ping = std::make_unique<TPing>();
        ASSERT_EQ(PingSocketCount() - before, GetParam() == SocketKind::Datagram ? 1 : 0);
    }
    void TearDown() override
    {
        m_ping.reset();
        m_kind.reset();
    }

    // Ping with `timeout` ms; the elapsed milliseconds.
    double TimedPing(const QString& address, int timeout, int* replies)
    {
        m_ping->SetAddress(address);
        m_ping->SetTimeout(timeout);
        QElapsedTimer t;
        t.start();
        *replies = m_ping->Ping();
        return double(t.nsecsElapsed()) / 1e6;
    }

    std::unique_ptr<SocketKindGuard> m_kind;
    std::unique_ptr<TPing> m_ping;
};

} // namespace

TEST_P(EchoService, AnsweringHostGivesOneReplyFromIt)
{
    for (const QString& address : {lab::HostIp(1), lab::HostIp(3), QStringLiteral("127.0.0.1")}) {
        int replies = -1;
        const double ms = TimedPing(address, 1000, &replies);
        EXPECT_EQ(replies, 1) << qPrintable(address);
        EXPECT_EQ(m_ping->GetErrorCode(), 0);
        const ICMP_ECHO_REPLY reply = m_ping->GetReply();
        EXPECT_EQ(reply.Address, platform::inet_addr(address));
        EXPECT_EQ(reply.Status, 0u);
        EXPECT_LE(reply.RoundTripTime, std::uint32_t(ms));
        EXPECT_LT(ms, 500.0);
    }
}

TEST_P(EchoService, SilentAddressTimesOutAfterTheTimeout)
{
    for (int timeout : {50, 250}) {
        int replies = -1;
        const double ms = TimedPing(lab::SilentIp(), timeout, &replies);
        EXPECT_EQ(replies, 0);
        EXPECT_EQ(m_ping->GetErrorCode(), 11010);
        EXPECT_EQ(m_ping->GetErrorString(), QStringLiteral("Request timed out"));
        EXPECT_GE(ms, timeout);
        EXPECT_LT(ms, timeout + 500.0); // generous for loaded machines: bench_probe prints the figure
    }
}

TEST_P(EchoService, HostThatGoesAwayAndComesBack)
{
    int replies = -1;
    TimedPing(lab::HostIp(2), 1000, &replies);
    ASSERT_EQ(replies, 1);
    ASSERT_TRUE(lab::HostDown(2));
    TimedPing(lab::HostIp(2), 200, &replies);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(m_ping->GetErrorCode(), 11010);
    ASSERT_TRUE(lab::HostUp(2));
    TimedPing(lab::HostIp(2), 1000, &replies);
    EXPECT_EQ(replies, 1);
}

TEST_P(EchoService, LateReplyCountsOnlyWithinTheTimeout)
{
    ASSERT_TRUE(lab::Slow(4, 300));
    int replies = -1;
    TimedPing(lab::HostIp(4), 100, &replies);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(m_ping->GetErrorCode(), 11010);
    // The late answer to that request arrives while this one waits; it is
    // not this request's reply.
    const double ms = TimedPing(lab::HostIp(4), 2000, &replies);
    EXPECT_EQ(replies, 1);
    EXPECT_GE(ms, 290.0);
    EXPECT_GE(m_ping->GetReply().RoundTripTime, 290u);
    ASSERT_TRUE(lab::Slow(4, 0));
}

TEST_P(EchoService, IcmpErrorIsNoReplyWithItsStatus)
{
    // Nobody holds this address: the scanner's neighbour resolution fails
    // after a few seconds and its kernel reports the host unreachable.
    const QString nobody = lab::Prefix() + (GetParam() == SocketKind::Datagram ? QStringLiteral("201") : QStringLiteral("202"));
    int replies = -1;
    const double ms = TimedPing(nobody, 8000, &replies);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(m_ping->GetErrorCode(), 11003);
    EXPECT_EQ(m_ping->GetErrorString(), QStringLiteral("Destination host unreachable"));
    EXPECT_LT(ms, 7000.0);
}

TEST_P(EchoService, EchoAfterAFailedNeighbourIsAnsweredOnItsOwn)
{
    // An echo to an address nobody holds: seconds after it has timed out the
    // scanner's kernel gives up resolving that neighbour and reports the host
    // unreachable for it. That report belongs to the old request and must
    // not become the result of the echoes that follow it.
    const QString nobody = lab::Prefix() + (GetParam() == SocketKind::Datagram ? QStringLiteral("203") : QStringLiteral("204"));
    int replies = -1;
    TimedPing(nobody, 50, &replies);
    ASSERT_EQ(replies, 0);
    ASSERT_EQ(m_ping->GetErrorCode(), 11010);
    ASSERT_TRUE(lab::WaitForNeighbourFailure(nobody));

    for (int host : {1, 3}) {
        SCOPED_TRACE(host);
        const double ms = TimedPing(lab::HostIp(host), 1000, &replies);
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(m_ping->GetErrorCode(), 0);
        const ICMP_ECHO_REPLY reply = m_ping->GetReply();
        EXPECT_EQ(reply.Address, platform::inet_addr(lab::HostIp(host)));
        EXPECT_EQ(reply.Status, 0u);
        EXPECT_LE(reply.RoundTripTime, std::uint32_t(ms));
        EXPECT_LT(ms, 500.0);
    }
    // The silent address again: its own timeout, not the old report.
    const double ms = TimedPing(nobody, 50, &replies);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(m_ping->GetErrorCode(), 11010);
    EXPECT_GE(ms, 50.0);
}

// Runs `ip args...` in the scanner's namespace; true when it succeeded.
bool Ip(const QStringList& args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

TEST_P(EchoService, SendThatFailsOfItselfKeepsItsStatus)
{
    // The scanner has no route beyond the lab (nothing leaves it), and one
    // lab address is marked unreachable: the kernel refuses those sends at
    // once, and that is those echoes' own result.
    const lab::WithoutDefaultRoute noRoute;
    ASSERT_TRUE(noRoute.Ok());
    const QString unreachable = lab::Prefix() + QStringLiteral("206");
    ASSERT_TRUE(Ip({QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("unreachable"), unreachable}));
    const struct {
        QString Address;
        unsigned Status;
    } cases[] = {
        {QStringLiteral("198.18.1.5"), 11002},
        {unreachable, 11003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        int replies = -1;
        const double ms = TimedPing(c.Address, 1000, &replies);
        EXPECT_EQ(replies, 0);
        EXPECT_EQ(m_ping->GetErrorCode(), c.Status);
        EXPECT_LT(ms, 500.0);
    }
    EXPECT_TRUE(Ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("unreachable"), unreachable}));
}

// The identifier of this namespace's one open ping socket (its local port
// in /proc/net/icmp), or 0.
std::uint16_t PingSocketIdent()
{
    const QStringList lines = ReadFile(QStringLiteral("/proc/net/icmp")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 2)
        return 0;
    const QString local = lines[1].simplified().section(QLatin1Char(' '), 1, 1); // "00000000:ID"
    return std::uint16_t(local.section(QLatin1Char(':'), 1, 1).toUInt(nullptr, 16));
}

// Sends echo replies that belong to no request of ours (sequence 0, from
// loopback to loopback) from several threads, as fast as they go, until
// stopped or `limit` has passed. With `ident` 0 each carries a new identifier.
class ReplyFlood {
public:
    ReplyFlood(std::uint16_t ident, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int t = 0; t < 6; ++t) {
            m_threads.emplace_back([this, ident, end, t] {
                const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
                if (fd < 0)
                    return;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                std::uint8_t packet[16] = {ICMP_ECHOREPLY};
                for (std::uint32_t i = 0; !m_stop && std::chrono::steady_clock::now() < end; ++i) {
                    const std::uint16_t id = ident ? ident : std::uint16_t(i * 7 + std::uint32_t(t) + 1);
                    packet[2] = packet[3] = 0;
                    packet[4] = std::uint8_t(id >> 8);
                    packet[5] = std::uint8_t(id);
                    std::uint32_t sum = 0;
                    for (std::size_t k = 0; k < sizeof packet; k += 2)
                        sum += std::uint32_t(packet[k]) << 8 | packet[k + 1];
                    while (sum >> 16)
                        sum = (sum & 0xFFFF) + (sum >> 16);
                    packet[2] = std::uint8_t(~sum >> 8);
                    packet[3] = std::uint8_t(~sum);
                    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
                        ++m_sent;
                }
                close(fd);
            });
        }
    }
    ~ReplyFlood()
    {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }
    long Sent() const { return m_sent; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::vector<std::thread> m_threads;
};

TEST_P(EchoService, StreamOfForeignRepliesDoesNotStretchTheTimeout)
{
    // Whoever sends this host echo replies must not keep a request waiting
    // past its timeout: the sweep, and the close that waits for it, would hang.
    std::uint16_t ident = 0;
    if (GetParam() == SocketKind::Datagram) {
        ident = PingSocketIdent();
        ASSERT_NE(ident, 0);
    }
    ReplyFlood flood(ident, std::chrono::milliseconds(4000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GT(flood.Sent(), 0);
    int replies = -1;
    const double ms = TimedPing(lab::SilentIp(), 200, &replies);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(m_ping->GetErrorCode(), 11010);
    EXPECT_LT(ms, 1500.0);
}

TEST_P(EchoService, WhatReachesTheWireForEachSize)
{
    Sniffer sniffer;
    ASSERT_TRUE(sniffer.Ok());
    for (int size : {0, 10, 100}) {
        m_ping->SetSize(size);
        int replies = -1;
        TimedPing(lab::HostIp(2), 1000, &replies);
        EXPECT_EQ(replies, 1);
        std::vector<std::uint8_t> expected(std::size_t(size), ' ');
        std::copy_n(TICMP::Payload, std::min(size, 45), expected.begin());
        const auto seen = sniffer.EchoRequestsTo(lab::HostIp(2));
        ASSERT_EQ(seen.size(), 1u) << size;
        EXPECT_EQ(seen[0], expected) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Sockets, EchoService, ::testing::Values(SocketKind::Datagram, SocketKind::Raw),
                         [](const auto& info) {
                             return std::string(info.param == SocketKind::Datagram ? "PingSocket" : "RawSocket");
                         });

using LabResolution = LabTest;

TEST_F(LabResolution, OwnHostNameResolvesToTheScannerAddress)
{
    EXPECT_EQ(platform::gethostname(), lab::ScannerName());
    const auto entry = platform::gethostbyname(platform::gethostname());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(platform::inet_ntoa(entry->Addresses.first()), lab::ScannerIp());
}

TEST_F(LabResolution, TicmpUnresolvableNameSendsNothingAndTriesAgain)
{
    TICMP icmp;
    std::vector<QString> shown;
    icmp.OnDisplay = [&](TICMP*, const QString& m) { shown.push_back(m); };
    icmp.SetAddress(lab::UnknownName());
    EXPECT_EQ(icmp.Ping(), 0);
    EXPECT_EQ(icmp.LastError, 11018u);
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Unable to resolve ") + lab::UnknownName(),
                                           QStringLiteral("Invalid host address")}));
    EXPECT_FALSE(icmp.AddrResolved);
    icmp.Ping();
    EXPECT_EQ(shown.size(), 4u); // resolved again
}

TEST_F(LabResolution, TicmpNameResolvesToTheOfficialNameAndFirstAddress)
{
    TICMP icmp;
    icmp.SetAddress(QStringLiteral("alpha")); // an alias in the lab's hosts file
    icmp.TimeOut = 1000;
    EXPECT_EQ(icmp.Ping(), 1);
    EXPECT_EQ(icmp.HostName, lab::HostName(1));
    EXPECT_EQ(icmp.HostIP, lab::HostIp(1));
    EXPECT_TRUE(icmp.AddrResolved);
}

class ResolvingProbe : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        if (!IsSkipped())
            probe = std::make_unique<Ticmp>();
    }
    std::unique_ptr<Ticmp> probe;
};

TEST_F(ResolvingProbe, StartsWithItsDefaults)
{
    EXPECT_EQ(probe->TimeOut, 1000);
    EXPECT_EQ(probe->Get_Address(), 0xFFFFFFFFu);
    EXPECT_TRUE(probe->Get_HostName().isEmpty());
    EXPECT_TRUE(probe->HostIP.isEmpty());
    EXPECT_EQ(probe->status, 0);
    EXPECT_FALSE(probe->AlwaysResolve);
}

TEST_F(ResolvingProbe, AnsweringHostGivesItsRecordAndReverseName)
{
    probe->Set_HostName(lab::HostIp(1));
    const ICMP_ECHO_REPLY* reply = probe->ping();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(reply), probe->ReplyData.get());
    EXPECT_EQ(reply->Address, platform::inet_addr(lab::HostIp(1)));
    EXPECT_LT(reply->RoundTripTime, 500u);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(1));
    EXPECT_EQ(probe->HostIP, lab::HostIp(1));
    EXPECT_EQ(probe->status, 0);

    // Resolved: a second ping looks nothing up and keeps the results.
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(1));
}

TEST_F(ResolvingProbe, HostWithoutANameIsNameUnavailableAndStillEchoed)
{
    probe->Set_HostName(lab::HostIp(3));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), QStringLiteral("Name unavailable"));
    EXPECT_EQ(probe->HostIP, lab::HostIp(3));
}

TEST_F(ResolvingProbe, SilentAddressIsStatusOneAndKeepsItsResolution)
{
    probe->TimeOut = 50;
    probe->Set_HostName(lab::SilentIp());
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(probe->ping(), nullptr);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(probe->status, 1);
    EXPECT_EQ(probe->Get_HostName(), QStringLiteral("Name unavailable"));
    EXPECT_EQ(probe->HostIP, lab::SilentIp());

    // A success leaves the failure in status.
    probe->Set_HostName(lab::HostIp(1));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->status, 1);
}

TEST_F(ResolvingProbe, UnknownNameIsStatusTwoAndIsLookedUpAgain)
{
    Sniffer sniffer;
    probe->Set_HostName(lab::UnknownName());
    EXPECT_EQ(probe->ping(), nullptr);
    EXPECT_EQ(probe->status, 2);
    EXPECT_EQ(probe->Get_HostName(), lab::UnknownName());
    EXPECT_TRUE(probe->HostIP.isEmpty());
    EXPECT_EQ(probe->Get_Address(), 0xFFFFFFFFu);
    EXPECT_FALSE(probe->ResolveAddress()); // still to be resolved: tries again
    // Nothing was sent anywhere.
    ASSERT_TRUE(sniffer.Ok());
    EXPECT_TRUE(sniffer.EchoRequestsTo(QStringLiteral("255.255.255.255")).empty());
}

TEST_F(ResolvingProbe, NameResolvesForwardToTheOfficialName)
{
    probe->Set_HostName(QStringLiteral("bravo"));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(2));
    EXPECT_EQ(probe->HostIP, lab::HostIp(2));
    EXPECT_EQ(probe->Get_Address(), platform::inet_addr(lab::HostIp(2)));
}

TEST_F(ResolvingProbe, AllOnesTakesTheNameBranchAndIsNotEchoed)
{
    Sniffer sniffer;
    ASSERT_TRUE(sniffer.Ok());
    probe->TimeOut = 50;
    probe->Set_HostName(QStringLiteral("255.255.255.255"));
    EXPECT_EQ(probe->ping(), nullptr);
    // The resolver knows the text as the broadcast address; the service
    // refuses to send to it.
    EXPECT_EQ(probe->HostIP, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(probe->status, 1);
    EXPECT_TRUE(sniffer.EchoRequestsTo(QStringLiteral("255.255.255.255")).empty());
}

TEST_F(ResolvingProbe, BareNumberIsAnAddressLookedUpInReverse)
{
    const std::uint32_t hostOrder = ntohl(platform::inet_addr(lab::HostIp(1)));
    probe->Set_HostName(QString::number(hostOrder));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(1));
    EXPECT_EQ(probe->HostIP, lab::HostIp(1));
}

TEST_F(ResolvingProbe, AlwaysResolveLooksTheFoundNameUpForward)
{
    probe->AlwaysResolve = true;
    probe->Set_HostName(lab::HostIp(1));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(1));
    EXPECT_NE(probe->ping(), nullptr); // now the name, forward
    EXPECT_EQ(probe->HostIP, lab::HostIp(1));

    probe->Set_HostName(lab::HostIp(3));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), QStringLiteral("Name unavailable"));
    EXPECT_EQ(probe->ping(), nullptr);
    EXPECT_EQ(probe->status, 2);
    EXPECT_EQ(probe->Get_Address(), 0xFFFFFFFFu);
}

TEST_F(ResolvingProbe, SetAddressIsLookedUpInReverseAtTheNextPing)
{
    probe->Set_Address(platform::inet_addr(lab::HostIp(2)));
    EXPECT_EQ(probe->Get_HostName(), lab::HostIp(2));
    EXPECT_EQ(probe->HostIP, lab::HostIp(2));
    EXPECT_NE(probe->ping(), nullptr);
    EXPECT_EQ(probe->Get_HostName(), lab::HostName(2));
}

TEST_F(ResolvingProbe, WireCarriesFiftySixBytesOfAA)
{
    Sniffer sniffer;
    ASSERT_TRUE(sniffer.Ok());
    probe->Set_HostName(lab::HostIp(2));
    const ICMP_ECHO_REPLY* reply = probe->ping();
    ASSERT_NE(reply, nullptr);
    const auto seen = sniffer.EchoRequestsTo(lab::HostIp(2));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::vector<std::uint8_t>(56, 0xAA));
    // The echoed data follows the record in the 84-byte buffer.
    EXPECT_EQ(reply->DataSize, 56);
    EXPECT_EQ(probe->ReplyData[28], 0xAA);
    EXPECT_EQ(probe->ReplyData[83], 0xAA);
}

TEST_F(LabResolution, TwoThreadsResolveAtOnceWithoutMixingResults)
{
    std::atomic<int> wrong{0};
    auto worker = [&](int host) {
        for (int i = 0; i < 200; ++i) {
            const auto name = platform::gethostbyaddr(platform::inet_addr(lab::HostIp(host)));
            const auto entry = platform::gethostbyname(lab::HostName(host));
            if (!name || *name != lab::HostName(host) || !entry
                || platform::inet_ntoa(entry->Addresses.first()) != lab::HostIp(host))
                ++wrong;
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

class AsyncLookup : public LabTest {
protected:
    // Runs the event loop until `done` or `ms` have passed.
    static void WaitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(AsyncLookup, NameArrivesOnTheOwningThread)
{
    TPing ping;
    std::vector<int> errors;
    QThread* deliveredOn = nullptr;
    ping.OnDnsLookupDone = [&](TPing*, std::uint16_t e) {
        errors.push_back(e);
        deliveredOn = QThread::currentThread();
    };
    ping.DnsLookup(lab::HostName(1));
    EXPECT_TRUE(ping.DnsLookupPending());
    WaitFor([&] { return !errors.empty(); });
    EXPECT_EQ(errors, std::vector<int>{0});
    EXPECT_EQ(ping.DnsResult, lab::HostIp(1));
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    ping.DnsLookup(lab::UnknownName());
    WaitFor([&] { return errors.size() == 2; });
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1], 0); // not found, or no name server to ask: the lab has none
    EXPECT_TRUE(ping.DnsResult.isEmpty());
}

TEST_F(AsyncLookup, CancelAndReplaceAndDestroy)
{
    std::vector<int> errors;
    {
        TPing ping;
        ping.OnDnsLookupDone = [&](TPing*, std::uint16_t e) { errors.push_back(e); };
        ping.DnsLookup(lab::HostName(1));
        ping.CancelDnsLookup();
        EXPECT_EQ(errors, std::vector<int>{10004});
        ping.CancelDnsLookup(); // nothing pending: no event
        EXPECT_EQ(errors.size(), 1u);

        // A new lookup replaces a pending one without an event for it.
        ping.DnsLookup(lab::HostName(1));
        ping.DnsLookup(lab::HostIp(2));
        EXPECT_EQ(errors, (std::vector<int>{10004, 0}));
        EXPECT_FALSE(ping.DnsLookupPending());
        WaitFor([] { return false; }, 500); // a late answer of the first would show here
        EXPECT_EQ(errors.size(), 2u);
        EXPECT_EQ(ping.DnsResult, lab::HostIp(2));

        ping.DnsLookup(lab::HostName(2));
    }
    // Destroyed with a lookup pending.
    EXPECT_EQ(errors, (std::vector<int>{10004, 0, 10004}));
    // Nothing arrives for the destroyed component (and Qt's lookup ends
    // before the program does).
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(errors.size(), 3u);
}
