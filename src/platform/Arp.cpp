/*
 * Resolves the hardware address of an IPv4 neighbour through Linux interfaces. SendARP first asks
 * the kernel's routing table, over a netlink socket, which interface reaches the destination. The
 * PC's own address is answered from its interface. Otherwise one raw ARP broadcast goes out and
 * its reply is awaited; when no reply comes, only a kernel neighbour entry confirmed since `began`
 * counts. Where raw packets cannot be sent, an ICMP echo through a datagram ping socket makes the
 * kernel resolve the address, and its neighbour table is polled. Every wait counts down to a
 * steady-clock deadline; Fd, NetlinkQuery and ForEachAttribute serve all of these paths.
 */
#include "Arp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/if_ether.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Mac = std::vector<std::uint8_t>;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    // Takes ownership of the descriptor; a negative value (a failed socket call) is held but never
    // closed.
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that exactly one object closes the descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// How often a wait looks at the kernel's neighbour table again.
constexpr int PollMs = 20;

// Clamps to 0 because poll() treats a negative timeout as "wait forever"; a deadline already
// passed thus makes poll return at once.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A netlink request and every message of its answer, each handed to
// `onMessage`; false when the kernel answered with an error or not at all.
// The answer of a dump ends with NLMSG_DONE, that of a single request after
// its one message.
template <class OnMessage>
bool NetlinkQuery(const void* request, std::size_t size, bool dump, OnMessage onMessage)
{
    // A fresh socket per query, closed by Fd on every return path, so no state carries over
    // between queries.
    Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd.valid())
        return false;
    timeval timeout{1, 0};  // the kernel answers at once; this only bounds a fault
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A zeroed nl_pid addresses the kernel.
    if (::sendto(fd.get(), request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return false;

    // Large enough for the biggest part of a dump the kernel sends at once.
    std::vector<std::uint32_t> buffer(65536 / sizeof(std::uint32_t));
    // A dump may arrive over several recv calls, so reading goes on until NLMSG_DONE, an error
    // message, or a failed or timed-out recv.
    for (;;) {
        // The buffer is made of uint32 so that the netlink headers read from it are suitably
        // aligned.
        const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size() * sizeof buffer[0], 0);
        if (got <= 0)
            return false;
        int left = int(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE)
                return true;
            if (h->nlmsg_type == NLMSG_ERROR)
                return false;
            onMessage(h);
            // A single request's answer is its first non-error message; nothing after it is read.
            if (!dump)
                return true;
        }
    }
}

// Attributes of a message whose fixed header is `headerSize` bytes long.
template <class OnAttribute>
void ForEachAttribute(const nlmsghdr* h, std::size_t headerSize, OnAttribute onAttribute)
{
    // Bytes after the netlink header and the fixed message header; RTA_OK stops the walk when this
    // runs out or an attribute's length is inconsistent.
    int left = int(h->nlmsg_len) - int(NLMSG_LENGTH(headerSize));
    auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(h)) + NLMSG_ALIGN(headerSize));
    for (; RTA_OK(a, left); a = RTA_NEXT(a, left))
        onAttribute(a);
}

// A payload shorter than four bytes gives 0, which RouteTo treats as no interface.
std::uint32_t AttributeU32(const rtattr* a)
{
    std::uint32_t value = 0;
    if (RTA_PAYLOAD(a) >= sizeof value)
        std::memcpy(&value, RTA_DATA(a), sizeof value);
    return value;
}

// `request` is zero-initialised by the callers and at most IFNAMSIZ - 1 bytes are copied, so the
// name stays terminated.
void CopyName(ifreq& request, const char* name)
{
    std::memcpy(request.ifr_name, name, std::min(std::strlen(name), std::size_t(IFNAMSIZ - 1)));
}

