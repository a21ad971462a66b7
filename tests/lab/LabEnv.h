#pragma once
// The lab's layout as run-in-lab.sh hands it to a test (TARNWICK_LAB_*),
// and the lab.sh commands a test may call.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>

namespace lab {

inline QString Var(const char* name)
{
    return qEnvironmentVariable(name);
}

// Inside a lab at all?
inline bool Present()
{
    return !Var("TARNWICK_LAB_ID").isEmpty();
}

inline QString HostVar(int n, const char* what)
{
    return qEnvironmentVariable(QStringLiteral("TARNWICK_LAB_HOST%1_%2").arg(n).arg(QLatin1String(what)).toLatin1());
}

inline QString HostIp(int n) { return HostVar(n, "IP"); }
inline QString HostName(int n) { return HostVar(n, "NAME"); } // empty: no name
inline QString HostMac(int n) { return HostVar(n, "MAC"); }
// Host n's name as the program lists it: "Name unavailable" without one.
inline QString ListedName(int n)
{
    const QString name = HostName(n);
    return name.isEmpty() ? QStringLiteral("Name unavailable") : name;
}
inline int HostCount() { return Var("TARNWICK_LAB_HOSTS").toInt(); }
inline QString ScannerIp() { return Var("TARNWICK_LAB_SCANNER_IP"); }
inline QString ScannerName() { return Var("TARNWICK_LAB_SCANNER_NAME"); }
inline QString Prefix() { return Var("TARNWICK_LAB_PREFIX"); }       // "198.18.0."
inline QString SilentIp() { return Var("TARNWICK_LAB_SILENT_IP"); }  // nobody there
inline QString UnknownName() { return Var("TARNWICK_LAB_UNKNOWN_NAME"); }

// Runs `lab.sh args...`; true when it succeeded.
inline bool Run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(Var("TARNWICK_LAB_SH"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The scanner's own name as its hosts file gives it: on 127.0.1.1 as a stock
// Debian install has it ("stock"), or on `address`.
inline QString StockOwnAddress() { return Var("TARNWICK_LAB_STOCK_OWN_ADDRESS"); }
inline bool OwnName(const QString& address) { return Run({QStringLiteral("own-name"), address}); }
// The scanner's network goes away (link down, no address, no route) or comes
// up with its default route through the router.
inline bool ScannerNet(bool up) { return Run({QStringLiteral("scanner-net"), up ? QStringLiteral("up") : QStringLiteral("down")}); }
// The scanner's link is up with only a link-local address (LinkLocalIp), as
// an adapter has it while DHCP does not answer; no route out.
inline bool ScannerNetLinkLocal() { return Run({QStringLiteral("scanner-net"), QStringLiteral("link-local")}); }
// The scanner's eth0 holds a segment without the router (ExtraSegmentIp)
// first, then the LAN's address; the default route as usual.
inline bool ScannerNetTwoSegments() { return Run({QStringLiteral("scanner-net"), QStringLiteral("two-segments")}); }
inline QString RouterIp() { return Var("TARNWICK_LAB_ROUTER_IP"); }
inline QString LinkLocalIp() { return Var("TARNWICK_LAB_LINK_LOCAL_IP"); }
inline QString ExtraSegmentIp() { return Var("TARNWICK_LAB_EXTRA_SEGMENT_IP"); }
// A container bridge on the scanner (docker0, BridgeIp) with one running
// container (ContainerIp) and no default route.
inline bool Bridge(bool on) { return Run({QStringLiteral("bridge"), on ? QStringLiteral("on") : QStringLiteral("off")}); }
inline QString BridgeIp() { return Var("TARNWICK_LAB_BRIDGE_IP"); }
inline QString ContainerIp() { return Var("TARNWICK_LAB_CONTAINER_IP"); }
// The scanner without its default route for the guard's lifetime: an
// address beyond the LAN then has no route at all.
class WithoutDefaultRoute {
public:
    WithoutDefaultRoute() : m_ok(Run({QStringLiteral("default-route"), QStringLiteral("off")})) {}
    ~WithoutDefaultRoute()
    {
        if (m_ok)
            Run({QStringLiteral("default-route"), QStringLiteral("on")});
    }
    WithoutDefaultRoute(const WithoutDefaultRoute&) = delete;
    WithoutDefaultRoute& operator=(const WithoutDefaultRoute&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};
// A second segment on the scanner's eth1 whose default route is preferred
// to the LAN's, with one host (SecondHostIp).
inline bool SecondSegment(bool on) { return Run({QStringLiteral("second-segment"), on ? QStringLiteral("on") : QStringLiteral("off")}); }
inline QString SecondPrefix() { return Var("TARNWICK_LAB_SECOND_PREFIX"); }  // "198.19.0."
inline QString SecondScannerIp() { return Var("TARNWICK_LAB_SECOND_SCANNER_IP"); }
inline QString SecondHostIp() { return Var("TARNWICK_LAB_SECOND_HOST_IP"); }

inline bool HostDown(int n) { return Run({QStringLiteral("host-down"), QString::number(n)}); }
inline bool HostUp(int n) { return Run({QStringLiteral("host-up"), QString::number(n)}); }
// Host n answers echoes `ms` late (0: at once again).
inline bool Slow(int n, int ms) { return Run({QStringLiteral("slow"), QString::number(n), QString::number(ms)}); }

// The scanner's neighbour entry for `address` as `ip neigh` prints it
// (empty when there is none); nothing when ip did not answer.
inline std::optional<QString> NeighbourEntry(const QString& address)
{
    QProcess p;
    p.start(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("show"),
                                   QStringLiteral("to"), address});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLatin1(p.readAllStandardOutput()).simplified();
}

// True when a line of `ip neigh` or `ip monitor neigh` says that the entry
// for `address` failed or was removed.
inline bool NeighbourLineEnds(const QString& line, const QString& address)
{
    QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool deleted = !words.isEmpty() && words.first() == QStringLiteral("Deleted");
    if (deleted)
        words.removeFirst();
    return !words.isEmpty() && words.first() == address && (deleted || words.last() == QStringLiteral("FAILED"));
}

// Waits until the kernel has given up resolving `address` (its neighbour
// entry failed, or was removed, as a failed entry soon may be) and has had a
// moment to report that to the sockets whose requests waited for it; false
// when that did not happen within `ms`. The caller has sent to the address,
// so an entry that is not there has gone. The kernel's own events are
// followed, with a look at the table now and then for one missed while the
// monitor started: on a loaded machine resolving takes longer, not the
// wait.
inline bool WaitForNeighbourFailure(const QString& address, int ms = 60000)
{
    QProcess monitor;
    monitor.start(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("monitor"), QStringLiteral("neigh")});
    if (!monitor.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    bool ended = false;
    while (!ended && timer.elapsed() <= ms) {
        const std::optional<QString> entry = NeighbourEntry(address);
        ended = entry && (entry->isEmpty() || NeighbourLineEnds(*entry, address));
        if (!ended && monitor.waitForReadyRead(500)) {
            while (!ended && monitor.canReadLine())
                ended = NeighbourLineEnds(QString::fromLatin1(monitor.readLine()), address);
        }
    }
    monitor.kill();
    monitor.waitForFinished(5000);
    if (!ended)
        return false;
    // The "host unreachable" goes to the sockets over loopback.
    QThread::msleep(200);
    return true;
}

// A network setting of the scanner's namespace (key as in /proc/sys, with
// dots) changed for the guard's lifetime.
class ScannerSetting {
public:
    ScannerSetting(const QString& key, const QByteArray& value)
        : m_path(QStringLiteral("/proc/sys/") + QString(key).replace(QLatin1Char('.'), QLatin1Char('/')))
    {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_old = f.readAll().trimmed();
        m_ok = !m_old.isEmpty() && Write(value);
    }
    ~ScannerSetting()
    {
        if (m_ok)
            Write(m_old);
    }
    ScannerSetting(const ScannerSetting&) = delete;
    ScannerSetting& operator=(const ScannerSetting&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool Write(const QByteArray& value) const
    {
        QFile f(m_path);
        return f.open(QIODevice::WriteOnly) && f.write(value) == value.size() && f.flush();
    }

    QString m_path;
    QByteArray m_old;
    bool m_ok = false;
};

} // namespace lab
