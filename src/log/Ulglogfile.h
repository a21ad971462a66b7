#pragma once
// The diagnostic log: TUlmgardLogFile appends one line per message (source,
// timestamp, category, text) to a text file and archives the file by size or
// age. Not thread-safe: callers serialise their use (only Tag may be read
// from any thread).

#include "Exception.h"
#include "LogFormat.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// ---------------------------------------------------------------- errors

class ELogError : public Exception {
public:
    using Exception::Exception;
};
class ELogOpenError : public ELogError {
public:
    using ELogError::ELogError;
};
class ELogWriteError : public ELogError {
public:
    using ELogError::ELogError;
};
class ELogBackupError : public ELogError {
public:
    using ELogError::ELogError;
};

// ---------------------------------------------------------------- options

enum TLogOption : std::uint8_t { logTimestamp, logSource, logCategory, logSession };

// A set of TLogOption held in one byte: logTimestamp 1, logSource 2,
// logCategory 4, logSession 8.
class TLogOptions {
public:
    constexpr TLogOptions() = default;
    constexpr TLogOptions(std::initializer_list<TLogOption> Options)
    {
        for (TLogOption o : Options)
            m_bits |= Bit(o);
    }
    static constexpr TLogOptions FromByte(std::uint8_t Bits)
    {
        TLogOptions s;
        s.m_bits = Bits & 0x0F;
        return s;
    }
    constexpr std::uint8_t ToByte() const { return m_bits; }
    constexpr bool Contains(TLogOption Option) const { return (m_bits & Bit(Option)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    friend constexpr bool operator==(TLogOptions, TLogOptions) = default;

private:
    static constexpr std::uint8_t Bit(TLogOption o) { return std::uint8_t(1u << unsigned(o)); }
    std::uint8_t m_bits = 0;
};

enum TLogArchiveMode : std::uint8_t { bkNone, bkSize, bkDaily, bkWeekly, bkMonthly };

// ---------------------------------------------------------------- file layer

// The open log file: opened or created for reading and writing, shared with
// other writers, every write on the disk before it returns, positioned at the
// end. Closed when destroyed.
class TLogFileStream {
public:
    // Raises ELogOpenError "Could not open log file "<FileName>"".
    explicit TLogFileStream(const QString& FileName);
    ~TLogFileStream();
    TLogFileStream(const TLogFileStream&) = delete;
    TLogFileStream& operator=(const TLogFileStream&) = delete;

    int Handle() const { return m_handle; }
    const QString& FileName() const { return m_fileName; }
    // True when this open created the file.
    bool Created() const { return m_created; }

    // Appends Data at the end of the file; false when the system refused it.
    bool Write(const QByteArray& Data);
    // lseek; the resulting position, or -1.
    std::int64_t Seek(std::int64_t Offset, int Whence);
    // Cuts the file off at the current position.
    bool SetEndOfFile();

    struct TInfo {
        std::int64_t Size = 0;
        QDateTime Created;  // UTC
        bool Stamped = false;  // Created comes from our own record, not a guess
    };
    // Size and creation time of the open file; nullopt when they cannot be read.
    std::optional<TInfo> Info() const;
    // Records Utc as the file's creation time.
    bool StampCreation(const QDateTime& Utc);
    // Sets creation, last-access and last-write time to Utc. With
    // RequireCreation false a file system that keeps no record of ours is no
    // failure.
    bool SetFileTimes(const QDateTime& Utc, bool RequireCreation);
    // Copies the whole file to Target, refusing a Target that exists. On a
    // failure nothing is left under Target.
    bool CopyTo(const QString& Target) const;

private:
    QString m_fileName;
    int m_handle = -1;
    bool m_created = false;
};

// ---------------------------------------------------------------- archiving

// Pure decisions of BackupCheck, kept apart so they can be reasoned about
// (and tested) without a file.
namespace LogArchive {
// The calendar date of Moment in the time zone (or offset) of Now, the
// clock's reading: the one calendar both dates of the day count are taken in.
QDate DateIn(const QDateTime& Moment, const QDateTime& Now);
// Today's local date minus the local creation date plus one, never below 0.
int DayCount(const QDate& CreatedLocal, const QDate& TodayLocal);
// bkSize: Size at least MaxSize; bkDaily: a day count of at least 2 (made on
// an earlier day); bkWeekly: at least 7; bkMonthly: at least the days of the
// current month.
bool Due(TLogArchiveMode Mode, std::int64_t Size, std::int32_t MaxSize, const QDate& CreatedLocal,
         const QDate& TodayLocal);
// "<name part of LogFileName>-mm-yyyy.<Counter>", inside ArchiveDir unless
// that is empty.
QString FileName(const QString& LogFileName, const QString& ArchiveDir, const QDate& TodayLocal,
                 int Counter);
}  // namespace LogArchive

// ---------------------------------------------------------------- component

class TUlmgardLogFile : public QObject {
    Q_OBJECT
public:
    // An event handler; receives the component as sender.
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    // Returns the current local date and time.
    using TClock = std::function<QDateTime()>;

    explicit TUlmgardLogFile(QObject* AOwner = nullptr);
    ~TUlmgardLogFile() override;

    // The component's integer tag; safe to read from any thread.
    int Tag() const { return m_tag.load(std::memory_order_acquire); }
    void SetTag(int Value) { m_tag.store(Value, std::memory_order_release); }

    // Runs after the owner has applied the stored properties: opens the log
    // when AutoOpen is set.
    virtual void Loaded();

    void Open();
    void Close();
    bool GetLogOpen() const { return m_stream != nullptr; }

    void LogMsg(const QString& Source, const QString& Category, const QString& Msg);
    void LogMsgFmt(const QString& Source, const QString& Category, const QString& Fmt, TFormatArgs Args);
    void LogMsgRes(const QString& Source, const QString& Category, int Ident);
    void LogMsgResFmt(const QString& Source, const QString& Category, int Ident, TFormatArgs Args);
    // Builds the line of one message and writes it.
    virtual void WriteMsg(const QString& Source, const QString& Category, const QString& Msg);
    // Appends S as it is (no line end added).
    void WriteLine(const QString& S);
    // Empties the file.
    void Clear();
    // The archive test, and the archiving when it is due.
    virtual void BackupCheck();

    // Published properties.
    bool AutoOpen() const { return m_autoOpen; }
    void SetAutoOpen(bool Value) { m_autoOpen = Value; }
    TLogOptions Options() const { return m_options; }
    void SetOptions(TLogOptions Value);
    std::int32_t MaxSize() const { return m_maxSize; }
    void SetMaxSize(std::int32_t Value);
    QString LogFileName() const { return m_logFileName; }
    void SetLogFileName(const QString& Value);
    QString ArchiveDir() const { return m_archiveDir; }
    void SetArchiveDir(const QString& Value);
    TLogArchiveMode ArchiveMode() const { return m_archiveMode; }
    void SetArchiveMode(TLogArchiveMode Value);
    QString TimestampFormat() const { return m_timestampFormat; }
    void SetTimestampFormat(const QString& Value) { m_timestampFormat = Value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;

    // The clock that timestamps, markers and archiving read (default: the
    // system's local time). Its time spec decides what "local" is.
    void SetClock(TClock Clock);
    QDateTime Now() const;
    // Regional settings for "/", ":" and "mmm" (default: the system locale).
    void SetFormatSettings(const TFormatSettings& Settings) { m_formatSettings = Settings; }
    const TFormatSettings& FormatSettings() const { return m_formatSettings; }

protected:
    virtual void Opened();
    virtual void Closed();
    virtual void Change();
    TLogFileStream* Stream() const { return m_stream.get(); }

private:
    void WriteMarker(int Ident);

    std::unique_ptr<TLogFileStream> m_stream;
    TLogOptions m_options {logTimestamp, logSession};
    std::int32_t m_maxSize = 1048576;
    QString m_logFileName;
    QString m_archiveDir;
    TLogArchiveMode m_archiveMode = bkSize;
    bool m_autoOpen = false;
    QString m_timestampFormat = QStringLiteral("dd/mmm/yyyy hh:nn:ss ");
    std::atomic<int> m_tag {0};
    TClock m_clock;
    TFormatSettings m_formatSettings;
};

// Opens the log, writes one message and closes it again. A failed write
// still closes the log, so later messages do not find it left open, and the
// failure is then passed on.
void LogOneMessage(TUlmgardLogFile& Log, const QString& Source, const QString& Category, const QString& Msg);
