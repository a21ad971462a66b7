#pragma once
// A private test segment for the scan worker, made inside the calling
// process: new network, mount and UTS namespaces (so nothing it sends can
// leave the process's own namespace), "lo" up, a host name, an /etc/hosts
// and a resolv.conf of our own, and a veth pair that carries the segment
// 10.77.0.0/24. The scanner is 10.77.0.1, with its default route through a router at
// 10.77.0.254, as on a LAN; a host "comes up" as a local address on the
// peer end and "goes away" when it is removed. Every other address of the
// segment is silent (the router's too): its frames go to a MAC address
// nobody holds.
// Everything disappears with the process. Needs root.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace scanlab {

inline const QString Segment = QStringLiteral("10.77.0.");
inline const QString ScannerName = QStringLiteral("scanner");
inline const QString Router = QStringLiteral("10.77.0.254");

inline QString Address(int host)
{
    return Segment + QString::number(host);
}

inline bool Ip(const QStringList& args, const QByteArray& input = {})
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForStarted(5000))
        return false;
    if (!input.isEmpty())
        ip.write(input);
    ip.closeWriteChannel();
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

inline bool BringLoopbackUp()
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

// Moves the calling thread into namespaces of its own with only "lo" up.
// Call before any other thread exists: unshare moves the calling thread only.
inline bool EnterPrivateNetwork()
{
    return ::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && BringLoopbackUp();
}

// Lets anyone open ping sockets in the private namespaces, as Debian 13 does
// (and the set-up scripts on Debian 12), so that the probes take the
// datagram socket as on a user's machine (a new namespace starts with the
// range closed, "1 0"). False when that did not take.
inline bool OpenPingSockets()
{
    static const char kRange[] = "/proc/sys/net/ipv4/ping_group_range";
    QFile write(QString::fromLatin1(kRange));
    if (!write.open(QIODevice::WriteOnly) || write.write("0 2147483647") < 0 || !write.flush())
        return false;
    write.close();
    QFile read(QString::fromLatin1(kRange));
    return read.open(QIODevice::ReadOnly) && read.readAll().simplified() == "0 2147483647";
}

// A resolv.conf that names 127.0.0.1, where no name server listens: a
// lookup that the names file cannot answer fails at once, where the
// machine's name server would be asked through the segment's router (whose
// frames go nowhere) until the resolver gave up.
inline bool NoNameServer()
{
    static QTemporaryFile resolv;  // must outlive the bind mount
    if (!resolv.open())
        return false;
    resolv.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    resolv.flush();
    return ::mount(resolv.fileName().toLocal8Bit().constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

// The host name and names file of the private namespaces: `names` maps host
// numbers of the segment to names; the scanner is named ScannerName, on
// 127.0.1.1 as Debian's installer writes it.
inline bool SetNames(const QList<QPair<int, QString>>& names)
{
    static QTemporaryFile hosts;  // must outlive the bind mount
    static bool mounted = false;
    if (!hosts.isOpen() && !hosts.open())
        return false;
    QByteArray text = "127.0.0.1\tlocalhost\n127.0.1.1\t" + ScannerName.toLatin1() + "\n\n"
                      "::1     localhost ip6-localhost ip6-loopback\n"
                      "ff02::1 ip6-allnodes\nff02::2 ip6-allrouters\n";
    for (const auto& [host, name] : names)
        text += Address(host).toLatin1() + ' ' + name.toLatin1() + '\n';
    hosts.resize(0);
    hosts.write(text);
    hosts.flush();
    const QByteArray scanner = ScannerName.toLatin1();
    if (::sethostname(scanner.constData(), scanner.size()) != 0)
        return false;
    if (!mounted)
        mounted = ::mount(hosts.fileName().toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
                  NoNameServer();
    return mounted;
}

// The scanner's default route, which a network manager sets up again
// whenever the link comes up.
inline bool AddDefaultRoute()
{
    return Ip({QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"), QStringLiteral("via"),
               Router, QStringLiteral("dev"), QStringLiteral("tw0")});
}

// The segment: the scanner's end tw0 with 10.77.0.1/24 and its default
// route, the hosts' end tw1, and a neighbour entry for every address so that
// silence is a plain timeout.
inline bool MakeSegment()
{
    QByteArray batch = "link add tw0 type veth peer name tw1\n"
                       "link set tw0 up\n"
                       "link set tw1 up\n"
                       "addr add 10.77.0.1/24 dev tw0\n";
    for (int host = 2; host <= 254; ++host)
        batch += "neigh replace " + Address(host).toLatin1() + " lladdr 02:00:00:00:00:"
            + QByteArray::number(host % 256, 16).rightJustified(2, '0') + " dev tw0 nud permanent\n";
    return Ip({QStringLiteral("-batch"), QStringLiteral("-")}, batch) && AddDefaultRoute();
}

// The names and the segment, made once for the test program (each test
// runs in a process of its own).
inline bool SegmentReady()
{
    static const bool ready =
        SetNames({{5, QStringLiteral("alpha")}, {7, QStringLiteral("charlie")}}) && MakeSegment();
    return ready;
}

// Whether the interface is running (has its carrier), as the own-address
// lookup sees it.
inline bool LinkRunning(const QString& name)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"),
                                    QStringLiteral("dev"), name});
    if (!ip.waitForFinished(10000))
        return false;
    const QStringList flags = QString::fromLatin1(ip.readAllStandardOutput())
                                  .section(QLatin1Char('<'), 1)
                                  .section(QLatin1Char('>'), 0, 0)
                                  .split(QLatin1Char(','));
    return flags.contains(QStringLiteral("UP")) && !flags.contains(QStringLiteral("NO-CARRIER"));
}

// Pulls the scanner's cable (tw0 down, which takes its route with it) or
// plugs it in again, with the route. Returns once both ends show it: the
// kernel passes a carrier change on to the far end (tw1, which holds the
// hosts' addresses) a moment later.
inline bool ScannerLink(bool up)
{
    if (!Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("tw0"),
             up ? QStringLiteral("up") : QStringLiteral("down")}))
        return false;
    if (up && !AddDefaultRoute())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (LinkRunning(QStringLiteral("tw0")) != up || LinkRunning(QStringLiteral("tw1")) != up) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

inline bool HostUp(int host)
{
    return Ip({QStringLiteral("addr"), QStringLiteral("add"), Address(host) + QStringLiteral("/32"),
               QStringLiteral("dev"), QStringLiteral("tw1")});
}

inline bool HostDown(int host)
{
    return Ip({QStringLiteral("addr"), QStringLiteral("del"), Address(host) + QStringLiteral("/32"),
               QStringLiteral("dev"), QStringLiteral("tw1")});
}

} // namespace scanlab
