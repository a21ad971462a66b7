#include "Ulglogfile.h"

#include "LogResources.h"

#include <QFile>

#include <climits>
#include <sys/stat.h>

namespace {

QString Res(int Ident)
{
    return LoadLogResString(Ident);
}

// Removes every leading and trailing character below 33 (blanks, controls).
QString TrimLow(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < 33)
        ++b;
    while (e > b && s[e - 1].unicode() < 33)
        --e;
    return s.mid(b, e - b);
}

bool IsDirectory(const QString& Path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when something other than a folder exists under Path.
bool IsTaken(const QString& Path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

TUlmgardLogFile::TUlmgardLogFile(QObject* AOwner)
    : QObject(AOwner)
    , m_formatSettings(TFormatSettings::System())
{
}

TUlmgardLogFile::~TUlmgardLogFile()
{
    // A destructor cannot pass a failure on; the stream closes the file anyway.
    try {
        Close();
    } catch (...) {
    }
}

void TUlmgardLogFile::Loaded()
{
    if (m_autoOpen)
        Open();
}

void TUlmgardLogFile::Open()
{
    if (m_stream)
        return;
    m_stream = std::make_unique<TLogFileStream>(m_logFileName);
    // A new file counts its age from now.
    if (m_stream->Created())
        m_stream->StampCreation(Now().toUTC());
    try {
        BackupCheck();
        if (m_options.Contains(logSession))
            WriteMarker(SLogFileOpened);
        Opened();
    } catch (...) {
        m_stream.reset();
        throw;
    }
}

void TUlmgardLogFile::Close()
{
    if (!m_stream)
        return;
    if (m_options.Contains(logSession))
        WriteMarker(SLogFileClosed);
    m_stream.reset();
    Closed();
}

void TUlmgardLogFile::WriteMarker(int Ident)
{
    const QString time = FormatDateTime(m_timestampFormat, Now(), m_formatSettings);
    WriteLine(QStringLiteral("\r\n") + LogFormat(Res(Ident), {time}) + QStringLiteral("\r\n"));
}

void TUlmgardLogFile::LogMsg(const QString& Source, const QString& Category, const QString& Msg)
{
    WriteMsg(Source, Category, Msg);
}

void TUlmgardLogFile::LogMsgFmt(const QString& Source, const QString& Category, const QString& Fmt,
                                TFormatArgs Args)
{
    LogMsg(Source, Category, LogFormat(Fmt, Args, m_formatSettings));
}

void TUlmgardLogFile::LogMsgRes(const QString& Source, const QString& Category, int Ident)
{
    LogMsg(Source, Category, Res(Ident));
}

void TUlmgardLogFile::LogMsgResFmt(const QString& Source, const QString& Category, int Ident, TFormatArgs Args)
{
    LogMsg(Source, Category, LogFormat(Res(Ident), Args, m_formatSettings));
}

void TUlmgardLogFile::WriteMsg(const QString& Source, const QString& Category, const QString& Msg)
{
    QString line;
    if (m_options.Contains(logSource))
        line += Source + QStringLiteral(": ");
    if (m_options.Contains(logTimestamp))
        line += FormatDateTime(m_timestampFormat, Now(), m_formatSettings);
    if (m_options.Contains(logCategory))
        line += u'[' + Category + QStringLiteral("] ");
    line += Msg;
    line += QStringLiteral("\r\n");
    WriteLine(line);
}

void TUlmgardLogFile::WriteLine(const QString& S)
{
    if (!m_stream)
        throw ELogWriteError(Res(SLogInvalidOperation));
    // A line the disk did not take is reported, not passed off as written.
    if (!m_stream->Write(S.toUtf8()))
        throw ELogWriteError(LogFormat(Res(SLogCouldNotWrite), {m_logFileName}));
    Change();
    BackupCheck();
}

void TUlmgardLogFile::Clear()
{
    if (!m_stream || m_stream->Seek(0, SEEK_SET) != 0 || !m_stream->SetEndOfFile())
        throw ELogError(Res(SLogInvalidOperation));
    Change();
}

void TUlmgardLogFile::BackupCheck()
{
    if (!m_stream)
        throw Exception(QStringLiteral("Assertion failed: BackupCheck on a closed log"));
    if (m_archiveMode == bkNone)
        return;

    const std::optional<TLogFileStream::TInfo> info = m_stream->Info();
    if (!info || !info->Created.isValid())
        throw ELogBackupError(Res(SLogBackupError));
    const bool dateMode = m_archiveMode != bkSize;
    // A guessed date (the change time moves with every write) is pinned
    // the first time it counts.
    if (dateMode && !info->Stamped)
        m_stream->StampCreation(info->Created);

    const QDateTime now = Now();
    const QDate today = now.date();
    // Both dates in the clock's own calendar: a UTC date against a local one
    // would make a file created after local midnight east of UTC a day old.
    const QDate created = LogArchive::DateIn(info->Created, now);
    if (!LogArchive::Due(m_archiveMode, info->Size, m_maxSize, created, today))
        return;

    const QString dir = TrimLow(m_archiveDir);
    if (!dir.isEmpty() && !IsDirectory(dir))
        ::mkdir(QFile::encodeName(dir).constData(), 0777);  // a failure shows in the copy

    QString target;
    for (int n = 1; n < INT_MAX; ++n) {
        target = LogArchive::FileName(m_logFileName, dir, today, n);
        if (!IsTaken(target))
            break;
    }
    // Copied through the open handle, so it is the very file emptied below
    // even if the name now leads elsewhere.
    if (!m_stream->CopyTo(target))
        throw ELogBackupError(Res(SLogBackupError));
    Clear();
    if (!m_stream->SetFileTimes(Now().toUTC(), dateMode))
        throw ELogBackupError(Res(SLogBackupError));
}

void TUlmgardLogFile::Opened()
{
    if (OnOpen)
        OnOpen(this);
}

void TUlmgardLogFile::Closed()
{
    if (OnClose)
        OnClose(this);
}

void TUlmgardLogFile::Change()
{
    if (OnChange)
        OnChange(this);
}

void TUlmgardLogFile::SetOptions(TLogOptions Value)
{
    if (Value == m_options)
        return;
    m_options = Value;
    Change();
}

void TUlmgardLogFile::SetMaxSize(std::int32_t Value)
{
    if (Value == m_maxSize)
        return;
    if (Value < 1024)
        throw ELogError(Res(SLogInvalidMaxSize));
    m_maxSize = Value;
    Change();
}

void TUlmgardLogFile::SetLogFileName(const QString& Value)
{
    if (m_stream)
        throw ELogError(Res(SLogInvalidOperation));
    // File names differ in letter case here: "a.log" and "A.log" are two files.
    if (Value == m_logFileName)
        return;
    m_logFileName = Value;
    Change();
}

void TUlmgardLogFile::SetArchiveDir(const QString& Value)
{
    if (Value == m_archiveDir)
        return;
    QString dir = TrimLow(Value);
    if (dir.endsWith(u'/'))
        dir.chop(1);
    m_archiveDir = dir;
}

void TUlmgardLogFile::SetArchiveMode(TLogArchiveMode Value)
{
    if (Value == m_archiveMode)
        return;
    m_archiveMode = Value;
    Change();
}

void TUlmgardLogFile::SetClock(TClock Clock)
{
    m_clock = std::move(Clock);
}

QDateTime TUlmgardLogFile::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void LogOneMessage(TUlmgardLogFile& Log, const QString& Source, const QString& Category, const QString& Msg)
{
    Log.Open();
    try {
        Log.LogMsg(Source, Category, Msg);
    } catch (...) {
        try {
            Log.Close();
        } catch (...) {
            // The write's failure is the one worth reporting.
        }
        throw;
    }
    Log.Close();
}
