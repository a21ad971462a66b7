// The ICMP echo service: IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle
// over Linux ICMP sockets, with the IP status of the last request kept per
// thread (GetLastError). Loaded at run time by the probes.
//
// A datagram ping socket is used where net.ipv4.ping_group_range lets this
// process open one, a raw ICMP socket otherwise. Only an echo reply from the
// target that carries this request's identifier and sequence number counts
// as a reply; an ICMP error about this request ends the wait with its status
// and no reply; everything else on the socket is skipped.
//
// Reports about earlier requests never become a later one's result. A ping
// socket gets them late (the kernel gives up resolving a silent neighbour
// seconds after its echo timed out) and also keeps the last one as a pending
// socket error, which fails the next send whatever its destination. So the
// error queue and the pending error are emptied before each send, and a send
// that still fails because such a report came in meanwhile is made again.

#include "IcmpApi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

#define TARNWICK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

thread_local DWORD t_lastError = IP_SUCCESS;

struct IcmpFile {
    int fd = -1;
    bool raw = false;
    std::uint16_t ident = 0;
    std::uint16_t sequence = 0;
    // Kept from one echo to the next, so that an echo allocates nothing
    // once the handle has sent its largest request.
    std::vector<std::uint8_t> packet;
    std::vector<std::uint8_t> received = std::vector<std::uint8_t>(65536 + 64);
};

std::atomic<std::uint32_t> g_handleCounter{0};

using Clock = std::int64_t; // nanoseconds of CLOCK_MONOTONIC

