#pragma once
// The IPv4 addresses of the PC's connected network interfaces, which the
// resolver stand-in gives for the PC's own host name where the hosts file
// names it on a loopback address (Debian's installer writes
// "127.0.1.1 <host name>"): a lookup of one's own name then answers with the
// network's address, and with loopback only while no network is connected.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace platform {

struct AdapterAddress {
    QString Interface;
    std::uint32_t Address = 0;  // network byte order
};

// True for 127.0.0.0/8 (network byte order).
bool IsLoopbackAddress(std::uint32_t address);

// The addresses outside loopback in the order the own-name lookup gives
// them: those of the interfaces that carry a default route first (in the
// order of `defaultRouteInterfaces`, the preferred route first), then the
// others as listed.
QList<std::uint32_t> OrderAdapterAddresses(const QList<AdapterAddress>& addresses,
                                           const QStringList& defaultRouteInterfaces);

// The addresses of the interfaces that are up and running, outside loopback,
// ordered as above; empty when only loopback is connected.
QList<std::uint32_t> ConnectedAddresses();

// Replaces the machine's interfaces as ConnectedAddresses sees them (an empty
// function: the machine's own again). Tests that run outside a private
// network use it to keep the program's sweep off the machine's network.
using AdapterLister = std::function<QList<std::uint32_t>()>;
void SetAdapterLister(AdapterLister lister);

// The machine's own interfaces, whatever SetAdapterLister says.
QList<std::uint32_t> MachineConnectedAddresses();

} // namespace platform
