// Figures of the scan worker, measured on a private segment (tests/scan/
// ScanLab.h) that this program makes in namespaces of its own. Run as root:
//   build/bin/bench_scan
// Prints:
//  1. a pass over silent addresses against the sum of their echo timeouts
//     (target: at most 1.02);
//  2. what an answering host costs beyond its two echoes and its lookup;
//  3. the time from a stop to the thread's end, against the bound of one
//     echo timeout, one lookup and one 3000 ms echo.
#include "Checkipthread.h"
#include "Icmpping.h"
#include "Ping.h"
#include "ScanLab.h"
#include "ScanTestSupport.h"
#include "TestSandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

bool scantest::PrivateNetwork = false;

namespace {

using scantest::FakeHost;

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Runs the main event loop, as the program's main thread does, until the
// worker has begun `passes` more passes; the start times of the passes.
std::vector<qint64> TimePasses(FakeHost& host, CheckIPs&, int passes, const QElapsedTimer& clock)
{
    std::vector<qint64> starts;
    QEventLoop loop;
    host.OnPosition = [&](int position) {
        if (position != host.Start)
            return;
        starts.push_back(clock.nsecsElapsed());
        if (int(starts.size()) > passes)
            loop.quit();
    };
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    host.OnPosition = nullptr;
    return starts;
}

double MeanPass(const std::vector<qint64>& starts)
{
    if (starts.size() < 2)
        return 0;
    return Ms(starts.back() - starts.front()) / double(starts.size() - 1);
}

// Mean time of one unanswered echo: the probe's own share of a silent step.
double SilentEcho(int timeout, int repeat)
{
    TPing pinger;
    pinger.SetTimeout(timeout);
    pinger.SetAddress(scanlab::Address(200));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        pinger.Ping();
    return Ms(t.nsecsElapsed()) / repeat;
}

void SilentPass(int timeout, int count)
{
    const double echo = SilentEcho(timeout, std::max(2, 2000 / timeout));
    FakeHost host;
    host.Timeout = timeout;
    host.Start = 2;
    host.End = 1 + count;
    QElapsedTimer clock;
    clock.start();
    CheckIPs worker(host, false);
    const auto starts = TimePasses(host, worker, 3, clock);
    const double pass = MeanPass(starts);
    std::printf("  %3d silent addresses x %4d ms: pass %8.1f ms, sum of timeouts %6d ms, ratio %.4f\n", count,
                timeout, pass, count * timeout, pass / double(count * timeout));
    std::printf("      an unanswered echo alone takes %.3f ms; the worker adds %.3f ms per address\n", echo,
                pass / count - echo);
}

// Mean time of one echo (TPing) and of one lookup plus echo (Ticmp) to host.
std::pair<double, double> ProbeCosts(const QString& address, int repeat)
{
    TPing pinger;
    pinger.SetTimeout(1000);
    Ticmp resolver;
    resolver.TimeOut = 3000;
    QElapsedTimer t;
    qint64 echo = 0;
    qint64 resolve = 0;
    for (int i = 0; i < repeat; ++i) {
        // A new text each time, as the sweep sets it: forces the resolution.
        pinger.SetAddress(QString());
        pinger.SetAddress(address);
        t.start();
        pinger.Ping();
        echo += t.nsecsElapsed();
        t.start();
        resolver.Set_HostName(address);
        resolver.ping();
        resolve += t.nsecsElapsed();
    }
    return {Ms(echo) / repeat, Ms(resolve) / repeat};
}

void AnsweringHosts(int count)
{
    for (int host = 2; host < 2 + count; ++host)
        scanlab::HostUp(host);
    const auto [echo, resolve] = ProbeCosts(scanlab::Address(2), 50);

    FakeHost host;
    host.Timeout = 250;
    host.Start = 2;
    host.End = 1 + count;
    QElapsedTimer clock;
    clock.start();
    CheckIPs worker(host, false);
    // Pass 0 holds the arrivals (list, whitelist and balloon hand-offs).
    const auto starts = TimePasses(host, worker, 6, clock);
    const double arrivalPass = Ms(starts.at(1) - starts.at(0));
    const double steadyPass = MeanPass(std::vector<qint64>(starts.begin() + 1, starts.end()));
    const double own = echo + resolve;
    std::printf("  one echo %.3f ms; one reverse lookup + echo %.3f ms; together %.3f ms per host\n", echo,
                resolve, own);
    std::printf("  %d answering hosts, listed:   %.3f ms per host, added %.3f ms\n", count,
                steadyPass / count, steadyPass / count - own);
    std::printf("  %d answering hosts, arriving: %.3f ms per host, added %.3f ms\n", count,
                arrivalPass / count, arrivalPass / count - own);
    for (int h = 2; h < 2 + count; ++h)
        scanlab::HostDown(h);
}

void StopLatency(int trials)
{
    // Odd hosts answer, even ones are silent: stops land in both kinds.
    for (int host = 3; host <= 11; host += 2)
        scanlab::HostUp(host);
    const int timeout = 250;
    const auto [echo, resolve] = ProbeCosts(scanlab::Address(3), 20);
    const double lookup = std::max(0.0, resolve - echo);
    std::vector<double> latencies;
    for (int i = 0; i < trials; ++i) {
        FakeHost host;
        host.Timeout = timeout;
        host.Start = 2;
        host.End = 11;
        auto worker = std::make_unique<CheckIPs>(host, false);
        QEventLoop loop;
        QTimer::singleShot(300 + QRandomGenerator::global()->bounded(1500), &loop, &QEventLoop::quit);
        loop.exec();
        QElapsedTimer t;
        t.start();
        worker.reset();
        latencies.push_back(Ms(t.nsecsElapsed()));
    }
    std::sort(latencies.begin(), latencies.end());
    const double mean = std::accumulate(latencies.begin(), latencies.end(), 0.0) / double(latencies.size());
    std::printf("  %d stops: mean %.1f ms, median %.1f ms, max %.1f ms\n", trials, mean,
                latencies[latencies.size() / 2], latencies.back());
    std::printf("  bound: timeout %d ms + lookup %.3f ms + echo 3000 ms = %.1f ms (max uses %.1f%%)\n", timeout,
                lookup, timeout + lookup + 3000.0, 100.0 * latencies.back() / (timeout + lookup + 3000.0));
    for (int host = 3; host <= 11; host += 2)
        scanlab::HostDown(host);
}

} // namespace

int main(int argc, char** argv)
{
    if (!scanlab::EnterPrivateNetwork()) {
        std::fprintf(stderr, "bench_scan: needs root to make its private network namespaces\n");
        return 1;
    }
    TestSandbox sandbox;
    QCoreApplication app(argc, argv);
    if (!scanlab::SetNames({}) || !scanlab::MakeSegment()) {
        std::fprintf(stderr, "bench_scan: cannot make the private segment\n");
        return 1;
    }

    std::printf("1. Pass over a silent range / sum of its echo timeouts (target <= 1.02)\n");
    SilentPass(50, 40);
    SilentPass(250, 8);
    SilentPass(1000, 3);
    std::printf("2. Cost of an answering host beyond its two echoes and its lookup\n");
    AnsweringHosts(20);
    std::printf("3. Stop to end of thread\n");
    StopLatency(12);
    return 0;
}
