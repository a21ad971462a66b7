// The log-file component: line format, properties, events and failures.

#include "LogResources.h"
#include "LogTestSupport.h"

#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs Call and returns the Message of the E it throws. If Call returns normally it gives "<no
// exception>", so a test that compares against an expected message fails visibly. An exception of
// any other type passes through to the test.
template <typename E, typename F>
QString MessageOf(F&& Call)
{
    try {
        Call();
    } catch (const E& e) {
        return e.Message;
    }
    return QStringLiteral("<no exception>");
}

}  // namespace

// ------------------------------------------------------------ line format

TEST_F(LogFixture, SystemSettingsWriteTheScanWorkersLineExactly)
{
    // With the fixture's system settings the parts come in this order: source, colon, a yyyy-mm-dd
    // timestamp, the category in brackets, the message, then CRLF.
    UseSystemSettings();
    Message(QStringLiteral("Try to ping 192.168.1.7"));
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("Twick: 2010-08-03 12:34:56 [Ping Thread] Try to ping 192.168.1.7\r\n"));
}

TEST_F(LogFixture, ConstructorSettingsWriteSessionMarkersExactly)
{
    // The constructor's defaults include logSession, so Open writes a blank line and an "opened"
    // marker, and Close writes a blank line and a "closed" marker. The format "dd/mmm/yyyy
    // hh:nn:ss " ends in a space, which gives the two spaces before "***".
    log->Open();
    log->LogMsg(QStringLiteral("Twick"), QStringLiteral("Ping Thread"), QStringLiteral("Try to ping 192.168.1.7"));
    // The fixture clock moves one second, so the closing marker shows 12:34:57. That proves Close
    // reads the clock itself and does not reuse the time from Open.
    now = now.addSecs(1);
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")),
              QByteArray("\r\n"
                         "*** Log file opened 03/Aug/2010 12:34:56  ***\r\n"
                         "03/Aug/2010 12:34:56 Try to ping 192.168.1.7\r\n"
                         "\r\n"
                         "*** Log file closed 03/Aug/2010 12:34:57  ***\r\n"));
}

TEST_F(LogFixture, OptionSetsKeepTheOrderOfTheParts)
{
    struct Case {
        TLogOptions options;
        QString source;
        QString msg;
        QByteArray line;
    };
    // In this format mm is the month and nn the minutes. The trailing space separates the
    // timestamp from the next part, as "2010-08-03 12:34:56 text" shows.
    const QString ts = QStringLiteral("yyyy-mm-dd hh:nn:ss ");
    // The cases show a fixed part order whatever order the set is written in: source, timestamp,
    // category, message. An empty source still writes ": ". logSession alone adds nothing to a
    // message line. Line breaks inside a message are written exactly as given.
    const std::vector<Case> cases {
        {{}, "Twick", "text", "text\r\n"},
        {{logTimestamp}, "Twick", "text", "2010-08-03 12:34:56 text\r\n"},
        {{logCategory, logSource}, "Twick", "text", "Twick: [Cat] text\r\n"},
        {{logSource}, "", "text", ": text\r\n"},
        {{logSession}, "Twick", "text", "text\r\n"},
        {{logCategory}, "Twick", "", "[Cat] \r\n"},
        {{logTimestamp, logSource, logCategory}, "S", "a\r\nb\nc", "S: 2010-08-03 12:34:56 [Cat] a\r\nb\nc\r\n"},
    };
    log->SetArchiveMode(bkNone);
    log->SetTimestampFormat(ts);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line.constData()));
        // Removes the previous case's file so each case starts with no file. The assertion also
        // passes when the file was never there.
        ASSERT_TRUE(QFile::remove(Path("test.log")) || !QFile::exists(Path("test.log")));
        log->SetOptions(c.options);
        log->Open();
        // The file size right after Open marks where any session marker ends. all.mid(opened) is
        // then only the message line; with {logSession}, for example, the opening marker is cut
        // off and "text\r\n" remains.
        const qint64 opened = QFileInfo(Path("test.log")).size();
        log->LogMsg(c.source, QStringLiteral("Cat"), c.msg);
        // The file is read before Close, so a closing marker never enters the compared bytes.
        const QByteArray all = ReadFile(Path("test.log"));
        log->Close();
        EXPECT_EQ(all.mid(opened), c.line);
    }
}

