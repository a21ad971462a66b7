#pragma once
// The hardware address of an IPv4 neighbour, the stand-in for SendARP.
//
// Where the process may send raw packets (root, CAP_NET_RAW) one ARP request
// goes out on the interface that the route to the destination uses, and the
// reply is awaited for at most ArpReplyWaitMs. Otherwise, and when that
// reply does not come, the kernel's neighbour table (netlink RTM_GETNEIGH)
// is read; an echo to the address has just filled it.
//
// Only a destination on a directly attached segment can be resolved. The
// PC's own address gives its own interface's hardware address; loopback,
// broadcast, multicast, 0.0.0.0 and an address behind a gateway give a
// failure, as a real ARP request there would.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

using IPAddr = std::uint32_t;  // network byte order
using ULONG = std::uint32_t;
using ARP_DWORD = std::uint32_t;

// Results, as SendARP reports them.
enum : ARP_DWORD {
    ARP_NO_ERROR = 0,
    ARP_ERROR_GEN_FAILURE = 31,          // no route, not a neighbour kind of address
    ARP_ERROR_BAD_NET_NAME = 67,         // no reply: silent, or not on the segment
    ARP_ERROR_INVALID_PARAMETER = 87,    // no buffer, or no length
    ARP_ERROR_BUFFER_OVERFLOW = 111,     // the buffer is shorter than the address
    ARP_ERROR_INVALID_USER_BUFFER = 1784, // a length of 0
};

// How long one request waits for its reply (and for the kernel to finish
// resolving an address it is still asking for).
inline constexpr int ArpReplyWaitMs = 3000;

// The hardware address of `destination` into `macAddress`, whose room
// `*length` gives in bytes; on success `*length` holds the address's length.
// `source` is the sender address to put into the request when it belongs to
// the outgoing interface; otherwise (0, 0xFFFFFFFF, another interface's) the
// interface's own address is used. Blocks for at most about
// ArpReplyWaitMs + ArpReplyWaitMs.
ARP_DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* length);

// What SendARP combines, for tests.
namespace arp {

// The interface a packet to `destination` leaves by, when the destination
// is a neighbour there (directly attached, unicast).
struct Route {
    int InterfaceIndex = 0;
    bool Local = false;  // the PC's own address
};
std::optional<Route> RouteTo(IPAddr destination);

// One ARP request on the interface and its reply within `waitMs`; nullopt
// when raw packets are not allowed, the interface has no Ethernet address,
// or no reply came. `*sent` (when given) tells whether the request went out.
std::optional<std::vector<std::uint8_t>> Request(int interfaceIndex, IPAddr destination, IPAddr source, int waitMs,
                                                 bool* sent = nullptr);

// The kernel's neighbour entry for the address on the interface, when it
// holds a hardware address; waits up to `waitMs` while the kernel is still
// resolving it. `confirmedOnly` takes only an entry the kernel confirmed
// lately (reachable) or one set by hand (permanent).
std::optional<std::vector<std::uint8_t>> Neighbour(int interfaceIndex, IPAddr destination, int waitMs,
                                                   bool confirmedOnly = false);

// The hardware address of the interface that holds `address`, when that is
// an Ethernet interface.
std::optional<std::vector<std::uint8_t>> OwnHardwareAddress(IPAddr address);

} // namespace arp

} // namespace platform