Clock Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Clock(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint16_t Checksum(const std::uint8_t* data, std::size_t len)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2)
        sum += std::uint32_t(data[i]) << 8 | data[i + 1];
    if (len & 1)
        sum += std::uint32_t(data[len - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

DWORD StatusOfIcmpError(int type, int code)
{
    switch (type) {
    case ICMP_DEST_UNREACH:
        switch (code) {
        case ICMP_NET_UNREACH:
        case ICMP_NET_UNKNOWN:
        case ICMP_NET_ANO:
        case ICMP_NET_UNR_TOS:
            return IP_DEST_NET_UNREACHABLE;
        case ICMP_PROT_UNREACH: return IP_DEST_PROT_UNREACHABLE;
        case ICMP_PORT_UNREACH: return IP_DEST_PORT_UNREACHABLE;
        case ICMP_FRAG_NEEDED: return IP_PACKET_TOO_BIG;
        case ICMP_SR_FAILED: return IP_BAD_ROUTE;
        default: return IP_DEST_HOST_UNREACHABLE;
        }
    case ICMP_TIME_EXCEEDED:
        return code == ICMP_EXC_TTL ? IP_TTL_EXPIRED_TRANSIT : IP_TTL_EXPIRED_REASSEM;
    case ICMP_PARAMETERPROB: return IP_PARAM_PROBLEM;
    case ICMP_SOURCE_QUENCH: return IP_SOURCE_QUENCH;
    default: return IP_GENERAL_FAILURE;
    }
}

DWORD StatusOfErrno(int err)
{
    switch (err) {
    case ENETUNREACH:
    case ENETDOWN:
        return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return IP_DEST_HOST_UNREACHABLE;
    case EMSGSIZE: return IP_PACKET_TOO_BIG;
    case EACCES: return IP_BAD_DESTINATION; // broadcast without permission
    case ENOBUFS:
    case ENOMEM:
        return IP_NO_RESOURCES;
    case EINVAL: return IP_BAD_REQ;
    default: return IP_GENERAL_FAILURE;
    }
}

DWORD Fail(DWORD status)
{
    t_lastError = status;
    return 0;
}

bool SetInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

struct Outcome {
    enum Kind { None, Reply, Error } kind = None;
    DWORD status = IP_SUCCESS;
    std::uint32_t from = 0;         // replying host or sender of the error
    const std::uint8_t* data = nullptr; // echoed data
    std::size_t dataLen = 0;
    std::uint8_t ttl = 0, tos = 0, flags = 0;
};

// One datagram from a raw ICMP socket: IP header, then ICMP.
Outcome ParseRaw(const IcmpFile& f, const std::uint8_t* p, std::size_t n, std::uint32_t target)
{
    Outcome o;
    if (n < sizeof(iphdr))
        return o;
    iphdr ip;
    std::memcpy(&ip, p, sizeof ip);
    const std::size_t ihl = std::size_t(ip.ihl) * 4;
    if (ip.version != 4 || ihl < sizeof(iphdr) || n < ihl + 8 || ip.protocol != IPPROTO_ICMP)
        return o;
    const std::uint8_t* icmp = p + ihl;
    const std::size_t icmpLen = n - ihl;
    const int type = icmp[0];
    if (type == ICMP_ECHOREPLY) {
        const std::uint16_t id = std::uint16_t(icmp[4] << 8 | icmp[5]);
        const std::uint16_t seq = std::uint16_t(icmp[6] << 8 | icmp[7]);
        if (id != f.ident || seq != f.sequence || ip.saddr != target || Checksum(icmp, icmpLen) != 0)
            return o;
        o.kind = Outcome::Reply;
        o.from = ip.saddr;
        o.data = icmp + 8;
        o.dataLen = icmpLen - 8;
        o.ttl = ip.ttl;
        o.tos = ip.tos;
        o.flags = (ntohs(ip.frag_off) & IP_DF) ? IP_FLAG_DF : 0;
        return o;
    }
    if (type != ICMP_DEST_UNREACH && type != ICMP_TIME_EXCEEDED && type != ICMP_PARAMETERPROB
        && type != ICMP_SOURCE_QUENCH)
        return o;
    // The error quotes the offending IP header and the first 8 bytes of our echo.
    const std::uint8_t* inner = icmp + 8;
    const std::size_t innerLen = icmpLen - 8;
    if (innerLen < sizeof(iphdr))
        return o;
    iphdr orig;
    std::memcpy(&orig, inner, sizeof orig);
    const std::size_t oihl = std::size_t(orig.ihl) * 4;
    if (oihl < sizeof(iphdr) || innerLen < oihl + 8 || orig.protocol != IPPROTO_ICMP || orig.daddr != target)
        return o;
    const std::uint8_t* oicmp = inner + oihl;
    const std::uint16_t id = std::uint16_t(oicmp[4] << 8 | oicmp[5]);
    const std::uint16_t seq = std::uint16_t(oicmp[6] << 8 | oicmp[7]);
    if (oicmp[0] != ICMP_ECHO || id != f.ident || seq != f.sequence)
        return o;
    o.kind = Outcome::Error;
    o.status = StatusOfIcmpError(type, icmp[1]);
    o.from = ip.saddr;
    return o;
}

// One datagram from a ping socket: ICMP only, source in msg_name, TTL and
// TOS as control messages. The kernel hands this socket only echo replies
// that carry its identifier.
Outcome ParseDgram(const IcmpFile& f, const msghdr& msg, const std::uint8_t* p, std::size_t n,
                   std::uint32_t target)
{
    Outcome o;
    const auto* from = static_cast<const sockaddr_in*>(msg.msg_name);
    if (n < 8 || p[0] != ICMP_ECHOREPLY || msg.msg_namelen < sizeof(sockaddr_in) || from->sin_addr.s_addr != target)
        return o;
    const std::uint16_t seq = std::uint16_t(p[6] << 8 | p[7]);
    if (seq != f.sequence)
        return o;
    o.kind = Outcome::Reply;
    o.from = from->sin_addr.s_addr;
    o.data = p + 8;
    o.dataLen = n - 8;
    for (cmsghdr* c = CMSG_FIRSTHDR(const_cast<msghdr*>(&msg)); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&msg), c)) {
        if (c->cmsg_level != IPPROTO_IP)
            continue;
        if (c->cmsg_type == IP_TTL) {
            int v = 0;
            std::memcpy(&v, CMSG_DATA(c), sizeof v);
            o.ttl = std::uint8_t(v);
        } else if (c->cmsg_type == IP_TOS) {
            o.tos = *CMSG_DATA(c);
        }
    }
    return o;
}

// One entry of a ping socket's error queue: an ICMP error (or a local
// failure) about a request this socket sent.
Outcome ParseErrQueue(const IcmpFile& f, const msghdr& msg, const std::uint8_t* p, std::size_t n,
                      std::uint32_t target)
{
    Outcome o;
    const auto* dest = static_cast<const sockaddr_in*>(msg.msg_name);
    if (n < 8 || p[0] != ICMP_ECHO || msg.msg_namelen < sizeof(sockaddr_in) || dest->sin_addr.s_addr != target)
        return o;
    const std::uint16_t seq = std::uint16_t(p[6] << 8 | p[7]);
    if (seq != f.sequence)
        return o;
    for (cmsghdr* c = CMSG_FIRSTHDR(const_cast<msghdr*>(&msg)); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&msg), c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err ee;
        std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
        o.kind = Outcome::Error;
        if (ee.ee_origin == SO_EE_ORIGIN_ICMP) {
            o.status = StatusOfIcmpError(ee.ee_type, ee.ee_code);
            sockaddr_in off;
            std::memcpy(&off, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof off);
            o.from = off.sin_family == AF_INET ? off.sin_addr.s_addr : 0;
        } else {
            o.status = StatusOfErrno(int(ee.ee_errno));
        }
        return o;
    }
    return o;
}