// The hardware address of an Ethernet interface (Wi-Fi included) by name;
// none for any other kind.
std::optional<Mac> EthernetAddress(const char* name)
{
    // Any IPv4 datagram socket serves as a handle for the interface ioctls; it sends nothing.
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return std::nullopt;
    ifreq request{};
    CopyName(request, name);
    if (::ioctl(fd.get(), SIOCGIFHWADDR, &request) < 0)
        return std::nullopt;
    // Only Ethernet-type hardware addresses (Wi-Fi reports the same type) are returned, always
    // ETH_ALEN bytes long.
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.ifr_hwaddr.sa_data);
    return Mac(bytes, bytes + ETH_ALEN);
}

// True when `address` is one of the interface's own IPv4 addresses.
bool InterfaceHolds(int interfaceIndex, IPAddr address)
{
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(unsigned(interfaceIndex), name))
        return false;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool holds = false;
    // Looks at each IPv4 entry of that interface name and stops at the first whose address equals
    // `address`.
    for (ifaddrs* i = list; i && !holds; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && std::strcmp(i->ifa_name, name) == 0)
            holds = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == address;
    }
    ::freeifaddrs(list);
    return holds;
}

// The interface's primary IPv4 address, 0 when it has none.
IPAddr InterfaceAddress(const char* name)
{
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return 0;
    ifreq request{};
    CopyName(request, name);
    request.ifr_addr.sa_family = AF_INET;
    // A failure (no IPv4 address, say) yields 0, which Request then puts into the packet as
    // sender.
    if (::ioctl(fd.get(), SIOCGIFADDR, &request) < 0)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr;
}

bool IsNeighbourKind(IPAddr destination)
{
    const std::uint32_t host = ntohl(destination);
    const std::uint32_t first = host >> 24;
    // 0.0.0.0/8, loopback, multicast and above (broadcast included).
    return first != 0 && first != 127 && first < 224;
}

} // namespace

namespace arp {

std::optional<Route> RouteTo(IPAddr destination)
{
    if (!IsNeighbourKind(destination))
        return std::nullopt;
    // Room for the fixed header plus one RTA_DST attribute; `Attributes` gives the attribute its
    // space.
    struct {
        nlmsghdr Header;
        rtmsg Message;
        char Attributes[64];
    } request{};
    request.Header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.Header.nlmsg_type = RTM_GETROUTE;
    request.Header.nlmsg_flags = NLM_F_REQUEST;
    request.Message.rtm_family = AF_INET;
    // A /32 destination asks for the route of this one address.
    request.Message.rtm_dst_len = 32;
    // The attribute is placed at the aligned end of the header and message, then the total length
    // is grown to cover it.
    auto* dst = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.Header.nlmsg_len));
    dst->rta_type = RTA_DST;
    dst->rta_len = RTA_LENGTH(sizeof destination);
    std::memcpy(RTA_DATA(dst), &destination, sizeof destination);
    request.Header.nlmsg_len = NLMSG_ALIGN(request.Header.nlmsg_len) + RTA_ALIGN(dst->rta_len);

    std::optional<Route> route;
    NetlinkQuery(&request, request.Header.nlmsg_len, false, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(h));
        // Only a unicast route or the PC's own (local) address can name a neighbour.
        if (message->rtm_type != RTN_UNICAST && message->rtm_type != RTN_LOCAL)
            return;  // broadcast, unreachable, blackhole, ...
        int oif = 0;
        bool viaGateway = false;
        ForEachAttribute(h, sizeof(rtmsg), [&](const rtattr* a) {
            if (a->rta_type == RTA_OIF)
                oif = int(AttributeU32(a));
            else if (a->rta_type == RTA_GATEWAY || a->rta_type == RTA_VIA || a->rta_type == RTA_MULTIPATH)
                viaGateway = true;
        });
        // A route through a gateway, or with no output interface, does not reach the destination
        // on a segment of ours, so `route` stays empty.
        if (viaGateway || oif <= 0)
            return;  // not on a segment of ours: no ARP reaches it
        route = Route{oif, message->rtm_type == RTN_LOCAL};
    });
    return route;
}

