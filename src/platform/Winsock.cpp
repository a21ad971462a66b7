/*
 * Implements the Windows Sockets calls over glibc: a start-up counter, address text conversion and
 * IPv4 name lookups. Each lookup leaves a per-thread last error mapped from h_errno or getnameinfo
 * codes, and every name it hands out passes through ShownName. gethostbyname runs the resolver
 * lookup first and, for the machine's own name, replaces loopback answers with the other resolver
 * addresses or the connected adapter addresses.
 */
#include "Winsock.h"

#include "Adapters.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

namespace platform {

namespace {
std::atomic<int> g_startups{0};
// Per thread, so one thread's lookup never overwrites the error another thread is about to read.
thread_local int t_lastError = 0;

int FromHerrno(int herr)
{
    switch (herr) {
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_RECOVERY: return WSANO_RECOVERY;
    case NO_DATA: return WSANO_DATA;
    default: return WSANO_RECOVERY;
    }
}

int FromGaiError(int err)
{
    switch (err) {
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    default: return WSANO_RECOVERY;
    }
}

// Characters that change how the text around them reads: the direction
// marks, embeddings, overrides and isolates, and controls and separators
// that break a line. None belongs in a host name.
bool Reorders(char16_t c)
{
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// A name from the hosts file or a name server as the program may show it
// inside its own lines (list, history, balloons).
QString ShownName(const char* name)
{
    QString text = QString::fromLocal8Bit(name);
    text.removeIf([](QChar c) { return Reorders(c.unicode()); });
    return text;
}
} // namespace

int WSAStartup(std::uint16_t versionRequested, WSADATA* data)
{
    if (data) {
        *data = WSADATA{};
        data->wVersion = versionRequested;
        data->wHighVersion = 0x0202;
        std::strncpy(data->szDescription, "glibc sockets", sizeof data->szDescription - 1);
        std::strncpy(data->szSystemStatus, "Running", sizeof data->szSystemStatus - 1);
    }
    ++g_startups;
    return 0;
}

int WSACleanup()
{
    // Decrements only while the count is positive; a failed compare-exchange reloads n, so a
    // concurrent change is retried and the count never goes below zero.
    int n = g_startups.load();
    while (n > 0) {
        if (g_startups.compare_exchange_weak(n, n - 1))
            return 0;
    }
    return WSANOTINITIALISED;
}

int WSAStartupCount()
{
    return g_startups.load();
}

int WSAGetLastError()
{
    return t_lastError;
}

std::uint32_t inet_addr(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.contains('\0'))
        return INADDR_NONE;
    return ::inet_addr(bytes.constData());
}

QString inet_ntoa(std::uint32_t address)
{
    char buf[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

QString gethostname()
{
    char buf[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the text stays terminated even when the name fills the buffer.
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

namespace {
std::optional<HostEntry> ResolverLookup(const QString& name)
{
    const QByteArray n = name.toLocal8Bit();
    if (n.isEmpty() || n.contains('\0')) {
        t_lastError = WSAHOST_NOT_FOUND;
        return std::nullopt;
    }
    std::vector<char> buf(2048);
    hostent he{};
    hostent* result = nullptr;
    int herr = 0;
    for (;;) {
        const int rc = ::gethostbyname_r(n.constData(), &he, buf.data(), buf.size(), &result, &herr);
        // The buffer doubles on ERANGE from 2048 bytes, e.g. 2048, 4096 and so on up to 1048576;
        // at that size the loop stops retrying.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        break;
    }
    // Only an IPv4 entry with four-byte addresses and at least one address is accepted; a name
    // found with no such address reports WSANO_DATA.
    if (!result || result->h_addrtype != AF_INET || result->h_length != 4 || !result->h_addr_list[0]) {
        t_lastError = result ? WSANO_DATA : FromHerrno(herr);
        return std::nullopt;
    }
    HostEntry entry;
    entry.Name = ShownName(result->h_name ? result->h_name : "");
    for (char** p = result->h_addr_list; *p; ++p) {
        std::uint32_t a;
        std::memcpy(&a, *p, 4);
        entry.Addresses.append(a);
    }
    t_lastError = 0;
    return entry;
}
} // namespace

std::optional<HostEntry> gethostbyname(const QString& name)
{
    std::optional<HostEntry> entry = ResolverLookup(name);
    // Only the machine's own name, matched case-insensitively, gets the adapter handling; any
    // other name returns the resolver's answer as it is.
    if (name.isEmpty() || name.compare(gethostname(), Qt::CaseInsensitive) != 0)
        return entry;
    // The PC's own name: its network's addresses, and loopback only while
    // nothing else is connected, whatever loopback the hosts file names it
    // on (Debian: "127.0.1.1 <host name>").
    if (entry) {
        QList<std::uint32_t> outside = entry->Addresses;
        // What remains keeps the resolver's order.
        outside.removeIf(IsLoopbackAddress);
        if (!outside.isEmpty()) {
            entry->Addresses = outside;
            return entry;
        }
    }
    const QList<std::uint32_t> connected = ConnectedAddresses();
    // With no connected adapters, the resolver's answer stands, loopback included, or its nullopt
    // and last error.
    if (connected.isEmpty())
        return entry;
    if (!entry)
        entry = HostEntry{ShownName(name.toLocal8Bit().constData()), {}};
    entry->Addresses = connected;
    // Clears the error that a failed resolver lookup left.
    t_lastError = 0;
    return entry;
}

std::optional<QString> gethostbyaddr(std::uint32_t address)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                                 NI_NAMEREQD);
    if (rc != 0) {
        t_lastError = FromGaiError(rc);
        return std::nullopt;
    }
    const QString name = ShownName(host);
    if (name.isEmpty()) {  // nothing but such characters: no name to show
        t_lastError = WSANO_DATA;
        return std::nullopt;
    }
    t_lastError = 0;
    return name;
}

} // namespace platform
