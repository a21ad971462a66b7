// Archiving: when it is due, where the archive goes, and what is left behind.

#include "LogTestSupport.h"

#include <QFileInfo>

#include <ctime>
#include <unistd.h>

#include <vector>

// ------------------------------------------------------------ decisions

TEST(LogArchiveDecision, DueByModeSizeAndDate)
{
    // One call of Due: the archive mode, the file's size in bytes, and the local dates of the
    // file's creation and of today, with the expected answer. The loop below fixes the size limit
    // at 1024 bytes.
    struct Case {
        const char* what;
        TLogArchiveMode mode;
        std::int64_t size;
        QDate created;  // local
        QDate today;  // local
        bool due;
    };
    const QDate d(2010, 8, 3);
    // 2^32 + 10 bytes. Its low 32 bits alone are 10, below the limit, so this case fails if the
    // size is ever cut to 32 bits.
    const std::int64_t big = (std::int64_t(1) << 32) + 10;
    // Weekly is due from the seventh counted day (created 6 days before today). Monthly is due
    // once the count reaches the length of the creation month: September 1 to 30 counts 30 of 30
    // and is due, August 1 to 30 counts 30 of 31 and is not. The February cases test the leap
    // rules: 2012 and 2000 have 29 days, 2011 and 1900 have 28.
    const std::vector<Case> cases {
        {"none, huge and old", bkNone, big, QDate(2000, 1, 1), d, false},
        {"size below the limit", bkSize, 1023, d, d, false},
        {"size at the limit", bkSize, 1024, d, d, true},
        {"size past 4 GiB", bkSize, big, d, d, true},
        {"daily, creation day", bkDaily, 0, d, d, false},
        {"daily, next day", bkDaily, 0, d, d.addDays(1), true},
        {"daily, clock set back", bkDaily, 0, d, d.addDays(-3), false},
        {"weekly, 6 days before", bkWeekly, 0, d.addDays(-6), d, true},
        {"weekly, 5 days before", bkWeekly, 0, d.addDays(-5), d, false},
        {"monthly, 29 days into a 30-day month", bkMonthly, 0, QDate(2010, 9, 1), QDate(2010, 9, 30), true},
        {"monthly, 29 days into a 31-day month", bkMonthly, 0, QDate(2010, 8, 1), QDate(2010, 8, 30), false},
        {"monthly, 28 days, February of a leap year", bkMonthly, 0, QDate(2012, 2, 1), QDate(2012, 2, 28), false},
        {"monthly, 28 days, February otherwise", bkMonthly, 0, QDate(2011, 2, 1), QDate(2011, 2, 28), true},
        {"monthly, 28 days, February 2000", bkMonthly, 0, QDate(2000, 2, 1), QDate(2000, 2, 28), false},
        {"monthly, 28 days, February 1900", bkMonthly, 0, QDate(1900, 2, 1), QDate(1900, 2, 28), true},
        {"monthly, clock set back", bkMonthly, 0, d, QDate(2009, 8, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LogArchive::Due(c.mode, c.size, 1024, c.created, c.today), c.due);
    }
    // DayCount counts both ends, so the same day is 1. A today before the creation day gives 0
    // however far back it is, which keeps a clock set back from ever making a log due.
    EXPECT_EQ(LogArchive::DayCount(d, d), 1);
    EXPECT_EQ(LogArchive::DayCount(d, d.addDays(-1)), 0);
    EXPECT_EQ(LogArchive::DayCount(d, d.addDays(-400)), 0);
}

TEST(LogArchiveDecision, FileName)
{
    // FileName keeps only the log's name after its last slash and appends "-MM-YYYY.n" from today
    // and the counter. With an empty folder the result is the bare name; otherwise it goes into
    // the folder, so "a/b/c" with "rel" becomes "rel/c-01-2011.2". Colons and backslashes stay in
    // the name.
    const std::vector<std::tuple<QString, QString, QDate, int, QString>> cases {
        {"Tarnwick.log", "/opt/tw", QDate(2010, 8, 3), 1, "/opt/tw/Tarnwick.log-08-2010.1"},
        {"/var/log/Tarnwick.log", "", QDate(2010, 12, 31), 12, "Tarnwick.log-12-2010.12"},
        {"a/b/c", "rel", QDate(2011, 1, 1), 2, "rel/c-01-2011.2"},
        {"odd:name\\x.log", "", QDate(2011, 1, 1), 3, "odd:name\\x.log-01-2011.3"},
    };
    for (const auto& [log, dir, today, n, expected] : cases)
        EXPECT_EQ(LogArchive::FileName(log, dir, today, n), expected);
}

// ------------------------------------------------------------ archiving a file

namespace {

// No line options, so each LogMsg writes only its text and CRLF. Archives go to "archive" in the
// temporary folder, which SetUp does not create.
class ArchiveFixture : public LogFixture {
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        log->SetOptions({});
        log->SetMaxSize(1024);
        log->SetArchiveDir(Path("archive"));
    }

    QString Archive(const QString& MonthYear, int n) const
    {
        // For example, "archive/test.log-08-2010.1".
        return Path(QStringLiteral("archive/test.log-%1.%2").arg(MonthYear).arg(n));
    }

    // Makes the log file at the clock's moment T, holding Content.
    void CreateLogAt(const QDateTime& T, const QString& Content)
    {
        const TLogArchiveMode mode = log->ArchiveMode();
        // Archiving is off while the old content is written, so that the file cannot be archived
        // before it exists. The clock set to T makes T the file's start.
        log->SetArchiveMode(bkNone);
        now = T;
        log->Open();
        log->WriteLine(Content);
        log->Close();
        log->SetArchiveMode(mode);
    }
};

// Runs a test step with another current directory.
class CurrentDir {
public:
    // The destructor puts the old directory back, so later steps and tests resolve relative paths
    // as before.
    explicit CurrentDir(const QString& Path) : m_old(QDir::currentPath()) { QDir::setCurrent(Path); }
    ~CurrentDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

}  // namespace

TEST_F(ArchiveFixture, SizeLimitArchivesEveryLineRightAfterTheWriteThatReachedIt)
{
    // 126 characters plus CRLF make 128 bytes per line, so the eighth line ends exactly at the
    // 1024-byte limit.
    const QString line = QString(126, u'x');
    log->Open();
    QByteArray written;
    for (int i = 0; i < 7; ++i) {
        log->LogMsg({}, {}, line);
        written += line.toUtf8() + "\r\n";
    }
    // 7 × 128 = 896 bytes, still below the limit.
    EXPECT_EQ(ReadFile(Path("test.log")).size(), 7 * 128);
    EXPECT_FALSE(QFileInfo::exists(Archive("08-2010", 1)));

    log->LogMsg({}, {}, line);  // 1024 bytes now
    written += line.toUtf8() + "\r\n";
    EXPECT_EQ(ReadFile(Archive("08-2010", 1)), written);
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray());
    // Archiving empties the file but leaves the log open, so the next line goes into the fresh
    // file without a new Open.
    EXPECT_TRUE(log->GetLogOpen());

    log->LogMsg({}, {}, QStringLiteral("after"));
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("after\r\n"));
    // "after\r\n" is 7 bytes, far below the limit, so no second archive is made.
    EXPECT_FALSE(QFileInfo::exists(Archive("08-2010", 2)));
}