std::optional<Mac> Request(int interfaceIndex, IPAddr destination, IPAddr source, int waitMs, bool* sent)
{
    // Reset first so every early failure reports that nothing went out.
    if (sent)
        *sent = false;
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(unsigned(interfaceIndex), name))
        return std::nullopt;
    const std::optional<Mac> own = EthernetAddress(name);
    if (!own)
        return std::nullopt;
    // Needs permission for raw packets; binding to the interface also limits the packets received
    // to ARP frames on it.
    Fd fd(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (!fd.valid())
        return std::nullopt;  // raw packets are not allowed here
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = interfaceIndex;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        return std::nullopt;

    // The sender address must be the interface's, or the reply goes astray.
    if (source == 0 || source == INADDR_NONE || !InterfaceHolds(interfaceIndex, source))
        source = InterfaceAddress(name);

    // The target hardware address stays zeroed, as an ARP request carries none.
    ether_arp packet{};
    packet.arp_hrd = htons(ARPHRD_ETHER);
    packet.arp_pro = htons(ETH_P_IP);
    packet.arp_hln = ETH_ALEN;
    packet.arp_pln = 4;
    packet.arp_op = htons(ARPOP_REQUEST);
    std::memcpy(packet.arp_sha, own->data(), ETH_ALEN);
    std::memcpy(packet.arp_spa, &source, 4);
    std::memcpy(packet.arp_tpa, &destination, 4);

    // The link-level destination is all-ones, the Ethernet broadcast, on the same interface and
    // protocol as the bound socket.
    sockaddr_ll broadcast = local;
    broadcast.sll_halen = ETH_ALEN;
    std::memset(broadcast.sll_addr, 0xFF, ETH_ALEN);
    if (::sendto(fd.get(), &packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&broadcast), sizeof broadcast) < 0)
        return std::nullopt;
    if (sent)
        *sent = true;

    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        pollfd wait{fd.get(), POLLIN, 0};
        // The deadline is recomputed on each turn, so unrelated ARP traffic cannot stretch the
        // total wait beyond `waitMs`.
        const int ready = ::poll(&wait, 1, MsLeft(deadline));
        if (ready <= 0)
            return std::nullopt;  // silent: nobody holds the address
        ether_arp reply{};
        const ssize_t got = ::recv(fd.get(), &reply, sizeof reply, 0);
        // Short frames are skipped, as are replies for other addresses and requests from other
        // hosts, by the test below.
        if (got < ssize_t(sizeof reply))
            continue;
        if (ntohs(reply.arp_op) == ARPOP_REPLY && ntohs(reply.arp_pro) == ETH_P_IP && reply.arp_hln == ETH_ALEN &&
            std::memcmp(reply.arp_spa, &destination, 4) == 0)
            return Mac(reply.arp_sha, reply.arp_sha + ETH_ALEN);
    }
}

