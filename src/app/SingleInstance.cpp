#include "SingleInstance.h"

#include "AppInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long one request waits for the running copy's answer; a copy that is
// busy for longer is asked again.
constexpr int kAnswerMs = 2000;
// Between two attempts of a start that found the lock taken.
constexpr int kRetryMs = 100;
// A peer that does not say what it wants within this time is dropped.
constexpr int kPeerMs = 5000;
// The longest request is "show\n".
constexpr qint64 kMaxRequest = 16;

// A folder only this user can enter, and he can write in: not a link, owned
// by the user, closed to group and others.
bool PrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0
           && ::access(name.constData(), W_OK | X_OK) == 0;
}

// The private folder "tarnwick-runtime" in the cache folder `cache`, made
// when missing; empty when it cannot be had there.
QString PrivateFolderIn(const QString& cache)
{
    if (!QDir::isAbsolutePath(cache) || !QDir().mkpath(cache))
        return {};
    const QString folder = cache + QStringLiteral("/tarnwick-runtime");
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return PrivateFolder(folder) ? folder : QString();
}

struct ClaimFolder {
    QString Path;
    // Set where the folder may be seen from other machines too (a home
    // folder on a network file system): their claims are their own.
    QString Host;
};

ClaimFolder UserRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && PrivateFolder(runtime))
        return {runtime, {}};
    // No session folder (a start from su, ssh or cron): a private folder in
    // the user's cache, $XDG_CACHE_HOME, or else (or where that cannot be
    // used) ~/.cache. Both lie where no other user can make a name first;
    // not /tmp, where another user could make the folder first and so
    // switch the claim off.
    const QString home = qEnvironmentVariable("HOME");
    const QString homeCache = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
    for (const QString& cache : {qEnvironmentVariable("XDG_CACHE_HOME"), homeCache})
        if (const QString folder = PrivateFolderIn(cache); !folder.isEmpty())
            return {folder, QSysInfo::machineHostName()};
    return {};
}

// The name part both files share: from the user, the program's folder and,
// for a folder other machines may share, the host.
QString KeyOf(const QString& programFolder, const QString& host)
{
    QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    QByteArray identity = QByteArray::number(::geteuid()) + '\n' + QFile::encodeName(folder);
    if (!host.isEmpty())
        identity += '\n' + host.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

bool SocketNameFits(const QString& socketPath)
{
    return size_t(QFile::encodeName(socketPath).size()) < sizeof(sockaddr_un::sun_path);
}

// Sends `request` to the running copy and waits up to `waitMs` for its "ok".
bool Ask(const QString& socketPath, const QByteArray& request, int waitMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    if (path.isEmpty() || !SocketNameFits(socketPath))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    // A full backlog (a copy that has stopped serving) refuses at once
    // rather than blocking.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        QByteArray reply;
        QElapsedTimer timer;
        timer.start();
        while (!reply.contains('\n') && reply.size() < kMaxRequest) {
            const qint64 left = waitMs - timer.elapsed();
            if (left <= 0)
                break;
            pollfd p {fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[kMaxRequest];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;  // closed without an answer: the copy is ending
            reply.append(buffer, n);
        }
        answered = reply == "ok\n";
    }
    ::close(fd);
    return answered;
}

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, const QString& runtimeFolder)
{
    const ClaimFolder folder = runtimeFolder.isEmpty() ? UserRuntimeFolder() : ClaimFolder{runtimeFolder, {}};
    if (folder.Path.isEmpty())
        return;
    const QString base = folder.Path + QStringLiteral("/Tarnwick-") + KeyOf(programFolder, folder.Host);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Lock SingleInstance::TryLock()
{
    if (m_lockFd >= 0)
        return Lock::Held;
    // The lock file stays: removing it would let two starts lock two
    // different files of the same name.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return err == EWOULDBLOCK ? Lock::Taken : Lock::Unavailable;
    }
    m_lockFd = fd;
    return Lock::Held;
}

SingleInstance::Outcome SingleInstance::Claim(bool bringForward, int boundMs)
{
    // Nowhere to keep the claim: better two copies than none, but said.
    if (m_lockPath.isEmpty()) {
        std::fprintf(stderr,
                     "%s: the second-copy check is off: no private folder for it ($XDG_RUNTIME_DIR, "
                     "$XDG_CACHE_HOME/tarnwick-runtime or ~/.cache/tarnwick-runtime)\n",
                     qPrintable(kApplicationTitle));
        return Outcome::First;
    }
    const QByteArray request = bringForward ? QByteArrayLiteral("show\n") : QByteArrayLiteral("stay\n");
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A lock file that cannot be made or locked at all: run without
        // the claim.
        const Lock lock = TryLock();
        if (lock == Lock::Unavailable)
            std::fprintf(stderr, "%s: the second-copy check is off: cannot lock %s: %s\n",
                         qPrintable(kApplicationTitle), qPrintable(m_lockPath), std::strerror(errno));
        if (lock != Lock::Taken)
            return Outcome::First;
        // A runtime folder too deep for a socket's name: the running copy
        // cannot be asked.
        if (!SocketNameFits(m_socketPath))
            return Outcome::NoAnswer;
        const qint64 left = boundMs - timer.elapsed();
        if (Ask(m_socketPath, request, int(std::clamp<qint64>(left, 0, kAnswerMs))))
            return Outcome::HandedOver;
        if (timer.elapsed() >= boundMs)
            return Outcome::NoAnswer;
        QThread::msleep(kRetryMs);
    }
}

std::unique_ptr<QLocalServer> SingleInstance::Listen(std::function<void()> bringForward) const
{
    if (m_lockFd < 0)
        return nullptr;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Left by a copy that did not end in order; only the lock's holder may
    // remove it.
    QLocalServer::removeServer(m_socketPath);
    if (!server->listen(m_socketPath))
        return nullptr;
    QLocalServer* const s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [s, bringForward] {
        while (QLocalSocket* peer = s->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QTimer::singleShot(kPeerMs, peer, [peer] { peer->abort(); });
            const auto serve = [peer, bringForward] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kMaxRequest)
                        peer->abort();
                    return;
                }
                QObject::disconnect(peer, &QLocalSocket::readyRead, nullptr, nullptr);
                const QByteArray request = peer->readLine(kMaxRequest).trimmed();
                peer->write("ok\n");
                peer->disconnectFromServer();
                if (request == "show" && bringForward)
                    bringForward();
            };
            QObject::connect(peer, &QLocalSocket::readyRead, peer, serve);
            if (peer->bytesAvailable() > 0)
                serve();
        }
    });
    return server;
}