TEST_F(LogFixture, LongAndNonAsciiMessagesAreWrittenWhole)
{
    log->SetOptions({});
    // 200000 characters checks that nothing is cut off. "Grüße" checks that text is stored as its
    // UTF-8 bytes.
    const QString longMsg(200000, u'x');
    log->Open();
    log->LogMsg({}, {}, longMsg);
    log->LogMsg({}, {}, QStringLiteral("Grüße"));
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")), longMsg.toUtf8() + "\r\n" + QStringLiteral("Grüße\r\n").toUtf8());
}

TEST_F(LogFixture, WriteLineAddsNothing)
{
    log->SetOptions({});
    log->Open();
    // WriteLine adds no parts and no CRLF, so two calls give "ab".
    log->WriteLine(QStringLiteral("a"));
    log->WriteLine(QStringLiteral("b"));
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("ab"));
}

TEST_F(LogFixture, FormattedAndTableMessages)
{
    log->SetOptions({});
    log->Open();
    // %s and %d are filled in order from the argument list.
    log->LogMsgFmt({}, {}, QStringLiteral("%s answered in %d ms"), {QStringLiteral("host"), 12});
    log->LogMsgRes({}, {}, SLogBackupError);
    // An id with no table entry writes an empty message, which leaves a bare CRLF line in the
    // expected bytes.
    log->LogMsgRes({}, {}, 9999);
    log->LogMsgResFmt({}, {}, SLogCouldNotOpen, {"x.log"});
    // A %d with a text argument throws ELogFormatError. The expected file shows nothing was
    // written for that call.
    EXPECT_THROW(log->LogMsgFmt({}, {}, QStringLiteral("%d"), {"no number"}), ELogFormatError);
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")),
              QByteArray("host answered in 12 ms\r\nError saving log backup\r\n\r\nCould not open log file \"x.log\"\r\n"));
}

TEST_F(LogFixture, ExistingFileIsAppendedToAndMissingOneCreated)
{
    log->SetOptions({});
    // The old line stays first, so opening an existing file appends to it instead of truncating
    // it.
    WriteFile(Path("test.log"), "old\r\n");
    Message(QStringLiteral("new"));
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("old\r\nnew\r\n"));

    // Names a file that does not exist yet; it is created holding only the new line.
    log->SetLogFileName(Path("fresh.log"));
    Message(QStringLiteral("first"));
    EXPECT_EQ(ReadFile(Path("fresh.log")), QByteArray("first\r\n"));
}

TEST_F(LogFixture, TwoWritersOfOneFileDoNotOverwriteEachOther)
{
    // A second logger on the same path, with both open at once. Their lines interleave in call
    // order, so each write lands at the file's current end, not at an offset either writer
    // remembered. Reading before Close also shows each line is on disk once LogMsg returns.
    TUlmgardLogFile other;
    other.SetOptions({});
    other.SetArchiveMode(bkNone);
    other.SetLogFileName(Path("test.log"));
    log->SetOptions({});
    log->SetArchiveMode(bkNone);
    log->Open();
    other.Open();
    log->LogMsg({}, {}, QStringLiteral("one"));
    other.LogMsg({}, {}, QStringLiteral("two"));
    log->LogMsg({}, {}, QStringLiteral("three"));
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

TEST_F(LogFixture, ClearEmptiesTheFileAndLaterLinesStartAtZero)
{
    log->SetOptions({});
    log->SetArchiveMode(bkNone);
    log->Open();
    log->LogMsg({}, {}, QStringLiteral("gone"));
    // Clear truncates the file while it stays open. The next line then starts at offset 0, with no
    // leftover bytes or gap before "kept".
    log->Clear();
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray());
    log->LogMsg({}, {}, QStringLiteral("kept"));
    log->Close();
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("kept\r\n"));
}

