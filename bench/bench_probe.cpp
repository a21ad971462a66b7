// Figures of one echo, printed; run it in the test lab:
//   tests/lab/run-in-lab.sh build/bin/bench_probe
//
// - the cost of TPing::Ping to an answering host beyond the round trip
//   itself (a bare ping socket's send and receive to the same host), for the
//   ping-socket and the raw-socket service;
// - the elapsed time of an unanswered echo as a ratio of its timeout, at 50
//   and 250 ms;
// - passes over silent and answering addresses taken in turn at 50 ms, as
//   the sweep takes them: the time of a pass and the answering hosts' echoes
//   that went unanswered (the kernel's late reports about the silent
//   addresses must not cost them their answers), for both sockets.

#include "Ping.h"
#include "TestSandbox.h"
#include "Winsock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAnswered = 500;

void SetPingGroupRange(const char* range)
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (f.open(QIODevice::WriteOnly))
        f.write(range);
}

struct Stats {
    double mean, min, median, max;
};

Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return {sum / double(v.size()), v.front(), v[v.size() / 2], v.back()};
}

// The kernel's round trip alone: a ping socket, one request, one reply.
std::vector<double> BareRoundTrips(std::uint32_t address, int count)
{
    std::vector<double> out;
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
        return out;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    unsigned char packet[8 + 56] = {ICMP_ECHO};
    unsigned char buf[256];
    for (int i = 0; i < count; ++i) {
        packet[7] = std::uint8_t(i);
        packet[6] = std::uint8_t(i >> 8);
        QElapsedTimer t;
        t.start();
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd pfd{fd, POLLIN, 0};
        while (poll(&pfd, 1, 1000) > 0) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n >= 8 && buf[0] == ICMP_ECHOREPLY && buf[6] == packet[6] && buf[7] == packet[7])
                break;
        }
        out.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    close(fd);
    return out;
}

std::vector<double> ProbeRoundTrips(const QString& address, int count, int* answered)
{
    TPing ping;
    ping.SetAddress(address);
    ping.SetTimeout(1000);
    std::vector<double> out;
    *answered = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        *answered += ping.Ping();
        out.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    return out;
}

// One pass: the silent addresses and the answering hosts in turn.
struct PassFigures {
    std::vector<double> passMs;
    int answeringEchoes = 0;
    int unanswered = 0;
};

PassFigures InterleavedPasses(const QStringList& silent, const QStringList& answering, int passes)
{
    PassFigures out;
    TPing ping;
    ping.SetTimeout(50);
    for (int p = 0; p < passes; ++p) {
        QElapsedTimer t;
        t.start();
        for (qsizetype i = 0; i < silent.size(); ++i) {
            ping.SetAddress(silent[i]);
            ping.Ping();
            if (i < answering.size()) {
                ping.SetAddress(answering[i]);
                ++out.answeringEchoes;
                if (ping.Ping() == 0)
                    ++out.unanswered;
            }
        }
        out.passMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    QCoreApplication app(argc, argv);
    const QString host = qEnvironmentVariable("TARNWICK_LAB_HOST1_IP");
    const QString silent = qEnvironmentVariable("TARNWICK_LAB_SILENT_IP");
    if (host.isEmpty() || silent.isEmpty()) {
        std::fprintf(stderr, "bench_probe sends echoes, so it runs only in the test lab:\n"
                             "  tests/lab/run-in-lab.sh build/bin/bench_probe\n");
        return 2;
    }

    std::printf("One echo to an answering host (%s), %d echoes, microseconds\n", qPrintable(host), kAnswered);
    std::printf("%-26s %9s %9s %9s %9s\n", "", "mean", "min", "median", "max");
    SetPingGroupRange("0 2147483647");
    const Stats bare = Summarise(BareRoundTrips(platform::inet_addr(host), kAnswered));
    std::printf("%-26s %9.1f %9.1f %9.1f %9.1f\n", "bare ping socket", bare.mean, bare.min, bare.median, bare.max);
    for (const auto& [range, label] : {std::pair{"0 2147483647", "TPing, ping socket"}, std::pair{"1 0", "TPing, raw socket"}}) {
        SetPingGroupRange(range);
        int answered = 0;
        const Stats s = Summarise(ProbeRoundTrips(host, kAnswered, &answered));
        std::printf("%-26s %9.1f %9.1f %9.1f %9.1f   beyond the round trip: %+.1f (median %+.1f), %d/%d answered\n",
                    label, s.mean, s.min, s.median, s.max, s.mean - bare.mean, s.median - bare.median, answered,
                    kAnswered);
    }
    SetPingGroupRange("0 2147483647");

    std::printf("\nUnanswered echo to %s: elapsed / timeout\n", qPrintable(silent));
    std::printf("%-10s %7s %9s %9s %9s %9s\n", "timeout", "echoes", "mean", "min", "median", "max");
    for (int timeout : {50, 250}) {
        TPing ping;
        ping.SetAddress(silent);
        ping.SetTimeout(timeout);
        const int count = timeout == 50 ? 40 : 12;
        // The kernel gives up resolving the silent neighbour after a few
        // seconds and says so (11003) to the echo that waits for it then;
        // only the echoes that really waited for their timeout count here.
        std::vector<double> ratios;
        int unreachable = 0;
        for (int i = 0; i < count; ++i) {
            QElapsedTimer t;
            t.start();
            ping.Ping();
            const double ratio = double(t.nsecsElapsed()) / 1e6 / timeout;
            if (ping.GetErrorCode() == 11010)
                ratios.push_back(ratio);
            else
                ++unreachable;
        }
        if (ratios.empty()) {
            std::printf("%6d ms  no echo timed out\n", timeout);
            continue;
        }
        const Stats s = Summarise(ratios);
        std::printf("%6d ms  %7zu %9.4f %9.4f %9.4f %9.4f   (%d more ended early as unreachable)\n", timeout,
                    ratios.size(), s.mean, s.min, s.median, s.max, unreachable);
    }

    // Silent addresses of the lab, each before one of its answering hosts.
    const QString prefix = qEnvironmentVariable("TARNWICK_LAB_PREFIX");
    QStringList silentAddresses, answering;
    for (int n = 1; n <= 4; ++n) {
        silentAddresses << prefix + QString::number(210 + n);
        answering << qEnvironmentVariable(qPrintable(QStringLiteral("TARNWICK_LAB_HOST%1_IP").arg(n)));
    }
    constexpr int kPasses = 60;
    std::printf("\n%d passes of 4 silent and 4 answering addresses in turn at 50 ms: pass time, ms\n", kPasses);
    std::printf("%-26s %9s %9s %9s %9s\n", "", "mean", "min", "median", "max");
    for (const auto& [range, label] : {std::pair{"0 2147483647", "ping socket"}, std::pair{"1 0", "raw socket"}}) {
        SetPingGroupRange(range);
        const PassFigures f = InterleavedPasses(silentAddresses, answering, kPasses);
        const Stats s = Summarise(f.passMs);
        std::printf("%-26s %9.1f %9.1f %9.1f %9.1f   answering echoes unanswered: %d/%d\n", label, s.mean, s.min,
                    s.median, s.max, f.unanswered, f.answeringEchoes);
    }
    SetPingGroupRange("0 2147483647");
    return 0;
}
