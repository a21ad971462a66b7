#pragma once
// The hardware address of an IPv4 neighbour, the stand-in for SendARP.
//
// An address counts only when the neighbour confirmed it after the request
// began, so that a computer that has just left gives a failure, whatever the
// kernel's neighbour table still holds for it:
// - where the process may send raw packets (root, CAP_NET_RAW), by its reply
//   to one ARP request on the interface that the route to the destination
//   uses;
// - otherwise by its reply to one echo request, which the kernel sends to the
//   hardware address of its neighbour entry: that entry's address is then
//   the neighbour's;
// - on both paths, by the kernel itself: an entry it confirmed (reachable)
//   after the request began. While the kernel is still resolving or
//   re-checking the entry (incomplete, delay, probe) that is waited for, and
//   an entry merely left over (stale, reachable from before, set by hand)
//   does not count.
// Everything is bounded by ArpReplyWaitMs.
//
// Only a destination on a directly attached segment can be resolved. The
// PC's own address gives its own interface's hardware address; loopback,
// broadcast, multicast, 0.0.0.0 and an address behind a gateway give a
// failure, as a real ARP request there would.

#include <chrono>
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

// How long one request waits for its confirmation.
inline constexpr int ArpReplyWaitMs = 3000;

// The hardware address of `destination` into `macAddress`, whose room
// `*length` gives in bytes; on success `*length` holds the address's length.
// `source` is the sender address to put into the request when it belongs to
// the outgoing interface; otherwise (0, 0xFFFFFFFF, another interface's) the
// interface's own address is used. Blocks for at most about ArpReplyWaitMs.
ARP_DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* length);
// The same as a part of a larger request that began at `began` (the details
// dialog's opening, whose echo may have made the kernel resolve the address):
// the kernel's confirmations since then count.
ARP_DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* length,
                  std::chrono::steady_clock::time_point began);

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

// The kernel's neighbour entry of an address on an interface.
struct NeighbourEntry {
    std::uint16_t State = 0;  // NUD_*
    std::vector<std::uint8_t> Address;
    // How long ago the kernel last confirmed the neighbour, to its clock tick.
    std::optional<std::chrono::milliseconds> ConfirmedAgo;
};
std::optional<NeighbourEntry> ReadNeighbour(int interfaceIndex, IPAddr destination);

// True when the kernel confirmed the entry, reachable, within `sinceRequest`
// (the time since the request began).
bool ConfirmedSince(const NeighbourEntry& entry, std::chrono::milliseconds sinceRequest);

// The entry's hardware address once the kernel has confirmed it after
// `requestBegan`; waits up to `waitMs` while the kernel resolves or
// re-checks it. nullopt for an entry that nothing is going to confirm.
std::optional<std::vector<std::uint8_t>> Neighbour(int interfaceIndex, IPAddr destination,
                                                   std::chrono::steady_clock::time_point requestBegan, int waitMs);

// The request without raw packets: one echo request, and the neighbour
// entry's hardware address when the echo is answered, or when the kernel has
// confirmed the entry since `requestBegan`, within `waitMs`. `*sent` (when
// given) tells whether the echo went out; when it cannot (no ping socket
// allowed), this is Neighbour() alone.
std::optional<std::vector<std::uint8_t>> Echo(int interfaceIndex, IPAddr destination,
                                              std::chrono::steady_clock::time_point requestBegan, int waitMs,
                                              bool* sent = nullptr);

// The hardware address of the interface that holds `address`, when that is
// an Ethernet interface.
std::optional<std::vector<std::uint8_t>> OwnHardwareAddress(IPAddr address);

} // namespace arp

} // namespace platform