TEST_F(LogFixture, DestroyingAnOpenLogWritesTheClosingMarker)
{
    log->Open();
    // Resetting the fixture's pointer destroys the open log, and the destructor writes the closing
    // marker. The clock has not moved, so the marker shows 12:34:56.
    log.reset();
    EXPECT_TRUE(ReadFile(Path("test.log")).endsWith("*** Log file closed 03/Aug/2010 12:34:56  ***\r\n"));
}

TEST_F(LogFixture, LoadedOpensOnlyWithAutoOpen)
{
    // Loaded opens the log only when AutoOpen is set; otherwise it leaves the log closed.
    log->Loaded();
    EXPECT_FALSE(log->GetLogOpen());
    log->SetAutoOpen(true);
    log->Loaded();
    EXPECT_TRUE(log->GetLogOpen());
}

// ------------------------------------------------------------ properties

TEST(LogProperties, ConstructorValues)
{
    TUlmgardLogFile log;
    EXPECT_FALSE(log.GetLogOpen());
    EXPECT_FALSE(log.AutoOpen());
    EXPECT_EQ(log.Options(), (TLogOptions {logTimestamp, logSession}));
    EXPECT_EQ(log.Options().ToByte(), 9);
    EXPECT_EQ(log.MaxSize(), 1048576);
    EXPECT_EQ(log.LogFileName(), QString());
    EXPECT_EQ(log.ArchiveDir(), QString());
    EXPECT_EQ(log.ArchiveMode(), bkSize);
    EXPECT_EQ(log.TimestampFormat(), QStringLiteral("dd/mmm/yyyy hh:nn:ss "));
    EXPECT_EQ(log.Tag(), 0);
    EXPECT_FALSE(log.OnChange || log.OnOpen || log.OnClose);
}

TEST(LogProperties, MaxSizeRefusesValuesBelow1024)
{
    TUlmgardLogFile log;
    int changes = 0;
    log.OnChange = [&](QObject*) { ++changes; };
    // Every value below 1024, down to INT32_MIN, throws ELogError with "Invalid MaxSize value".
    // The old 1048576 stays and OnChange does not fire.
    for (std::int32_t bad : {1023, 0, -1, INT32_MIN}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MessageOf<ELogError>([&] { log.SetMaxSize(bad); }), QStringLiteral("Invalid MaxSize value"));
        EXPECT_EQ(log.MaxSize(), 1048576);
    }
    EXPECT_EQ(changes, 0);
    // 1024 is the smallest accepted value. Setting it a second time fires nothing, because the
    // value did not change.
    log.SetMaxSize(1024);
    EXPECT_EQ(log.MaxSize(), 1024);
    EXPECT_EQ(changes, 1);
    log.SetMaxSize(1024);
    EXPECT_EQ(changes, 1);
}

TEST(LogProperties, ChangeFiresOnlyWhenAValueChanges)
{
    TUlmgardLogFile log;
    std::vector<QObject*> senders;
    log.OnChange = [&](QObject* s) { senders.push_back(s); };
    // The first three calls repeat the defaults. The last three really change ArchiveDir, AutoOpen
    // and TimestampFormat, yet none of them fires OnChange either.
    log.SetOptions({logTimestamp, logSession});
    log.SetArchiveMode(bkSize);
    log.SetLogFileName(QString());
    log.SetArchiveDir(QStringLiteral("/tmp/a"));
    log.SetAutoOpen(true);
    log.SetTimestampFormat(QStringLiteral("hh"));
    EXPECT_TRUE(senders.empty());
    // Three real changes, to Options, ArchiveMode and LogFileName, fire once each, and each time
    // the sender is the log itself.
    log.SetOptions({});
    log.SetArchiveMode(bkDaily);
    log.SetLogFileName(QStringLiteral("a.log"));
    EXPECT_EQ(senders, (std::vector<QObject*> {&log, &log, &log}));
}