TEST_F(ArchiveFixture, OversizedFileIsArchivedAtOpenBeforeTheMarker)
{
    const QByteArray old(2000, 'o');
    WriteFile(Path("test.log"), old);
    log->SetOptions({logTimestamp, logSession});
    log->Open();
    // 2000 bytes is already past the limit at Open, so the old content is archived first. The
    // session marker then starts the empty file.
    EXPECT_EQ(ReadFile(Archive("08-2010", 1)), old);
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("\r\n*** Log file opened 03/Aug/2010 12:34:56  ***\r\n"));
}

TEST_F(ArchiveFixture, CountersSkipExistingArchivesAndRestartInANewMonth)
{
    ASSERT_TRUE(QDir().mkpath(Path("archive")));
    WriteFile(Archive("08-2010", 1), "one");
    WriteFile(Archive("08-2010", 2), "two");
    WriteFile(Path("test.log"), QByteArray(1024, 'a'));
    // Counters 1 and 2 are taken, so the archive takes 3 and leaves the others as they were.
    log->Open();
    EXPECT_EQ(ReadFile(Archive("08-2010", 3)), QByteArray(1024, 'a'));
    EXPECT_EQ(ReadFile(Archive("08-2010", 1)), QByteArray("one"));
    EXPECT_EQ(ReadFile(Archive("08-2010", 2)), QByteArray("two"));
    log->Close();

    // In a new month the name carries "09-2010", and its counter starts again at 1.
    now = At(2010, 9, 1);
    WriteFile(Path("test.log"), QByteArray(1024, 'b'));
    log->Open();
    EXPECT_EQ(ReadFile(Archive("09-2010", 1)), QByteArray(1024, 'b'));
}

