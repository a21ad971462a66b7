#include "Adapters.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {
QMutex g_listerMutex;
AdapterLister g_lister;

// The default routes of the main routing table of the caller's network
// namespace, the preferred (lowest metric) first.
QList<DefaultRoute> DefaultRoutes()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<std::pair<qint64, DefaultRoute>> routes;
    file.readLine();  // the heading
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (f.size() < 8)
            continue;
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (!ok || !(flags & 0x1))  // RTF_UP
            continue;
        if (f[1].toUInt(nullptr, 16) != 0 || f[7].toUInt(nullptr, 16) != 0)
            continue;
        // The kernel prints the addresses as the number their bytes in
        // network order make on this machine: read back, the same bytes.
        const std::uint32_t gateway = (flags & 0x2) ? f[2].toUInt(nullptr, 16) : 0;  // RTF_GATEWAY
        routes.append({f[6].toLongLong(), DefaultRoute{QString::fromLocal8Bit(f[0]), gateway}});
    }
    std::stable_sort(routes.begin(), routes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DefaultRoute> ordered;
    for (const auto& route : routes)
        ordered.append(route.second);
    return ordered;
}

// Real network adapters have a device behind them in sysfs; bridges,
// tunnels and virtual pairs have none.
bool IsNetworkAdapter(const QString& interface)
{
    return QFileInfo::exists(QStringLiteral("/sys/class/net/") + interface + QStringLiteral("/device"));
}

} // namespace

bool IsLoopbackAddress(std::uint32_t address)
{
    return (ntohl(address) >> 24) == 127;
}

bool IsLinkLocalAddress(std::uint32_t address)
{
    return (ntohl(address) >> 16) == 0xA9FE;
}

QList<std::uint32_t> OrderAdapterAddresses(const QList<AdapterAddress>& addresses,
                                           const QList<DefaultRoute>& defaultRoutes)
{
    QList<std::uint32_t> ordered;
    auto add = [&ordered](const AdapterAddress& a) {
        if (a.Address != 0 && !IsLoopbackAddress(a.Address) && !IsLinkLocalAddress(a.Address) &&
            !ordered.contains(a.Address))
            ordered.append(a.Address);
    };
    QStringList routed;
    for (const DefaultRoute& route : defaultRoutes)
        if (!routed.contains(route.Interface))
            routed.append(route.Interface);
    for (const QString& name : routed) {
        // The address on the router's segment is the one the PC uses to go
        // out: it comes first, then the interface's others.
        for (const DefaultRoute& route : defaultRoutes) {
            if (route.Interface != name || route.Gateway == 0)
                continue;
            for (const AdapterAddress& a : addresses)
                if (a.Interface == name && ((a.Address ^ route.Gateway) & a.Netmask) == 0)
                    add(a);
        }
        for (const AdapterAddress& a : addresses)
            if (a.Interface == name)
                add(a);
    }
    for (const AdapterAddress& a : addresses)
        if (a.Adapter && !routed.contains(a.Interface))
            add(a);
    return ordered;
}

QList<std::uint32_t> MachineConnectedAddresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QList<AdapterAddress> addresses;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        // A cable pulled or a radio off leaves the address on an interface
        // that is not running: not connected.
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        AdapterAddress a;
        // An address with a label ("eth0:1") belongs to the interface before
        // the colon.
        a.Interface = QString::fromLocal8Bit(i->ifa_name).section(QLatin1Char(':'), 0, 0);
        sockaddr_in sa;
        std::memcpy(&sa, i->ifa_addr, sizeof sa);
        a.Address = sa.sin_addr.s_addr;
        if (i->ifa_netmask) {
            std::memcpy(&sa, i->ifa_netmask, sizeof sa);
            a.Netmask = sa.sin_addr.s_addr;
        }
        a.Adapter = IsNetworkAdapter(a.Interface);
        addresses.append(a);
    }
    ::freeifaddrs(list);
    return OrderAdapterAddresses(addresses, DefaultRoutes());
}

QList<std::uint32_t> ConnectedAddresses()
{
    AdapterLister lister;
    {
        QMutexLocker lock(&g_listerMutex);
        lister = g_lister;
    }
    return lister ? lister() : MachineConnectedAddresses();
}

void SetAdapterLister(AdapterLister lister)
{
    QMutexLocker lock(&g_listerMutex);
    g_lister = std::move(lister);
}

} // namespace platform
