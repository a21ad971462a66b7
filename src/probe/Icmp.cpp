/*
 * Sends single ICMP echo requests to one IPv4 host through functions loaded from the echo service
 * library. The constructor starts Winsock, loads the library, binds four functions and opens the
 * echo handle, in that order, and undoes what it got if a step fails; the destructor releases
 * whatever is still held. SetAddress marks the cached resolution stale, and Ping resolves on
 * demand through ResolveAddr, sends one request and keeps the status in LastError and the first
 * reply record in Reply. ErrorString turns a status into text, and the three On callbacks let an
 * owner follow each step.
 */
#include "Icmp.h"

#include "IcmpLibrary.h"
#include "Winsock.h"

#include <cstring>
#include <memory>

const char TICMP::Payload[46] = "Tarnwick ICMP echo request - are you there?..";
static_assert(sizeof(TICMP::Payload) == 46, "45 characters and the terminator");

TICMP::TICMP()
{
    platform::WSADATA data;
    if (platform::WSAStartup(0x0101, &data) != 0)
        throw TICMPException(QStringLiteral("Error initialising Winsock"));
    m_winsockStarted = true;

    // Gives back what was acquired when a later step fails.
    auto unwind = [this] {
        platform::FreeLibrary(LibraryHandle);
        LibraryHandle = nullptr;
        platform::WSACleanup();
        m_winsockStarted = false;
    };

    LibraryHandle = platform::LoadIcmpLibrary();
    if (!LibraryHandle) {
        unwind();
        throw TICMPException(QStringLiteral("Unable to register icmp.dll"));
    }
    IcmpCreateFile = reinterpret_cast<IcmpCreateFileFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpCreateFileName));
    IcmpCloseHandle = reinterpret_cast<IcmpCloseHandleFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpCloseHandleName));
    IcmpSendEcho = reinterpret_cast<IcmpSendEchoFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpSendEchoName));
    // The service keeps the status of the last echo per thread; the probe
    // reads it where the Windows build calls GetLastError.
    GetLastError = reinterpret_cast<GetLastErrorFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpGetLastErrorName));
    // All four are required: Ping calls IcmpSendEcho and GetLastError on every send, and the
    // destructor closes the handle with IcmpCloseHandle.
    if (!IcmpCreateFile || !IcmpCloseHandle || !IcmpSendEcho || !GetLastError) {
        unwind();
        throw TICMPException(QStringLiteral("Error loading dll functions"));
    }
    IcmpHandle = IcmpCreateFile();
    if (IcmpHandle == INVALID_HANDLE_VALUE) {
        unwind();
        throw TICMPException(QStringLiteral("Unable to get ping handle"));
    }
}

TICMP::~TICMP()
{
    if (IcmpHandle != INVALID_HANDLE_VALUE)
        IcmpCloseHandle(IcmpHandle);
    if (LibraryHandle)
        platform::FreeLibrary(LibraryHandle);
    if (m_winsockStarted)
        platform::WSACleanup();
}

void TICMP::SetAddress(const QString& value)
{
    // Identical text keeps the cached IPAddress, HostName and HostIP, so repeated pings of one
    // host skip the lookup; any change, even of letter case, forces a new one.
    if (value == Address)
        return;
    Address = value;
    AddrResolved = false;
}

void TICMP::ResolveAddr()
{
    // A dotted address parses directly and becomes its own host name; other text yields 0xFFFFFFFF
    // and goes to a forward name lookup.
    IPAddress = platform::inet_addr(Address);
    if (IPAddress != 0xFFFFFFFFu) {
        HostName = Address;
    } else {
        const auto entry = platform::gethostbyname(Address);
        // On failure IPAddress stays 0xFFFFFFFF and AddrResolved stays false, so Ping reports a
        // bad destination and the next Ping tries the lookup again.
        if (!entry) {
            LastError = std::uint32_t(platform::WSAGetLastError());
            if (OnDisplay)
                OnDisplay(this, QStringLiteral("Unable to resolve ") + Address);
            return;
        }
        IPAddress = entry->Addresses.first();
        HostName = entry->Name;
    }
    HostIP = platform::inet_ntoa(IPAddress);
    AddrResolved = true;
}