TEST_F(ArchiveFixture, ATakenNameIsNeverOverwritten)
{
    // A folder under the first free name: the copy refuses it.
    ASSERT_TRUE(QDir().mkpath(Archive("08-2010", 1)));
    const QByteArray content(1500, 'c');
    WriteFile(Path("test.log"), content);
    // The failed copy throws, the log stays closed, the folder is still there, and the log keeps
    // every byte.
    EXPECT_THROW(log->Open(), ELogBackupError);
    EXPECT_FALSE(log->GetLogOpen());
    EXPECT_TRUE(QFileInfo(Archive("08-2010", 1)).isDir());
    EXPECT_EQ(ReadFile(Path("test.log")), content);
}

TEST_F(ArchiveFixture, MissingArchiveParentFailsAndLeavesTheLogAlone)
{
    // The archive's parent folder does not exist and is never created, as the check at the end
    // shows.
    log->SetArchiveDir(Path("no/such"));
    const QByteArray content(1500, 'c');
    WriteFile(Path("test.log"), content);
    try {
        log->Open();
        ADD_FAILURE() << "no exception";
    } catch (const ELogBackupError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Error saving log backup"));
    }
    EXPECT_FALSE(log->GetLogOpen());
    EXPECT_EQ(ReadFile(Path("test.log")), content);

    // From a write: the line is in the file and the log stays open.
    WriteFile(Path("test.log"), QByteArray(1000, 'c'));
    log->SetMaxSize(1024);
    log->SetArchiveMode(bkNone);
    // The log is opened with archiving off; size archiving is switched back on only for the write.
    log->Open();
    log->SetArchiveMode(bkSize);
    // 1000 + 40 + 2 = 1042 bytes passes the limit. The failed archive throws only after the line
    // is in the file, and the log stays open.
    EXPECT_THROW(log->LogMsg({}, {}, QString(40, u'x')), ELogBackupError);
    EXPECT_TRUE(log->GetLogOpen());
    EXPECT_EQ(ReadFile(Path("test.log")).size(), 1042);
    EXPECT_FALSE(QFileInfo::exists(Path("no")));
}

TEST_F(ArchiveFixture, EmptyArchiveDirMeansTheCurrentDirectory)
{
    ASSERT_TRUE(QDir().mkpath(Path("cwd")) && QDir().mkpath(Path("logs")));
    // A folder of only spaces counts as empty. The archive then goes to the current directory at
    // the time of Open, not to the log's folder.
    log->SetArchiveDir(QStringLiteral("  "));
    log->SetLogFileName(Path("logs/test.log"));
    WriteFile(Path("logs/test.log"), QByteArray(1024, 'z'));
    {
        CurrentDir cwd(Path("cwd"));
        log->Open();
    }
    EXPECT_EQ(ReadFile(Path("cwd/test.log-08-2010.1")), QByteArray(1024, 'z'));
    EXPECT_EQ(ReadFile(Path("logs/test.log")), QByteArray());
}

