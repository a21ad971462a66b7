#include "Adapters.h"

#include <QFile>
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

// The interfaces with a default route, the lowest metric first, from the
// kernel's routing table of the caller's network namespace.
QStringList DefaultRouteInterfaces()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<std::pair<qint64, QString>> routes;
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
        routes.append({f[6].toLongLong(), QString::fromLocal8Bit(f[0])});
    }
    std::stable_sort(routes.begin(), routes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& route : routes)
        if (!names.contains(route.second))
            names.append(route.second);
    return names;
}
} // namespace

bool IsLoopbackAddress(std::uint32_t address)
{
    return (ntohl(address) >> 24) == 127;
}

QList<std::uint32_t> OrderAdapterAddresses(const QList<AdapterAddress>& addresses,
                                           const QStringList& defaultRouteInterfaces)
{
    QList<std::uint32_t> ordered;
    auto add = [&ordered](std::uint32_t a) {
        if (!IsLoopbackAddress(a) && a != 0 && !ordered.contains(a))
            ordered.append(a);
    };
    for (const QString& name : defaultRouteInterfaces)
        for (const AdapterAddress& a : addresses)
            if (a.Interface == name)
                add(a.Address);
    for (const AdapterAddress& a : addresses)
        add(a.Address);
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
        sockaddr_in sa;
        std::memcpy(&sa, i->ifa_addr, sizeof sa);
        addresses.append({QString::fromLocal8Bit(i->ifa_name), sa.sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    return OrderAdapterAddresses(addresses, DefaultRouteInterfaces());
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
