#pragma once
// The IPv4 addresses of the PC's network, which the resolver stand-in gives
// for the PC's own host name where the hosts file names it on a loopback
// address (Debian's installer writes "127.0.1.1 <host name>"): a lookup of
// one's own name then answers with the network's address, and with loopback
// only while no network is connected.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace platform {

// One address of a connected interface (up, with its carrier).
struct AdapterAddress {
    QString Interface;
    std::uint32_t Address = 0;  // network byte order
    std::uint32_t Netmask = 0;  // network byte order
    // A network adapter (Ethernet, Wi-Fi: backed by a device), not a
    // virtual interface (bridge, tunnel, virtual pair).
    bool Adapter = false;
};

// A default route of the main routing table.
struct DefaultRoute {
    QString Interface;
    std::uint32_t Gateway = 0;  // network byte order; 0: none (a point-to-point link)
};

// True for 127.0.0.0/8 (network byte order).
bool IsLoopbackAddress(std::uint32_t address);
// True for 169.254.0.0/16 (network byte order): an adapter that got no
// address from its network.
bool IsLinkLocalAddress(std::uint32_t address);

// The addresses of the PC's network, in the order the own-name lookup gives
// them: first those of the interfaces that carry a default route
// (`defaultRoutes` comes preferred first), on each the addresses whose
// segment holds its router first; then those of the other network adapters.
// Never loopback, link-local, or a virtual interface without a default route
// (the bridge of containers or virtual machines, say).
QList<std::uint32_t> OrderAdapterAddresses(const QList<AdapterAddress>& addresses,
                                           const QList<DefaultRoute>& defaultRoutes);

// The machine's network as above; empty while none is connected.
QList<std::uint32_t> ConnectedAddresses();

// Replaces the machine's interfaces as ConnectedAddresses sees them (an empty
// function: the machine's own again). Tests that run outside a private
// network use it to keep the program's sweep off the machine's network.
using AdapterLister = std::function<QList<std::uint32_t>()>;
void SetAdapterLister(AdapterLister lister);

// The machine's own network, whatever SetAdapterLister says.
QList<std::uint32_t> MachineConnectedAddresses();

} // namespace platform