TEST_F(ArchiveFixture, DateModesCountInTheLocalCalendar)
{
    struct Case {
        const char* what;
        TLogArchiveMode mode;
        QDateTime created;
        QDateTime opened;
        bool archived;
    };
    const std::vector<Case> cases {
        {"daily, same day", bkDaily, At(2010, 8, 3, 9), At(2010, 8, 3, 23), false},
        {"daily, next day", bkDaily, At(2010, 8, 3, 9), At(2010, 8, 4, 0, 1), true},
        // 01:00 at UTC+2 is the day before in UTC; locally it is today.
        {"daily, created after local midnight", bkDaily, At(2010, 8, 3, 1), At(2010, 8, 3, 12), false},
        {"daily, created before local midnight", bkDaily, At(2010, 8, 2, 23, 59), At(2010, 8, 3, 1), true},
        {"daily, clock set back", bkDaily, At(2010, 8, 3), At(2010, 8, 1), false},
        {"weekly, 6 days", bkWeekly, At(2010, 7, 28), At(2010, 8, 3), true},
        {"weekly, 5 days", bkWeekly, At(2010, 7, 29), At(2010, 8, 3), false},
        {"monthly, 29 days of 30", bkMonthly, At(2010, 9, 1), At(2010, 9, 30), true},
        {"monthly, 29 days of 31", bkMonthly, At(2010, 8, 1), At(2010, 8, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a log or archives, so a file from an earlier case can neither
        // count nor take the archive's name.
        QFile::remove(Path("test.log"));
        QDir(Path("archive")).removeRecursively();
        log->SetArchiveMode(c.mode);
        CreateLogAt(c.created, QStringLiteral("old\r\n"));
        now = c.opened;
        log->Open();
        log->Close();
        // The archive's month comes from the moment of opening, not of creation.
        const QString archive = Archive(FormatDateTime(QStringLiteral("mm-yyyy"), c.opened), 1);
        EXPECT_EQ(QFileInfo::exists(archive), c.archived);
        // An archived log is left empty; one not due keeps its old line.
        EXPECT_EQ(ReadFile(Path("test.log")), c.archived ? QByteArray() : QByteArray("old\r\n"));
    }
}

TEST_F(ArchiveFixture, AnArchivedLogCountsAgainFromTheArchiving)
{
    log->SetArchiveMode(bkWeekly);
    CreateLogAt(At(2010, 7, 1), QStringLiteral("july\r\n"));
    now = At(2010, 8, 3, 12, 0, 0);
    log->Open();
    EXPECT_EQ(ReadFile(Archive("08-2010", 1)), QByteArray("july\r\n"));
    // The fresh file's time is the archiving moment, so the weekly count starts again on August 3.
    EXPECT_EQ(QFileInfo(Path("test.log")).lastModified().toSecsSinceEpoch(), now.toSecsSinceEpoch());
    log->LogMsg({}, {}, QStringLiteral("august"));
    log->Close();

    // August 3 to 8 counts 6 days, which is not yet due. On August 9 the seventh day archives both
    // later lines.
    now = At(2010, 8, 8);
    Message(QStringLiteral("still counting"));
    EXPECT_FALSE(QFileInfo::exists(Archive("08-2010", 2)));
    now = At(2010, 8, 9);
    log->Open();
    EXPECT_EQ(ReadFile(Archive("08-2010", 2)), QByteArray("august\r\nstill counting\r\n"));
}

TEST_F(ArchiveFixture, AFileOfAnotherProgramCountsFromItsBirth)
{
    // No date of ours on it: its birth time (or change time) stands in.
    log->SetArchiveMode(bkWeekly);
    // The real clock's UTC date is the file's birth day, because the file is written just below.
    const QDate born = QDateTime::currentDateTimeUtc().date();
    for (int days : {5, 6}) {
        SCOPED_TRACE(days);
        QFile::remove(Path("test.log"));
        WriteFile(Path("test.log"), "foreign\r\n");
        // At 5 days after birth the count is 6 and the file stays; at 6 days the count is 7 and it
        // is archived.
        now = QDateTime(born.addDays(days), QTime(12, 0), QTimeZone::utc());
        log->Open();
        log->Close();
        // If the date has moved on, birth and clock no longer match the counts above.
        if (QDateTime::currentDateTimeUtc().date() != born)
            GTEST_SKIP() << "the test ran across midnight UTC";
        EXPECT_EQ(ReadFile(Path("test.log")).isEmpty(), days == 6);
    }
}

namespace {

// Runs a test step with the process's local time zone set to Tz.
class LocalZone {
public:
    // Whether TZ was set at all is recorded, so the destructor can unset it rather than leave it
    // empty. tzset makes the C library read the changed variable.
    explicit LocalZone(const char* Tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", Tz);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

}  // namespace

TEST_F(ArchiveFixture, DailyLogEastOfUtcIsArchivedOnlyOnTheNextLocalDay)
{
    // The system's local time two hours ahead of UTC, as the default clock
    // reads it; 01:00 local is still yesterday in UTC.
    LocalZone zone("XXX-2");
    log->SetArchiveMode(bkDaily);
    now = QDateTime(QDate(2010, 8, 3), QTime(1, 0), Qt::LocalTime);
    // This fails if the zone was not applied, which would leave the test checking nothing.
    ASSERT_EQ(now.toUTC().date(), QDate(2010, 8, 2));
    for (const char* text : {"one", "two", "three"})
        Message(QString::fromLatin1(text));
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("one\r\ntwo\r\nthree\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Path("archive")));

    now = QDateTime(QDate(2010, 8, 3), QTime(23, 59), Qt::LocalTime);
    Message(QStringLiteral("late"));
    EXPECT_FALSE(QFileInfo::exists(Path("archive")));

    // 00:30 on August 4 is a new local day, so the four earlier lines are archived once and the
    // file starts with "next day".
    now = QDateTime(QDate(2010, 8, 4), QTime(0, 30), Qt::LocalTime);
    Message(QStringLiteral("next day"));
    EXPECT_EQ(ReadFile(Archive("08-2010", 1)), QByteArray("one\r\ntwo\r\nthree\r\nlate\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Archive("08-2010", 2)));
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("next day\r\n"));
}