std::optional<NeighbourEntry> ReadNeighbour(int interfaceIndex, IPAddr destination)
{
    struct {
        nlmsghdr Header;
        ndmsg Message;
    } request{};
    request.Header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.Header.nlmsg_type = RTM_GETNEIGH;
    // The whole IPv4 neighbour table is dumped and filtered here, by interface and destination.
    request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.Message.ndm_family = AF_INET;

    // The kernel gives ages in clock ticks.
    static const long ticksPerSecond = [] {
        // Falls back to 100 ticks per second if sysconf gives no value.
        const long ticks = ::sysconf(_SC_CLK_TCK);
        return ticks > 0 ? ticks : 100;
    }();

    std::optional<NeighbourEntry> found;
    NetlinkQuery(&request, request.Header.nlmsg_len, true, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWNEIGH)
            return;
        const auto* message = static_cast<const ndmsg*>(NLMSG_DATA(h));
        // Entries of other interfaces are skipped; an entry matches only when it carries a
        // four-byte NDA_DST equal to `destination`.
        if (message->ndm_ifindex != interfaceIndex)
            return;
        bool matches = false;
        NeighbourEntry entry;
        entry.State = message->ndm_state;
        ForEachAttribute(h, sizeof(ndmsg), [&](const rtattr* a) {
            if (a->rta_type == NDA_DST && RTA_PAYLOAD(a) == 4) {
                matches = std::memcmp(RTA_DATA(a), &destination, 4) == 0;
            } else if (a->rta_type == NDA_LLADDR && RTA_PAYLOAD(a) > 0) {
                const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(a));
                entry.Address.assign(bytes, bytes + RTA_PAYLOAD(a));
            } else if (a->rta_type == NDA_CACHEINFO && RTA_PAYLOAD(a) >= sizeof(nda_cacheinfo)) {
                nda_cacheinfo info{};
                std::memcpy(&info, RTA_DATA(a), sizeof info);
                // Ticks to milliseconds: 250 ticks at 100 per second give 2500 ms.
                entry.ConfirmedAgo = std::chrono::milliseconds(std::int64_t(info.ndm_confirmed) * 1000 / ticksPerSecond);
            }
        });
        // If several entries matched, the last one read is kept.
        if (matches)
            found = std::move(entry);
    });
    return found;
}

// The entry must be reachable and carry an address, and its last confirmation must be no older
// than the request: begun 900 ms ago, confirmed 300 ms ago passes; confirmed 1200 ms ago predates
// the request and fails.
bool ConfirmedSince(const NeighbourEntry& entry, std::chrono::milliseconds sinceRequest)
{
    return (entry.State & NUD_REACHABLE) && !entry.Address.empty() && entry.ConfirmedAgo &&
           *entry.ConfirmedAgo <= sinceRequest;
}

// With `waitMs` 0, as SendARP uses it after an ARP request, the table is read once and no sleep
// happens.
std::optional<Mac> Neighbour(int interfaceIndex, IPAddr destination, Clock::time_point requestBegan, int waitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const std::optional<NeighbourEntry> entry = ReadNeighbour(interfaceIndex, destination);
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestBegan);
        if (entry && ConfirmedSince(*entry, since))
            return entry->Address;
        // Only an entry the kernel is still asking about can become confirmed.
        const bool checking = entry && (entry->State & (NUD_INCOMPLETE | NUD_DELAY | NUD_PROBE));
        // A missing entry, or one in a state the kernel is not re-checking, ends the wait at once
        // rather than using up the time.
        if (!checking || MsLeft(deadline) == 0)
            return std::nullopt;
        // Sleeps at most PollMs, and never past the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(PollMs, MsLeft(deadline))));
    }
}

