#pragma once
// The name-resolver and socket start-up services the probes and the scan
// worker call by their Windows Sockets names, over glibc. All functions are
// safe to call from several threads at once.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

struct WSADATA {
    std::uint16_t wVersion = 0;
    std::uint16_t wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
};

// Resolver error codes as WSAGetLastError reports them.
enum : int {
    WSAEINTR = 10004,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Counts a start-up of the sockets layer; 0 on success, else an error number.
int WSAStartup(std::uint16_t versionRequested, WSADATA* data);
// Counts a clean-up; 0 on success, WSANOTINITIALISED without a start-up.
int WSACleanup();
// Number of start-ups not yet cleaned up (for tests).
int WSAStartupCount();

// The calling thread's last resolver error (one of the codes above).
int WSAGetLastError();

// Address in network byte order parsed from text as inet_addr does
// (short forms and bare numbers included); 0xFFFFFFFF (INADDR_NONE) when
// the text is no address, also for "255.255.255.255".
std::uint32_t inet_addr(const QString& text);

// Dotted-decimal text of an address in network byte order.
QString inet_ntoa(std::uint32_t address);

// The machine's host name; empty when it cannot be read.
QString gethostname();

// The names that the lookups below hand over come without the characters
// that would turn or break the text they are shown in: the direction marks,
// embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), control characters and line or paragraph separators.

struct HostEntry {
    QString Name;                     // official name
    QList<std::uint32_t> Addresses;   // IPv4, network byte order, resolver order
};

// Forward lookup of a name (IPv4). nullopt when nothing is found; the
// thread's last error then says why. For the machine's own host name it
// answers as the name of a PC with network adapters: the addresses outside
// loopback that the resolver gives, else those of the PC's network
// (Adapters.h: default routes first, never link-local or a virtual interface
// without a default route), and only while neither has one what the
// resolver gives.
std::optional<HostEntry> gethostbyname(const QString& name);

// Reverse lookup of an address in network byte order: the host's name, or
// nullopt when it has none (last error set).
std::optional<QString> gethostbyaddr(std::uint32_t address);

} // namespace platform
