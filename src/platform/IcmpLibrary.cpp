/*
 * Locates, loads and unloads the ICMP service library with dlopen, dlsym and dlclose, and tells
 * why no ICMP socket can be opened. The load path is the override from SetIcmpLibraryPath while it
 * is non-empty, else the program's folder joined with the library file name. A mutex guards the
 * override so it can be set and read from different threads.
 */
#include "IcmpLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
QMutex g_pathMutex;
QString g_pathOverride;
} // namespace

QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the folder comes from the canonical target of /proc/self/exe,
    // the running executable's link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString IcmpLibraryPath()
{
    {
        // The lock covers only the read of the override; the default path is built after the block
        // releases it.
        QMutexLocker lock(&g_pathMutex);
        if (!g_pathOverride.isEmpty())
            return g_pathOverride;
    }
    return ProgramDir() + QLatin1Char('/') + QLatin1String(IcmpLibraryFileName);
}

void SetIcmpLibraryPath(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_pathOverride = path;
}

void* LoadIcmpLibrary()
{
    // A path with a "/" keeps dlopen from searching anywhere else.
    const QByteArray path = QFile::encodeName(IcmpLibraryPath());
    // RTLD_NOW resolves every symbol at load, so a library lacking one fails here; RTLD_LOCAL
    // keeps its symbols from resolving later loads.
    return ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(void* library, const char* name)
{
    return library ? ::dlsym(library, name) : nullptr;
}

void FreeLibrary(void* library)
{
    if (library)
        ::dlclose(library);
}

namespace {

// 0 when a socket of `type` opens, else its errno.
int IcmpSocketError(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

QString IcmpSocketRefusal()
{
    const int datagram = IcmpSocketError(SOCK_DGRAM);
    const int raw = IcmpSocketError(SOCK_RAW);
    if (datagram == 0 || raw == 0)
        return {};
    // The group range matters only when both kinds are refused for permission; any other failure
    // reports the raw socket's error text.
    const bool denied = (datagram == EACCES || datagram == EPERM) && (raw == EACCES || raw == EPERM);
    if (!denied)
        return QStringLiteral("cannot open an ICMP socket: %1").arg(QString::fromLocal8Bit(std::strerror(raw)));
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    const QString range = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).simplified() : QString();
    return QStringLiteral("this user may open neither a ping socket (net.ipv4.ping_group_range is \"%1\", which "
                          "holds none of the user's groups) nor a raw socket (that needs root or CAP_NET_RAW), so no "
                          "echo can be sent. To let all users open ping sockets, as Debian 13 does, put the line "
                          "\"net.ipv4.ping_group_range = 0 2147483647\" in a file in /etc/sysctl.d and run "
                          "\"sudo sysctl --system\" (scripts/run.sh does so with sudo).")
        .arg(range);
}

} // namespace platform