// A message header that receives one datagram into `data` with the
// sender's address and the control messages; it points into itself, so it
// stays where it was made.
struct Incoming {
    Incoming(void* data, std::size_t size, char* control, std::size_t controlSize) : iov{data, size}
    {
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = controlSize;
    }
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;

    sockaddr_in from{};
    iovec iov;
    msghdr msg{};
};

// Clears the socket's pending error, which would otherwise fail the next
// send or keep poll reporting it.
void ClearPendingError(int fd)
{
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
}

// Sends of one request that reports about earlier requests may fail in a
// row (a silent neighbour's reports come in a burst, one for each echo that
// waited for it); after that the request ends as the service's own failure,
// never with the status of a report that is not its own.
constexpr int kSendAttempts = 16;

// Empties the socket's error queue and its pending error: what is there now
// concerns requests sent before. True when the queue held a report from the
// network (an ICMP error); a send's own failure puts none there.
bool DropEarlierErrors(IcmpFile& f)
{
    bool fromNetwork = false;
    alignas(cmsghdr) char control[512];
    // The queue is bounded by the socket's receive buffer; so is this loop.
    for (int i = 0; i < 4096; ++i) {
        std::uint8_t data[64];
        Incoming in(data, sizeof data, control, sizeof control);
        if (recvmsg(f.fd, &in.msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            break;
        for (cmsghdr* c = CMSG_FIRSTHDR(&in.msg); c; c = CMSG_NXTHDR(&in.msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err ee;
            std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
            if (ee.ee_origin == SO_EE_ORIGIN_ICMP)
                fromNetwork = true;
        }
    }
    ClearPendingError(f.fd);
    return fromNetwork;
}

} // namespace

TARNWICK_EXPORT DWORD GetLastError()
{
    return t_lastError;
}

TARNWICK_EXPORT void SetLastError(DWORD code)
{
    t_lastError = code;
}

TARNWICK_EXPORT HANDLE IcmpCreateFile()
{
    IcmpFile* f = nullptr;
    try {
        f = new IcmpFile;
    } catch (const std::bad_alloc&) {
    }
    if (!f) {
        t_lastError = IP_NO_RESOURCES;
        return INVALID_HANDLE_VALUE;
    }
    f->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (f->fd >= 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        socklen_t len = sizeof local;
        if (bind(f->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || getsockname(f->fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || !SetInt(f->fd, IPPROTO_IP, IP_RECVERR, 1)
            || !SetInt(f->fd, IPPROTO_IP, IP_RECVTTL, 1) || !SetInt(f->fd, IPPROTO_IP, IP_RECVTOS, 1)) {
            close(f->fd);
            f->fd = -1;
        } else {
            f->ident = ntohs(local.sin_port);
        }
    }
    if (f->fd < 0) {
        f->fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        f->raw = true;
        if (f->fd >= 0) {
            // Let through only echo replies and the errors that may quote our requests.
            // <linux/icmp.h>'s ICMP_FILTER; that header clashes with <netinet/ip_icmp.h>.
            constexpr int kIcmpFilter = 1;
            std::uint32_t filter = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH)
                            | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
            setsockopt(f->fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter);
            const std::uint32_t n = g_handleCounter.fetch_add(1) + 1;
            f->ident = std::uint16_t((std::uint32_t(getpid()) * 2654435761u) ^ (n * 40503u));
        }
    }
    if (f->fd < 0) {
        t_lastError = StatusOfErrno(errno);
        delete f;
        return INVALID_HANDLE_VALUE;
    }
    t_lastError = IP_SUCCESS;
    return f;
}

TARNWICK_EXPORT BOOL IcmpCloseHandle(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return 0;
    auto* f = static_cast<IcmpFile*>(handle);
    close(f->fd);
    delete f;
    return 1;
}

TARNWICK_EXPORT DWORD IcmpSendEcho(HANDLE handle, std::uint32_t destination, void* requestData, WORD requestSize,
                                   IP_OPTION_INFORMATION* options, void* replyBuffer, DWORD replySize,
                                   DWORD timeout)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return Fail(IP_GENERAL_FAILURE);
    auto& f = *static_cast<IcmpFile*>(handle);
    if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY))
        return Fail(IP_BUF_TOO_SMALL);
    std::memset(replyBuffer, 0, sizeof(ICMP_ECHO_REPLY));
    if (requestSize > IcmpMaxEchoData)
        return Fail(IP_PACKET_TOO_BIG);
    if (requestSize > 0 && !requestData)
        return Fail(IP_BAD_REQ);

    const std::uint8_t ttl = options ? options->Ttl : 128;
    if (ttl == 0)
        return Fail(IP_BAD_REQ);
    if (!SetInt(f.fd, IPPROTO_IP, IP_TTL, ttl) || !SetInt(f.fd, IPPROTO_IP, IP_TOS, options ? options->Tos : 0)
        || !SetInt(f.fd, IPPROTO_IP, IP_MTU_DISCOVER,
                   options && (options->Flags & IP_FLAG_DF) ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT))
        return Fail(IP_GENERAL_FAILURE);
    const bool ipOptions = options && options->OptionsSize > 0 && options->OptionsData;
    if (setsockopt(f.fd, IPPROTO_IP, IP_OPTIONS, ipOptions ? options->OptionsData : nullptr,
                   ipOptions ? options->OptionsSize : 0) != 0)
        return Fail(ipOptions ? IP_BAD_OPTION : IP_GENERAL_FAILURE);

    auto& packet = f.packet;
    packet.assign(8 + std::size_t(requestSize), 0);
    ++f.sequence;
    packet[0] = ICMP_ECHO;
    packet[4] = std::uint8_t(f.ident >> 8);
    packet[5] = std::uint8_t(f.ident);
    packet[6] = std::uint8_t(f.sequence >> 8);
    packet[7] = std::uint8_t(f.sequence);
    if (requestSize)
        std::memcpy(packet.data() + 8, requestData, requestSize);
    if (f.raw) {
        const std::uint16_t sum = Checksum(packet.data(), packet.size());
        packet[2] = std::uint8_t(sum >> 8);
        packet[3] = std::uint8_t(sum);
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const Clock start = Now();
    const Clock deadline = start + Clock(timeout) * 1000000;
    for (int attempt = 1;; ++attempt) {
        DropEarlierErrors(f);
        if (sendto(f.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
            break;
        const int err = errno;
        // A report about an earlier request that came in after the queue was
        // emptied fails the send with its error and lies on the queue; this
        // request never left, so no report on the queue can be about it.
        if (!DropEarlierErrors(f))
            return Fail(StatusOfErrno(err));
        if (attempt == kSendAttempts)
            return Fail(IP_GENERAL_FAILURE);
    }

    auto& buf = f.received;
    alignas(cmsghdr) char control[512];
    for (;;) {
        Clock remaining = deadline - Now();
        if (remaining < 0)
            remaining = 0;
        pollfd pfd{f.fd, POLLIN, 0};
        timespec ts{time_t(remaining / 1000000000), long(remaining % 1000000000)};
        const int ready = ppoll(&pfd, 1, &ts, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Fail(IP_GENERAL_FAILURE);
        }
        if (ready == 0) {
            if (Now() >= deadline)
                return Fail(IP_REQ_TIMED_OUT);
            continue;
        }

        Incoming in(buf.data(), buf.size(), control, sizeof control);
        const msghdr& msg = in.msg;
        const bool errQueue = (pfd.revents & POLLERR) != 0;
        const ssize_t n = recvmsg(f.fd, &in.msg, MSG_DONTWAIT | (errQueue ? MSG_ERRQUEUE : 0));
        if (n < 0) {
            if (errQueue)
                ClearPendingError(f.fd);  // a pending error without a queued entry
            if (Now() >= deadline)
                return Fail(IP_REQ_TIMED_OUT);
            continue;
        }
        Outcome o;
        if (errQueue)
            o = f.raw ? Outcome{} : ParseErrQueue(f, msg, buf.data(), std::size_t(n), destination);
        else if (f.raw)
            o = ParseRaw(f, buf.data(), std::size_t(n), destination);
        else
            o = ParseDgram(f, msg, buf.data(), std::size_t(n), destination);

        auto* rec = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
        if (o.kind == Outcome::Error) {
            rec->Address = o.from;
            rec->Status = o.status;
            return Fail(o.status);
        }
        if (o.kind == Outcome::Reply) {
            const Clock rtt = (Now() - start) / 1000000;
            const std::size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
            const std::size_t kept = o.dataLen < room ? o.dataLen : room;
            ICMP_ECHO_REPLY r{};
            r.Address = o.from;
            r.Status = IP_SUCCESS;
            r.RoundTripTime = std::uint32_t(rtt);
            r.DataSize = std::uint16_t(kept);
            r.Data = sizeof(ICMP_ECHO_REPLY);
            r.Options.Ttl = o.ttl;
            r.Options.Tos = o.tos;
            r.Options.Flags = o.flags;
            std::memcpy(rec, &r, sizeof r);
            std::memcpy(static_cast<std::uint8_t*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY), o.data, kept);
            t_lastError = IP_SUCCESS;
            return 1;
        }
        // Not ours: a steady stream of such packets must not keep the
        // request waiting past its timeout.
        if (Now() >= deadline)
            return Fail(IP_REQ_TIMED_OUT);
    }
}
