#pragma once
// TICMP: one ICMP echo request to one IPv4 host through the ICMP echo
// service library, with the number of replies, the first reply record and
// the status of the last request.

#include "Exception.h"
#include "IcmpApi.h"

#include <QString>
#include <cstdint>
#include <functional>

// Only the TICMP constructor throws it.
class TICMPException : public Exception {
public:
    using Exception::Exception;
};

class TICMP;
using TICMPDisplay = std::function<void(TICMP* Sender, const QString& Msg)>;
using TICMPNotify = std::function<void(TICMP* Sender)>;
using TICMPReply = std::function<void(TICMP* Sender, int Error)>;

class TICMP {
public:
    // Loads the service and opens an ICMP handle; throws TICMPException.
    TICMP();
    virtual ~TICMP();
    TICMP(const TICMP&) = delete;
    TICMP& operator=(const TICMP&) = delete;

    // Replaces Address; a different text (compared exactly) means the next
    // Ping resolves again.
    void SetAddress(const QString& value);
    // Resolves Address into IPAddress, HostName and HostIP.
    void ResolveAddr();
    // Sends one echo request; the number of replies.
    std::int32_t Ping();
    // Text for LastError.
    QString GetErrorString() const;
    static QString ErrorString(std::uint32_t code);

    // The 45 characters at the start of every request's data.
    static const char Payload[46];

    void* LibraryHandle = nullptr;
    IcmpCreateFileFn IcmpCreateFile = nullptr;
    IcmpCloseHandleFn IcmpCloseHandle = nullptr;
    IcmpSendEchoFn IcmpSendEcho = nullptr;
    GetLastErrorFn GetLastError = nullptr;
    HANDLE IcmpHandle = INVALID_HANDLE_VALUE;
    ICMP_ECHO_REPLY Reply{};
    QString Address;   // read directly; write through SetAddress
    QString HostName;
    QString HostIP;
    std::uint32_t IPAddress = 0; // network byte order; 0xFFFFFFFF = invalid
    std::int32_t Size = 56;      // data bytes per request, 0..IcmpMaxEchoData
    std::int32_t TimeOut = 4000; // milliseconds
    std::int32_t TTL = 64;
    std::int32_t Flags = 0;
    TICMPDisplay OnDisplay;
    TICMPNotify OnEchoRequest;
    TICMPReply OnEchoReply;
    std::uint32_t LastError = 0;
    bool AddrResolved = false;

private:
    bool m_winsockStarted = false;
};