TEST(LogProperties, LogFileNameIsCaseSensitiveAndFixedWhileOpen)
{
    QTemporaryDir dir;
    TUlmgardLogFile log;
    log.SetArchiveMode(bkNone);
    int changes = 0;
    log.OnChange = [&](QObject*) { ++changes; };
    const QString name = dir.filePath(QStringLiteral("Tarnwick.log"));
    // The two names differ only in case, and both count as changes, so names are compared
    // case-sensitively.
    log.SetLogFileName(name);
    log.SetLogFileName(dir.filePath(QStringLiteral("tarnwick.log")));
    EXPECT_EQ(log.LogFileName(), dir.filePath(QStringLiteral("tarnwick.log")));
    EXPECT_EQ(changes, 2);

    // While the log is open, any name throws ELogError "Invalid Operation", even the current one.
    // The name and the change count stay as they were.
    log.Open();
    const int before = changes;
    for (const QString& v : {log.LogFileName(), name}) {
        EXPECT_EQ(MessageOf<ELogError>([&] { log.SetLogFileName(v); }), QStringLiteral("Invalid Operation"));
        EXPECT_EQ(log.LogFileName(), dir.filePath(QStringLiteral("tarnwick.log")));
    }
    EXPECT_EQ(changes, before);
}

TEST(LogProperties, ArchiveDirIsTrimmed)
{
    // Surrounding whitespace is trimmed, then one trailing slash is dropped. So "//" becomes "/",
    // a lone "/" becomes empty, and inner spaces stay. None of this fires OnChange.
    const std::vector<std::pair<QString, QString>> cases {
        {" /var/log/tw/ ", "/var/log/tw"},
        {"\t/var/log/tw//\r\n", "/var/log/tw/"},
        {"   ", ""},
        {"/", ""},
        {"rel", "rel"},
        {" a b ", "a b"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        TUlmgardLogFile log;
        int changes = 0;
        log.OnChange = [&](QObject*) { ++changes; };
        log.SetArchiveDir(in);
        EXPECT_EQ(log.ArchiveDir(), out);
        EXPECT_EQ(changes, 0);
    }
}

// ------------------------------------------------------------ events and states

TEST_F(LogFixture, EventsFireOncePerStateChangeAndLine)
{
    // Closing an already closed log fires nothing, and so do the second Open and the second Close.
    // OnChange fires once per line written, including each session marker. The opening marker's
    // change comes before OnOpen, and the closing marker's change before OnClose.
    std::vector<std::string> events;
    log->OnOpen = [&](QObject* s) { events.push_back(s == log.get() ? "open" : "?"); };
    log->OnClose = [&](QObject*) { events.push_back("close"); };
    log->OnChange = [&](QObject*) { events.push_back("change"); };
    log->Close();
    log->Open();
    log->Open();
    log->LogMsg({}, {}, QStringLiteral("x"));
    log->Close();
    log->Close();
    // The two markers and the message are three lines.
    EXPECT_EQ(events, (std::vector<std::string> {"change", "open", "change", "change", "close"}));
}

TEST_F(LogFixture, FailingOpenHandlerLeavesTheLogClosed)
{
    // An exception from the OnOpen handler reaches the caller of Open and leaves the log closed.
    // Once the handler is cleared, Open succeeds.
    log->OnOpen = [](QObject*) { throw Exception(QStringLiteral("handler")); };
    EXPECT_EQ(MessageOf<Exception>([&] { log->Open(); }), QStringLiteral("handler"));
    EXPECT_FALSE(log->GetLogOpen());
    log->OnOpen = nullptr;
    log->Open();
    EXPECT_TRUE(log->GetLogOpen());
}

TEST_F(LogFixture, FailingClosingMarkerKeepsTheLogOpenForAnotherTry)
{
    log->Open();
    bool fail = true;
    // OnChange fires while Close writes the closing marker. If it throws there, Close throws too
    // and the log stays open, so a later Close can write the marker and finish.
    log->OnChange = [&](QObject*) {
        if (fail)
            throw Exception(QStringLiteral("disk"));
    };
    EXPECT_THROW(log->Close(), Exception);
    EXPECT_TRUE(log->GetLogOpen());
    fail = false;
    log->Close();
    EXPECT_FALSE(log->GetLogOpen());
}

// ------------------------------------------------------------ failures

TEST_F(LogFixture, OpenFailuresNameTheFileAndLeaveTheLogClosed)
{
    // Four names that cannot be opened: a missing folder, a folder, an empty name, and a name with
    // an embedded NUL. Each must throw ELogOpenError quoting the whole name.
    const std::vector<QString> names {
        Path("missing/test.log"),  // folder does not exist
        dir.path(),  // a folder
        QString(),
        Path("nul") + QChar(0) + QStringLiteral("x"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        log->SetLogFileName(name);
        EXPECT_EQ(MessageOf<ELogOpenError>([&] { log->Open(); }), "Could not open log file \"" + name + "\"");
        EXPECT_FALSE(log->GetLogOpen());
    }
    // A failed Open creates neither the missing folder nor a file named by the text before the
    // NUL.
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    EXPECT_FALSE(QFileInfo::exists(Path("nul")));
}

namespace {

// Root may write any file but an immutable one.
bool SetImmutable(const QString& Path, bool On)
{
    // Opens the file read-only, reads its inode flags, sets or clears FS_IMMUTABLE_FL, and writes
    // the flags back. It returns false if the open or either ioctl fails, and the descriptor is
    // closed on every path after a successful open.
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

TEST_F(LogFixture, FileWithoutWriteAccessIsNotOpened)
{
    const QString name = Path("test.log");
    WriteFile(name, "kept\r\n");
    // Root ignores permission bits, so for root the file is also made immutable. If the file
    // system refuses that, the test is skipped.
    ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (::geteuid() == 0 && !SetImmutable(name, true))
        GTEST_SKIP() << "cannot take write access from root here";
    // Undo clears the immutable flag when the test ends, even after a failed expectation, so the
    // temporary folder can be removed. Its result is ignored.
    struct Undo {
        QString name;
        ~Undo() { SetImmutable(name, false); }
    } undo {name};
    // Open is refused with the quoted name, and the file's existing content stays byte for byte.
    EXPECT_EQ(MessageOf<ELogOpenError>([&] { log->Open(); }), "Could not open log file \"" + name + "\"");
    EXPECT_FALSE(log->GetLogOpen());
    EXPECT_EQ(ReadFile(name), QByteArray("kept\r\n"));
}

TEST_F(LogFixture, WritingOrClearingWhileClosedIsRefused)
{
    // While the log is closed, every write call throws ELogWriteError, Clear throws ELogError, and
    // BackupCheck throws an Exception. The file on disk stays untouched throughout.
    WriteFile(Path("test.log"), "kept\r\n");
    EXPECT_EQ(MessageOf<ELogWriteError>([&] { log->LogMsg(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")); }),
              QStringLiteral("Invalid Operation"));
    EXPECT_THROW(log->LogMsgFmt({}, {}, QStringLiteral("%d"), {1}), ELogWriteError);
    EXPECT_THROW(log->LogMsgRes({}, {}, SLogBackupError), ELogWriteError);
    EXPECT_THROW(log->WriteLine(QStringLiteral("x")), ELogWriteError);
    EXPECT_EQ(MessageOf<ELogError>([&] { log->Clear(); }), QStringLiteral("Invalid Operation"));
    EXPECT_THROW(log->BackupCheck(), Exception);
    EXPECT_EQ(ReadFile(Path("test.log")), QByteArray("kept\r\n"));
}

TEST_F(LogFixture, AWriteTheDiskRefusesIsReported)
{
    log->SetOptions({});
    log->SetArchiveMode(bkNone);
    // Opening /dev/full succeeds, but on Linux every write to it fails with ENOSPC. With no
    // options, Open writes nothing, so only LogMsg meets the failure.
    log->SetLogFileName(QStringLiteral("/dev/full"));
    int changes = 0;
    log->Open();
    // The handler is set after Open. The failed write fires no OnChange and leaves the log open.
    log->OnChange = [&](QObject*) { ++changes; };
    EXPECT_EQ(MessageOf<ELogWriteError>([&] { log->LogMsg({}, {}, QStringLiteral("x")); }),
              QStringLiteral("Could not write log file \"/dev/full\""));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log->GetLogOpen());
}