// The deadline is taken before the socket is opened, so setting up the echo counts against
// `waitMs`.
std::optional<Mac> Echo(int interfaceIndex, IPAddr destination, Clock::time_point requestBegan, int waitMs, bool* sent)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // A datagram ping socket: the kernel fills in the identifier and passes
    // on only the answers to this socket's requests.
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    // A socket that cannot open (no ping permission) or fails to connect or send leaves `echoing`
    // false and falls back to Neighbour with the full `waitMs`.
    bool echoing = false;
    if (fd.valid()) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = destination;
        icmphdr request{};
        request.type = ICMP_ECHO;
        request.un.echo.sequence = htons(1);
        echoing = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                  ::send(fd.get(), &request, sizeof request, 0) == ssize_t(sizeof request);
    }
    if (sent)
        *sent = echoing;
    if (!echoing)
        return Neighbour(interfaceIndex, destination, requestBegan, waitMs);

    // Each turn waits up to PollMs for the echo reply, then reads the neighbour table, so an early
    // kernel confirmation is noticed too.
    for (;;) {
        bool answered = false;
        pollfd wait{fd.get(), POLLIN, 0};
        if (::poll(&wait, 1, std::min(PollMs, MsLeft(deadline))) > 0) {
            icmphdr reply{};
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC makes `got` the datagram's full length; only a reply from `destination`
            // with sequence 1 counts as answered.
            const ssize_t got =
                ::recvfrom(fd.get(), &reply, sizeof reply, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got >= ssize_t(sizeof reply))
                answered = from.sin_addr.s_addr == destination && reply.type == ICMP_ECHOREPLY &&
                           reply.un.echo.sequence == htons(1);
            else if (got < 0 && errno != EAGAIN && errno != EINTR)
                echoing = false;  // reported unreachable: the kernel gave up resolving
        }
        // Read after every poll, answered or not; a received echo alone gives no hardware address.
        const std::optional<NeighbourEntry> entry = ReadNeighbour(interfaceIndex, destination);
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestBegan);
        if (entry && !entry->Address.empty()) {
            // The answer came from the hardware address the kernel sent the
            // echo to, that of its entry.
            if (answered && (entry->State & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT)))
                return entry->Address;
            if (ConfirmedSince(*entry, since))
                return entry->Address;
        }
        // An answered echo whose entry is missing, empty or in a state not listed above ends the
        // call with no address.
        if (answered)
            return std::nullopt;  // and yet no entry to name the address
        if (!echoing)
            return Neighbour(interfaceIndex, destination, requestBegan, MsLeft(deadline));
        if (MsLeft(deadline) == 0)
            return std::nullopt;
    }
}

std::optional<Mac> OwnHardwareAddress(IPAddr address)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<Mac> result;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Loopback interfaces are skipped; the first non-loopback interface holding the address
        // decides, and a non-Ethernet one gives nullopt.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        if (reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == address) {
            result = EthernetAddress(i->ifa_name);
            break;
        }
    }
    ::freeifaddrs(list);
    return result;
}

} // namespace arp

ARP_DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* length)
{
    // `began` is now, so only confirmations after this call count.
    return SendARP(destination, source, macAddress, length, Clock::now());
}

ARP_DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* length, Clock::time_point began)
{
    // Checks come in this order: a null buffer or length first, then a zero length, then the
    // route.
    if (!macAddress || !length)
        return ARP_ERROR_INVALID_PARAMETER;
    if (*length == 0)
        return ARP_ERROR_INVALID_USER_BUFFER;
    const std::optional<arp::Route> route = arp::RouteTo(destination);
    // No usable route (loopback, broadcast, behind a gateway) gives ARP_ERROR_BAD_NET_NAME, the
    // same code as a silent neighbour.
    if (!route)
        return ARP_ERROR_BAD_NET_NAME;

    std::optional<Mac> mac;
    if (route->Local) {
        mac = arp::OwnHardwareAddress(destination);
    } else {
        bool sent = false;
        // Request returns before waiting whenever it could not send, so the echo below still gets
        // the full ArpReplyWaitMs.
        mac = arp::Request(route->InterfaceIndex, destination, source, ArpReplyWaitMs, &sent);
        // No reply: only a confirmation the kernel took in meanwhile counts
        // (a reply that reached it but not us). Where the request cannot go
        // out at all (no raw packets), an echo takes its place.
        if (!mac)
            mac = sent ? arp::Neighbour(route->InterfaceIndex, destination, began, 0)
                       : arp::Echo(route->InterfaceIndex, destination, began, ArpReplyWaitMs);
    }
    // A failed lookup and an empty address both report ARP_ERROR_BAD_NET_NAME.
    if (!mac || mac->empty())
        return ARP_ERROR_BAD_NET_NAME;
    // A six-byte address with `*length` 4 gives ARP_ERROR_BUFFER_OVERFLOW, leaving the buffer and
    // `*length` untouched.
    if (mac->size() > *length)
        return ARP_ERROR_BUFFER_OVERFLOW;
    std::memcpy(macAddress, mac->data(), mac->size());
    *length = ULONG(mac->size());
    return ARP_NO_ERROR;
}

} // namespace platform
