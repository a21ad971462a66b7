// The atomic file save and the clean-up after saves that were killed.
#include "AtomicSave.h"

#include "Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

QString ErrorText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

[[noreturn]] void Fail(const QString& action, const QString& path, const QString& why, FileFault fault = {})
{
    throw FileError(action, path, why, fault);
}

// What a file that is not a regular one is (mode from stat).
FileFault::Kind FaultOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return FileFault::Directory;
    if (S_ISFIFO(mode))
        return FileFault::NamedPipe;
    if (S_ISSOCK(mode))
        return FileFault::Socket;
    if (S_ISCHR(mode))
        return FileFault::CharacterDevice;
    if (S_ISBLK(mode))
        return FileFault::BlockDevice;
    return FileFault::NotRegular;
}

QString KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    switch (FaultOf(mode)) {
    case FileFault::Directory: return QStringLiteral("a directory");
    case FileFault::NamedPipe: return QStringLiteral("a named pipe (FIFO)");
    case FileFault::Socket: return QStringLiteral("a socket");
    case FileFault::CharacterDevice: return QStringLiteral("a character device");
    case FileFault::BlockDevice: return QStringLiteral("a block device");
    default: return QStringLiteral("not a regular file");
    }
}

[[noreturn]] void FailNotRegular(const QString& action, const QString& path, mode_t mode)
{
    Fail(action, path, QStringLiteral("it is %1, not a regular file").arg(KindOf(mode)), {FaultOf(mode)});
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A temporary file or folder is locked (flock) by whoever uses it, for as
// long as it does; the lock goes with the process, however it ends. One that
// can be locked is nobody's any more.
bool Abandoned(const QByteArray& path, bool folder, qint64 ageSeconds)
{
    const int fd = ::open(path.constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Where the file system keeps no locks, only age tells: a save takes
    // seconds, and the settings' folder lives while they are read or written.
    if (!abandoned && errno != EWOULDBLOCK)
        abandoned = ageSeconds >= 3600;
    ::close(fd);
    return abandoned;
}

// Whether `rest` (a name after "<target>.") is a temporary name of `kind`:
// the kind, "-" and letters or digits.
bool IsTemporaryName(const QString& rest, const QString& kind)
{
    if (!rest.startsWith(kind + QLatin1Char('-')) || rest.size() == kind.size() + 1)
        return false;
    for (qsizetype i = kind.size() + 1; i < rest.size(); ++i)
        if (!(rest[i].isDigit() || (rest[i].unicode() < 128 && rest[i].isLetter())))
            return false;
    return true;
}

// "tmp" and up to seven digits or small letters: what earlier versions left.
bool IsOldTemporary(const QString& rest)
{
    if (!rest.startsWith(QLatin1String("tmp")) || rest.size() < 4 || rest.size() > 10)
        return false;
    for (qsizetype i = 3; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    return true;
}

} // namespace

QString SaveTarget(const QString& path)
{
    QByteArray current = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return QFile::decodeName(current);
        if (links == kMaxLinkChain)
            Fail(QStringLiteral("Cannot follow"), path, ErrorText(ELOOP));
        // Only the user's own links and root's are followed. Another user's
        // link, even in a folder of his own (which he may have made in a
        // folder open to all), could send the save to a file of his choosing.
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            const QString link = links == 0 ? QStringLiteral("it is a symbolic link that")
                                            : QStringLiteral("the symbolic link %1 on its way")
                                                  .arg(QFile::decodeName(current));
            Fail(QStringLiteral("Cannot write"), path,
                 QStringLiteral("%1 belongs to another user (uid %2), neither to you nor to root, and is not followed")
                     .arg(link)
                     .arg(st.st_uid),
                 {FileFault::ForeignLink, st.st_uid});
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            Fail(QStringLiteral("Cannot follow"), path, ErrorText(errno));
        if (n >= target.size())
            Fail(QStringLiteral("Cannot follow"), path, ErrorText(ENAMETOOLONG));
        target.truncate(n);
        current = target.startsWith('/') ? target : FolderOf(current) + '/' + target;
    }
}

QString FileKind(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return KindOf(st.st_mode);
}

void RequireRegularFileOrNothing(const QString& action, const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        FailNotRegular(action, path, st.st_mode);
}

QString TemporaryName(const QString& target, const QString& kind, const QString& unique)
{
    return QStringLiteral("%1.%2-%3").arg(target, kind, unique);
}

int HoldTemporary(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int RemoveStaleSaveFiles(const QString& path)
{
    QString target;
    try {
        target = SaveTarget(path);
    } catch (const Exception&) {
        return 0;
    }
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        const QByteArray full = folder + '/' + entry->d_name;
        struct stat st {};
        // Only our own things, never through a link.
        if (::lstat(full.constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        const qint64 age = now - st.st_mtime;
        if (S_ISREG(st.st_mode)
            && ((IsTemporaryName(rest, QStringLiteral("tmp")) && Abandoned(full, false, age))
                || (IsOldTemporary(rest) && age >= 3600))) {
            removed += ::unlink(full.constData()) == 0;
        } else if (S_ISDIR(st.st_mode) && IsTemporaryName(rest, QStringLiteral("work")) && Abandoned(full, true, age)) {
            removed += QDir(QFile::decodeName(full)).removeRecursively();
        }
    }
    ::closedir(dir);
    return removed;
}

void SaveFileAtomically(const QString& path, const QByteArray& data)
{
    // QSaveFile is not used: Qt 6.4's commits a file cut short by a failed
    // write (file size limit, full disk) and reports success.
    const QString targetPath = SaveTarget(path);
    const QByteArray target = QFile::encodeName(targetPath);
    auto fail = [&](const char* what, int err) {
        Fail(QString::fromLatin1(what), path, ErrorText(err), {FileFault::System, 0, err});
    };

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            FailNotRegular(QStringLiteral("Cannot replace"), path, old.st_mode);
        // A write-protected file stays protected; replacing it by rename
        // would bypass that.
        if (::access(target.constData(), W_OK) != 0)
            fail("Cannot write", errno);
    }

    // A name a later start recognises, and removes when this process is
    // killed before the rename.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const QString unique = QString::number(QRandomGenerator::global()->generate(), 36);
        temp = QFile::encodeName(TemporaryName(targetPath, QStringLiteral("tmp"), unique));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail("Cannot create", errno);
    // Held until the file has its name: a start-up's clean-up leaves it be.
    ::flock(fd, LOCK_EX | LOCK_NB);

    auto abandon = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(what, err);
    };
    // The user's own file keeps its mode. In place of another user's (root
    // saving a user's file, or a file in a folder open to all) the new file
    // gets the narrower of the old mode and this user's default: the file
    // opens to nobody it was closed to, and one that was writable by
    // everyone is not left so. The default is what the kernel gave the new
    // file (umask, or the folder's default ACL).
    if (exists) {
        mode_t mode = old.st_mode & 07777;
        if (old.st_uid != ::geteuid()) {
            struct stat fresh {};
            if (::fstat(fd, &fresh) != 0)
                abandon("Cannot create", errno);
            mode = old.st_mode & fresh.st_mode & 0777;
        }
        if (::fchmod(fd, mode) != 0)
            abandon("Cannot create", errno);
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon("Cannot write", n < 0 ? errno : EIO);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        abandon("Cannot write", errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        abandon("Cannot replace", errno);
    // Make the rename itself durable.
    const int dfd = ::open(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // Everything was on the disk before the rename; a late error still tells.
    if (::close(fd) != 0)
        fail("Cannot write", errno);
}

} // namespace Files