std::int32_t TICMP::Ping()
{
    std::int32_t result = 0;
    LastError = 0;
    if (!AddrResolved)
        ResolveAddr();
    // Also catches a failed lookup: ResolveAddr has set LastError to the resolver's code and shown
    // "Unable to resolve", then this replaces LastError with IP_BAD_DESTINATION and shows a second
    // message.
    if (IPAddress == 0xFFFFFFFFu) {
        LastError = IP_BAD_DESTINATION;
        if (OnDisplay)
            OnDisplay(this, QStringLiteral("Invalid host address"));
        return 0;
    }

    const std::int32_t size = Size;
    // A size that no echo can carry sends nothing instead of overrunning a
    // buffer: negative is a bad request, too large is too big a packet.
    if (size < 0) {
        LastError = IP_BAD_REQ;
        return 0;
    }
    if (size > IcmpMaxEchoData) {
        LastError = IP_PACKET_TOO_BIG;
        return 0;
    }

    // For Size 56 the request is 45 payload characters followed by 11 spaces; for Size 10 it is
    // the first 10 payload characters. The reply buffer holds one reply record plus the echoed
    // data.
    auto request = std::make_unique<std::uint8_t[]>(std::size_t(size) + 1);
    auto reply = std::make_unique<std::uint8_t[]>(std::size_t(size) + sizeof(ICMP_ECHO_REPLY));
    std::memset(request.get(), ' ', std::size_t(size));
    std::memcpy(request.get(), Payload, std::size_t(std::min<std::int32_t>(size, 45)));
    std::memset(reply.get(), 0, sizeof(ICMP_ECHO_REPLY));

    if (OnEchoRequest)
        OnEchoRequest(this);

    IP_OPTION_INFORMATION options;
    std::memset(&options, 0, sizeof options);
    // Only the low byte of TTL and Flags is sent, so a TTL of 300 goes out as 44.
    options.Ttl = std::uint8_t(TTL);
    options.Flags = std::uint8_t(Flags);

    result = std::int32_t(IcmpSendEcho(IcmpHandle, IPAddress, request.get(), WORD(size), &options, reply.get(),
                                       DWORD(size) + sizeof(ICMP_ECHO_REPLY), DWORD(TimeOut)));
    // Read right after the send and before OnEchoReply, so the callback finds this echo's status
    // in LastError.
    LastError = GetLastError();
    // Only the first reply record is kept; the echoed data behind it is discarded with the buffer.
    std::memcpy(&Reply, reply.get(), sizeof Reply);

    if (OnEchoReply)
        OnEchoReply(this, result);
    return result;
}

QString TICMP::ErrorString(std::uint32_t code)
{
    switch (code) {
    case IP_SUCCESS: return QStringLiteral("No error");
    case IP_BUF_TOO_SMALL: return QStringLiteral("Buffer too small");
    case IP_DEST_NET_UNREACHABLE: return QStringLiteral("Destination network unreachable");
    case IP_DEST_HOST_UNREACHABLE: return QStringLiteral("Destination host unreachable");
    case IP_DEST_PROT_UNREACHABLE: return QStringLiteral("Destination protocol unreachable");
    case IP_DEST_PORT_UNREACHABLE: return QStringLiteral("Destination port unreachable");
    case IP_NO_RESOURCES: return QStringLiteral("No resources");
    case IP_BAD_OPTION: return QStringLiteral("Bad option");
    case IP_HW_ERROR: return QStringLiteral("Hardware error");
    case IP_PACKET_TOO_BIG: return QStringLiteral("Packet too big");
    case IP_REQ_TIMED_OUT: return QStringLiteral("Request timed out");
    case IP_BAD_REQ: return QStringLiteral("Bad request");
    case IP_BAD_ROUTE: return QStringLiteral("Bad route");
    case IP_TTL_EXPIRED_TRANSIT: return QStringLiteral("TTL expired in transit");
    case IP_TTL_EXPIRED_REASSEM: return QStringLiteral("TTL expired in reassembly");
    case IP_PARAM_PROBLEM: return QStringLiteral("Parameter problem");
    case IP_SOURCE_QUENCH: return QStringLiteral("Source quench");
    case IP_OPTION_TOO_BIG: return QStringLiteral("Option too big");
    case IP_BAD_DESTINATION: return QStringLiteral("Bad Destination");
    case IP_ADDR_DELETED: return QStringLiteral("Address deleted");
    case IP_SPEC_MTU_CHANGE: return QStringLiteral("Spec MTU change");
    case IP_MTU_CHANGE: return QStringLiteral("MTU change");
    case IP_GENERAL_FAILURE: return QStringLiteral("General failure");
    case IP_PENDING: return QStringLiteral("Pending");
    // Codes without a case, such as a resolver code left by a direct ResolveAddr call, come out as
    // "ICMP error #" followed by the decimal number.
    default: return QStringLiteral("ICMP error #") + QString::number(code);
    }
}

QString TICMP::GetErrorString() const
{
    return ErrorString(LastError);
}
