// The log's file layer over POSIX file descriptors.
//
// Linux keeps no creation time that a program can set, so the moment the date
// archive modes count from is kept in the extended attribute
// "user.tarnwick.created" (ISO 8601, UTC). Where a file has none, its birth
// time stands in, and where the file system keeps no birth time, its change
// time.

#include "LogResources.h"
#include "Ulglogfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char* CreatedAttribute = "user.tarnwick.created";

// Opens Path for appending, creating it when missing; Created tells whether
// this call made it. -1 with errno set on failure.
int OpenOrCreate(const QByteArray& Path, bool& Created)
{
    // O_APPEND keeps the lines of several writers of one file apart.
    const int flags = O_RDWR | O_APPEND | O_DSYNC | O_CLOEXEC | O_NOCTTY;
    Created = false;
    // The file may vanish between the two opens; a few rounds settle that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(Path.constData(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            Created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = ::open(Path.constData(), flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
    }
    // Still racing (or a dangling link): open it the plain way.
    return ::open(Path.constData(), flags | O_CREAT, 0666);
}

bool WriteAll(int Fd, const char* Data, qsizetype Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, std::size_t(Size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}

QDateTime FromTimestamp(std::int64_t Seconds, std::uint32_t Nanoseconds)
{
    return QDateTime::fromMSecsSinceEpoch(Seconds * 1000 + Nanoseconds / 1000000, Qt::UTC);
}

}  // namespace

TLogFileStream::TLogFileStream(const QString& FileName)
    : m_fileName(FileName)
{
    // A NUL would silently cut the name short and open some other file.
    if (!FileName.contains(QChar(0)))
        m_handle = OpenOrCreate(QFile::encodeName(FileName), m_created);
    if (m_handle < 0)
        throw ELogOpenError(LogFormat(LoadLogResString(SLogCouldNotOpen), {FileName}));
    ::lseek(m_handle, 0, SEEK_END);
}

TLogFileStream::~TLogFileStream()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool TLogFileStream::Write(const QByteArray& Data)
{
    return WriteAll(m_handle, Data.constData(), Data.size());
}

std::int64_t TLogFileStream::Seek(std::int64_t Offset, int Whence)
{
    return ::lseek(m_handle, off_t(Offset), Whence);
}

bool TLogFileStream::SetEndOfFile()
{
    const off_t pos = ::lseek(m_handle, 0, SEEK_CUR);
    if (pos < 0)
        return false;
    int rc;
    do
        rc = ::ftruncate(m_handle, pos);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

std::optional<TLogFileStream::TInfo> TLogFileStream::Info() const
{
    TInfo info;
    struct statx sx {};
    QDateTime fallback;
    if (::statx(m_handle, "", AT_EMPTY_PATH, STATX_SIZE | STATX_BTIME | STATX_CTIME, &sx) == 0) {
        info.Size = std::int64_t(sx.stx_size);
        if (sx.stx_mask & STATX_BTIME)
            fallback = FromTimestamp(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        else
            fallback = FromTimestamp(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    } else {
        struct stat st {};
        if (::fstat(m_handle, &st) != 0)
            return std::nullopt;
        info.Size = std::int64_t(st.st_size);
        fallback = FromTimestamp(st.st_ctim.tv_sec, std::uint32_t(st.st_ctim.tv_nsec));
    }

    char buf[64];
    const ssize_t len = ::fgetxattr(m_handle, CreatedAttribute, buf, sizeof buf);
    if (len > 0) {
        const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(buf, len), Qt::ISODate);
        if (stamp.isValid()) {
            info.Created = stamp.toUTC();
            info.Stamped = true;
        }
    }
    if (!info.Stamped)
        info.Created = fallback;
    return info;
}

bool TLogFileStream::StampCreation(const QDateTime& Utc)
{
    const QByteArray text = Utc.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    return ::fsetxattr(m_handle, CreatedAttribute, text.constData(), std::size_t(text.size()), 0) == 0;
}

bool TLogFileStream::SetFileTimes(const QDateTime& Utc, bool RequireCreation)
{
    const std::int64_t ms = Utc.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = long(ms % 1000) * 1000000;
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000;
    }
    times[1] = times[0];
    if (::futimens(m_handle, times) != 0)
        return false;
    if (StampCreation(Utc))
        return true;
    return !RequireCreation && (errno == ENOTSUP || errno == EOPNOTSUPP);
}

bool TLogFileStream::CopyTo(const QString& Target) const
{
    if (Target.contains(QChar(0)))
        return false;
    struct stat st {};
    const mode_t mode = ::fstat(m_handle, &st) == 0 ? (st.st_mode & 0777) : 0666;
    const QByteArray target = QFile::encodeName(Target);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (out < 0)
        return false;

    bool ok = true;
    char buf[65536];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(m_handle, buf, sizeof buf, pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buf, n)) {
            ok = false;
            break;
        }
        pos += n;
    }
    // The log is emptied next: the copy has to be on the disk first.
    if (ok && ::fdatasync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(target.constData());
    return ok;
}
