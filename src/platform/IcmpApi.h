#pragma once
// The ICMP echo service's interface: the records, status codes and entry
// points of the shared library "libtarnwick-icmp.so" that the probes load at
// run time. Plain C layout so that the library and its callers agree
// byte for byte whichever compiler built them.

#include <cstddef>
#include <cstdint>

extern "C" {

using HANDLE = void*;
using BOOL = int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;

// (HANDLE)-1, the value IcmpCreateFile gives when no ICMP socket opens.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Options of a request. Only Ttl, Tos and Flags are used; IP options
// (OptionsSize/OptionsData) are passed to the socket as they are.
struct IP_OPTION_INFORMATION {
    std::uint8_t Ttl;
    std::uint8_t Tos;
    std::uint8_t Flags;       // IP_FLAG_DF: do not fragment
    std::uint8_t OptionsSize;
    std::uint8_t* OptionsData;
};

// The options as they are stored inside a reply record (32-bit layout).
struct IP_OPTION_INFORMATION32 {
    std::uint8_t Ttl;
    std::uint8_t Tos;
    std::uint8_t Flags;
    std::uint8_t OptionsSize;
    std::uint32_t OptionsData; // always 0
};

// One reply record, 28 bytes, at the start of the reply buffer and followed
// there by the echoed data. A pointer does not fit into 32 bits here, so
// Data holds the offset of the echoed data from the start of the reply
// buffer; it is never to be followed as a pointer.
struct ICMP_ECHO_REPLY {
    std::uint32_t Address;       // replying host, network byte order
    std::uint32_t Status;        // IP status code, IP_SUCCESS for a reply
    std::uint32_t RoundTripTime; // milliseconds
    std::uint16_t DataSize;      // echoed bytes stored after the record
    std::uint16_t Reserved;
    std::uint32_t Data;          // offset of the echoed data
    IP_OPTION_INFORMATION32 Options;
};
static_assert(sizeof(ICMP_ECHO_REPLY) == 28, "the reply record is 28 bytes");
static_assert(offsetof(ICMP_ECHO_REPLY, Options) == 20);

constexpr std::uint8_t IP_FLAG_DF = 0x2;

// IP status codes (the thread's last error after IcmpSendEcho).
enum : DWORD {
    IP_SUCCESS = 0,
    IP_STATUS_BASE = 11000,
    IP_BUF_TOO_SMALL = 11001,
    IP_DEST_NET_UNREACHABLE = 11002,
    IP_DEST_HOST_UNREACHABLE = 11003,
    IP_DEST_PROT_UNREACHABLE = 11004,
    IP_DEST_PORT_UNREACHABLE = 11005,
    IP_NO_RESOURCES = 11006,
    IP_BAD_OPTION = 11007,
    IP_HW_ERROR = 11008,
    IP_PACKET_TOO_BIG = 11009,
    IP_REQ_TIMED_OUT = 11010,
    IP_BAD_REQ = 11011,
    IP_BAD_ROUTE = 11012,
    IP_TTL_EXPIRED_TRANSIT = 11013,
    IP_TTL_EXPIRED_REASSEM = 11014,
    IP_PARAM_PROBLEM = 11015,
    IP_SOURCE_QUENCH = 11016,
    IP_OPTION_TOO_BIG = 11017,
    IP_BAD_DESTINATION = 11018,
    IP_ADDR_DELETED = 11019,
    IP_SPEC_MTU_CHANGE = 11020,
    IP_MTU_CHANGE = 11021,
    IP_GENERAL_FAILURE = 11050,
    IP_PENDING = 11255,
};

// Most data bytes one IPv4 echo request can carry (65535 - 20 - 8).
constexpr int IcmpMaxEchoData = 65507;

// The entry points, taken from the library by these names.
using IcmpCreateFileFn = HANDLE (*)();
using IcmpCloseHandleFn = BOOL (*)(HANDLE IcmpHandle);
using IcmpSendEchoFn = DWORD (*)(HANDLE IcmpHandle, std::uint32_t DestinationAddress, void* RequestData,
                                 WORD RequestSize, IP_OPTION_INFORMATION* RequestOptions, void* ReplyBuffer,
                                 DWORD ReplySize, DWORD Timeout);
// The calling thread's last error as the service set it.
using GetLastErrorFn = DWORD (*)();

} // extern "C"
