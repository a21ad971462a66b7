// The real program in the lab's scanner namespace (run by run-in-lab.sh),
// offscreen, with a narrow range and a short timeout in its stored settings:
// what a user finds afterwards in "history.dat" and "Tarnwick.log", and how
// it ends when asked to close.

#include "LabEnv.h"
#include "LabProgram.h"

#include "Graphics.h"

#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

using namespace labprogram;

namespace {

// The lab's hosts lie at .11 to .14; the range takes one silent address on
// either side.
constexpr int kFirst = 10;
constexpr int kLast = 15;
constexpr int kTimeout = 100;
// Generous: a pass over six addresses takes well under a second.
constexpr int kWaitMs = 20000;

const QString kStartup = QStringLiteral("Das Programm wurde gestartet.");
const QString kShutdown = QStringLiteral("Das Programm wurde beendet.");
const QString kDashes = QString(35, QLatin1Char('-'));

QString Address(int hostNumber)
{
    return lab::Prefix() + QString::number(hostNumber);
}

int HostNumber(int labHost)
{
    return lab::HostIp(labHost).section(QLatin1Char('.'), 3).toInt();
}

QString NewUnknown(int labHost)
{
    return QStringLiteral("Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(lab::ListedName(labHost));
}

QString Logoff(int labHost)
{
    return QStringLiteral("Der Computer %1 hat sich von Ihrem Netzwerk abgemeldet").arg(lab::ListedName(labHost));
}

QString Try(int hostNumber)
{
    return QStringLiteral("Try to ping ") + Address(hostNumber);
}

QString Success(int hostNumber)
{
    return QStringLiteral("Ping successful ") + Address(hostNumber);
}

// The history's lines as text without their stamps (the dash line as it
// is), and what is wrong with their form: every entry starts with a bold
// black stamp of a moment between `from` and now, followed by its text,
// regular, in the colour of its kind.
struct History {
    QStringList Texts;
    QStringList Faults;
};

std::optional<TColor> ColourOf(const QString& text)
{
    if (text.startsWith(QStringLiteral("Der unbekannte Computer ")))
        return clRed;
    if (text.startsWith(QStringLiteral("Der Computer ")))
        return clBlue;
    if (text == kStartup || text == kShutdown)
        return clBlack;
    return std::nullopt;
}

History ReadHistory(const QString& path, const QDateTime& from)
{
    // "yyyy.mm.dd hh:nn:ss: ", the time separator being the locale's.
    static const QRegularExpression stamp(
        QStringLiteral(R"(^(\d{4}\.\d\d\.\d\d \d\d)\D(\d\d)\D(\d\d): $)"));
    const QDateTime to = QDateTime::currentDateTime();
    History history;
    const QList<Rtf::Line> lines = HistoryLines(path);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Rtf::Line& line = lines[i];
        const QString where = QStringLiteral("line %1 \"%2\": ").arg(i).arg(line.Text());
        if (line.Text() == kDashes) {
            history.Texts << kDashes;
            continue;
        }
        const QRegularExpressionMatch m =
            line.Runs.isEmpty() ? QRegularExpressionMatch() : stamp.match(line.Runs.first().Text);
        if (!m.hasMatch()) {
            history.Faults << where + QStringLiteral("no stamp");
            history.Texts << line.Text();
            continue;
        }
        const QDateTime when = QDateTime::fromString(
            m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') + m.captured(3),
            QStringLiteral("yyyy.MM.dd HH:mm:ss"));
        if (!when.isValid() || when < from.addSecs(-1) || when > to.addSecs(1))
            history.Faults << where + QStringLiteral("stamp not the time of the run");
        const Rtf::Run& prefix = line.Runs.first();
        if (prefix.Bold != true || prefix.Color.value_or(clBlack) != clBlack)
            history.Faults << where + QStringLiteral("stamp not bold black");
        const std::optional<TColor> wanted = ColourOf(line.Text().mid(prefix.Text.size()));
        QString text;
        for (qsizetype r = 1; r < line.Runs.size(); ++r) {
            const Rtf::Run& run = line.Runs[r];
            text += run.Text;
            if (run.Bold.value_or(false) || !wanted || run.Color.value_or(clBlack) != *wanted)
                history.Faults << where + QStringLiteral("text not regular in its colour");
        }
        history.Texts << text;
    }
    return history;
}

void ExpectOrderlyClose(const CloseResult& close, int timeout)
{
    EXPECT_TRUE(close.Ended) << "the program did not end within " << close.Milliseconds << " ms of SIGTERM";
    EXPECT_TRUE(close.NormalExit);
    EXPECT_EQ(close.ExitCode, 0);
    EXPECT_LE(close.Milliseconds, CloseBoundMs(timeout)) << "close took " << close.Milliseconds << " ms";
}

// The lines every logged run begins with.
QStringList StartupTexts(const Settings& s)
{
    return {QString(46, QLatin1Char('-')),
            QStringLiteral("Entering IP thread"),
            QStringLiteral("Get own IP address"),
            QStringLiteral("Own IP is ") + lab::ScannerIp(),
            QStringLiteral("IPRange is ") + lab::Prefix(),
            QStringLiteral("Set progress bar min: %1").arg(s.IPStart),
            QStringLiteral("Set progress bar max: %1").arg(s.IPEnd),
            QStringLiteral("Enter IP range check")};
}

class LabProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
        for (int h = 1; h <= lab::HostCount(); ++h)
            ASSERT_TRUE(HostNumber(h) > kFirst && HostNumber(h) < kLast) << "lab layout changed";
        ASSERT_TRUE(m_inst.Ok()) << "could not install the program in a temporary folder";
        m_started = QDateTime::currentDateTime();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            m_inst.KeepOnFailure();
            std::cerr << "program folder kept: " << m_inst.Folder().toStdString() << "\n";
        }
        // Leave the lab as the next test expects it.
        for (int h = 1; h <= lab::HostCount(); ++h) {
            if (m_changed.contains(h)) {
                lab::Slow(h, 0);
                lab::HostUp(h);
            }
        }
    }

    void Down(int h)
    {
        m_changed << h;
        ASSERT_TRUE(lab::HostDown(h));
    }
    void Up(int h) { ASSERT_TRUE(lab::HostUp(h)); }
    void Slow(int h, int ms)
    {
        m_changed << h;
        ASSERT_TRUE(lab::Slow(h, ms));
    }

    // Started with "-log"; fails the test when the stored range is not the
    // one the start-up log reports. Without `write` the run finds the
    // settings as the last run stored them.
    void Start(ProgramRun& run, const Settings& s, bool write = true)
    {
        if (write) {
            ASSERT_TRUE(m_inst.WriteSettings(s));
        }
        ASSERT_TRUE(run.Start());
        const QStringList startup = StartupTexts(s);
        ASSERT_TRUE(run.WaitForLog([&](const QList<LogLine>& l) { return l.size() >= startup.size(); }, kWaitMs))
            << "no start-up in the log:" << Dump(run.Log());
        ASSERT_EQ(Texts(run.Log()).mid(0, startup.size()), startup)
            << "start-up messages, or the stored settings not honoured:" << Dump(run.Log());
    }

    Installation m_inst;
    QSet<int> m_changed;
    QDateTime m_started;
};

// Hosts arrive with their names, one leaves and comes back; a SIGTERM
// closes in order; the history holds what the user saw, in order and in
// its colours; the log has a line per step.
TEST_F(LabProgram, ArrivalsDeparturesLogAndOrderlyClose)
{
    const Settings s{kFirst, kLast, kTimeout};
    ProgramRun run(m_inst);
    ASSERT_NO_FATAL_FAILURE(Start(run, s));

    // The first pass: everyone answers but the two silent ends.
    QStringList firstPass;
    for (int n = kFirst; n <= kLast; ++n) {
        firstPass << Try(n);
        if (n > kFirst && n < kLast)
            firstPass << Success(n);
    }
    firstPass << QStringLiteral("Enter IP range check");
    const qsizetype afterStartup = StartupTexts(s).size();
    ASSERT_TRUE(run.WaitForLog([&](const QList<LogLine>& l) { return l.size() >= afterStartup + firstPass.size(); },
                               kWaitMs));
    ASSERT_EQ(Texts(run.Log()).mid(afterStartup, firstPass.size()), firstPass) << Dump(run.Log());

    // Bravo is unplugged: a step at .12 begun after that, and the step after
    // it (so the departure has been handed over).
    const int bravo = 2;
    ASSERT_NO_FATAL_FAILURE(Down(bravo));
    qsizetype mark = run.Log().size();
    ASSERT_TRUE(run.WaitForTexts({Try(HostNumber(bravo)), Try(HostNumber(bravo) + 1)}, mark, kWaitMs))
        << Dump(run.Log(), mark);
    // Unanswered while down.
    EXPECT_LT(IndexOf(Texts(run.Log()), Success(HostNumber(bravo)), mark), 0) << Dump(run.Log(), mark);

    ASSERT_NO_FATAL_FAILURE(Up(bravo));
    mark = run.Log().size();
    ASSERT_TRUE(run.WaitForTexts({Success(HostNumber(bravo)), Try(HostNumber(bravo) + 1)}, mark, kWaitMs))
        << Dump(run.Log(), mark);

    const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
    ExpectOrderlyClose(close, kTimeout);

    const History history = ReadHistory(m_inst.HistoryFile(), m_started);
    QStringList expected{kStartup};
    for (int h = 1; h <= lab::HostCount(); ++h)
        expected << NewUnknown(h);
    expected << Logoff(bravo) << NewUnknown(bravo) << kShutdown << kDashes;
    EXPECT_EQ(history.Texts, expected) << Dump(HistoryLines(m_inst.HistoryFile()));
    EXPECT_EQ(history.Faults, QStringList()) << Dump(HistoryLines(m_inst.HistoryFile()));

    // The whole log: every line in the line format and ended by CR LF, the
    // start-up once, then passes that try every address in order, each
    // success right after its try.
    int badEndings = 0;
    const QList<LogLine> log = ReadLog(m_inst.LogFile(), &badEndings);
    EXPECT_EQ(badEndings, 0);
    for (const LogLine& line : log) {
        EXPECT_TRUE(line.Ok && line.Source == QStringLiteral("Twick")) << line.Raw.toStdString();
        EXPECT_EQ(line.Category, line.Text.startsWith(QLatin1Char('-')) ? QStringLiteral("Startup")
                                                                         : QStringLiteral("Ping Thread"))
            << line.Raw.toStdString();
    }
    const QStringList texts = Texts(log);
    int next = kFirst;
    int passes = 0;
    for (qsizetype i = afterStartup - 1; i < texts.size(); ++i) {
        const QString& t = texts[i];
        if (t == QStringLiteral("Enter IP range check")) {
            EXPECT_TRUE(next == kFirst || next == kLast + 1) << "pass cut short before line " << i;
            next = kFirst;
            ++passes;
        } else if (t.startsWith(QStringLiteral("Try to ping "))) {
            EXPECT_EQ(t, Try(next)) << "line " << i;
            ++next;
        } else {
            EXPECT_TRUE(t == Success(next - 1) && texts[i - 1] == Try(next - 1)) << "line " << i << ": "
                                                                                  << t.toStdString();
        }
    }
    EXPECT_GE(passes, 3);
}

// A close while the worker waits for a late host's echo: the worker
// finishes that address and starts no other, the program ends in order, and
// the history keeps every entry written before the close.
TEST_F(LabProgram, CloseInTheMiddleOfAPassKeepsEveryEntryUpToIt)
{
    // Bravo answers after 600 ms, inside a 1000 ms timeout: the close comes
    // while its echo, or the second echo of its lookup, is under way.
    const int timeout = 1000;
    const int bravo = 2;
    ASSERT_NO_FATAL_FAILURE(Slow(bravo, 600));
    const Settings s{kFirst, kLast, timeout};
    ProgramRun run(m_inst);
    ASSERT_NO_FATAL_FAILURE(Start(run, s));

    ASSERT_TRUE(run.WaitForTexts({Success(HostNumber(1)), Success(HostNumber(bravo))}, 0, kWaitMs))
        << Dump(run.Log());
    const qsizetype mark = run.Log().size();
    const CloseResult close = run.Terminate(CloseBoundMs(timeout) + 10000);
    ExpectOrderlyClose(close, timeout);
    std::cout << "close in the middle of a pass took " << close.Milliseconds << " ms\n";

    // Nothing after the address in hand.
    EXPECT_LT(IndexOf(Texts(run.Log()), Try(HostNumber(bravo) + 1), mark), 0) << Dump(run.Log(), mark);

    // Bravo's own arrival is handed over while the close waits for the
    // worker, after the history was written: it may or may not be there.
    History history = ReadHistory(m_inst.HistoryFile(), m_started);
    history.Texts.removeOne(NewUnknown(bravo));
    EXPECT_EQ(history.Texts, QStringList({kStartup, NewUnknown(1), kShutdown, kDashes}))
        << Dump(HistoryLines(m_inst.HistoryFile()));
    EXPECT_EQ(history.Faults, QStringList());
}

// The longest close: the worker is in the 3000 ms echo of a lookup that
// will not be answered (bravo answered late and was unplugged before its
// second answer came). The close waits for it and still ends in order
// within the bound.
TEST_F(LabProgram, CloseDuringAnUnansweredLookupEchoEndsWithinTheBound)
{
    const int timeout = 1000;
    const int bravo = 2;
    ASSERT_NO_FATAL_FAILURE(Slow(bravo, 600));
    const Settings s{kFirst, kLast, timeout};
    ProgramRun run(m_inst);
    ASSERT_NO_FATAL_FAILURE(Start(run, s));

    ASSERT_TRUE(run.WaitForTexts({Success(HostNumber(bravo))}, 0, kWaitMs)) << Dump(run.Log());
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    ASSERT_NO_FATAL_FAILURE(Down(bravo));
    const qint64 unplugged = sinceAnswer.elapsed();
    ASSERT_LT(unplugged, 600) << "bravo was unplugged too late for its second answer";
    const CloseResult close = run.Terminate(CloseBoundMs(timeout) + 10000);
    ExpectOrderlyClose(close, timeout);
    std::cout << "close during the lookup's echo took " << close.Milliseconds << " ms (" << unplugged
              << " ms after the answer)\n";
    // The worker finished the echo in hand (what makes this the longest close).
    EXPECT_GE(unplugged + close.Milliseconds, 3000 - 200) << "the lookup's echo was cut off or answered";

    History history = ReadHistory(m_inst.HistoryFile(), m_started);
    history.Texts.removeOne(NewUnknown(bravo));
    EXPECT_EQ(history.Texts, QStringList({kStartup, NewUnknown(1), kShutdown, kDashes}))
        << Dump(HistoryLines(m_inst.HistoryFile()));
    EXPECT_EQ(history.Faults, QStringList());
}

// A second run in the same folder loads the first run's history, keeps it
// as it was, text and formats, and appends its own; it sweeps the range the
// first run stored at its close.
TEST_F(LabProgram, SecondRunKeepsTheFirstRunsHistory)
{
    // Alpha alone: a pass is one address.
    const int alpha = 1;
    const Settings s{HostNumber(alpha), HostNumber(alpha), kTimeout};
    const QStringList oneRun{kStartup, NewUnknown(alpha), kShutdown, kDashes};

    QList<Rtf::Line> first;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(m_inst.LogFile());
        ProgramRun run(m_inst);
        ASSERT_NO_FATAL_FAILURE(Start(run, s, round == 1));
        // A full pass after the arrival: its hand-off is done.
        ASSERT_TRUE(run.WaitForTexts({Success(HostNumber(alpha)), QStringLiteral("Enter IP range check")},
                                     StartupTexts(s).size(), kWaitMs))
            << Dump(run.Log());
        ExpectOrderlyClose(run.Terminate(CloseBoundMs(kTimeout) + 10000), kTimeout);

        const History history = ReadHistory(m_inst.HistoryFile(), m_started);
        EXPECT_EQ(history.Faults, QStringList());
        const QList<Rtf::Line> lines = HistoryLines(m_inst.HistoryFile());
        if (round == 1) {
            ASSERT_EQ(history.Texts, oneRun) << Dump(lines);
            first = lines;
        } else {
            EXPECT_EQ(history.Texts, oneRun + oneRun) << Dump(lines);
            ASSERT_GE(lines.size(), first.size());
            EXPECT_TRUE(lines.mid(0, first.size()) == first) << "first run's lines changed:" << Dump(lines);
        }
    }
}

// A stored range whose end lies below its start: the program keeps
// running, its worker makes empty passes without trying any address, and a
// SIGTERM still closes it in order.
TEST_F(LabProgram, InvertedRangeKeepsRunningAndClosesInOrder)
{
    const Settings s{20, 10, kTimeout};
    ProgramRun run(m_inst);
    ASSERT_TRUE(m_inst.WriteSettings(s));
    ASSERT_TRUE(run.Start());

    const QString check = QStringLiteral("Enter IP range check");
    ASSERT_TRUE(run.WaitForLog([&](const QList<LogLine>& l) { return Texts(l).count(check) >= 3; }, kWaitMs))
        << Dump(run.Log());
    ASSERT_TRUE(run.Running());

    const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
    ExpectOrderlyClose(close, kTimeout);

    const QStringList texts = Texts(run.Log());
    EXPECT_EQ(texts.mid(0, 5), StartupTexts(s).mid(0, 5)) << Dump(run.Log());
    for (const QString& t : texts)
        EXPECT_FALSE(t.startsWith(QStringLiteral("Try to ping "))) << t.toStdString();

    const History history = ReadHistory(m_inst.HistoryFile(), m_started);
    EXPECT_EQ(history.Texts, QStringList({kStartup, kShutdown, kDashes}))
        << Dump(HistoryLines(m_inst.HistoryFile()));
    EXPECT_EQ(history.Faults, QStringList());
}

// A damaged "history.dat" (one unbroken line, zeros, nothing but line
// breaks) neither keeps the window from coming up nor the sweep from
// starting; its lines are kept, and it is not saved back larger than its
// empty lines need.
TEST_F(LabProgram, DamagedHistoryStartsTheSweepAndIsKept)
{
    constexpr qsizetype kSize = 4 * 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray data;
        qsizetype linesBefore;  // lines kept ahead of the run's own
        qsizetype savedAtMost;
    };
    const Case cases[] = {
        {"one unbroken line", QByteArray(kSize, 'a'), 1, kSize + 4096},
        {"zeros", QByteArray(kSize, '\0'), 0, 4096},
        {"line feeds", QByteArray(kSize, '\n'), kSize, 2 * kSize + 4096},
    };
    const int alpha = 1;
    const Settings s{HostNumber(alpha), HostNumber(alpha), kTimeout};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        QFile::remove(m_inst.LogFile());
        {
            QFile file(m_inst.HistoryFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(tc.data), tc.data.size());
        }
        ProgramRun run(m_inst);
        ASSERT_NO_FATAL_FAILURE(Start(run, s));
        ASSERT_TRUE(run.WaitForTexts({Success(HostNumber(alpha)), QStringLiteral("Enter IP range check")},
                                     StartupTexts(s).size(), kWaitMs))
            << Dump(run.Log());
        ExpectOrderlyClose(run.Terminate(CloseBoundMs(kTimeout) + 10000), kTimeout);

        QFile saved(m_inst.HistoryFile());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_LE(saved.size(), tc.savedAtMost);
        const Rtf::Content content = Rtf::Read(saved.readAll());
        ASSERT_EQ(content.Lines.size(), tc.linesBefore + 4);
        if (tc.linesBefore == 1) {
            EXPECT_EQ(content.Lines[0].Text(), QString::fromLatin1(tc.data));
        }
        QStringList own;
        for (qsizetype i = tc.linesBefore; i < content.Lines.size(); ++i)
            own << content.Lines[i].Text();
        EXPECT_TRUE(own[0].endsWith(kStartup)) << own.join(u'|').toStdString();
        EXPECT_TRUE(own[1].endsWith(NewUnknown(alpha)));
        EXPECT_TRUE(own[2].endsWith(kShutdown));
        EXPECT_EQ(own[3], kDashes);
    }
}

// A termination request ends the program also while it waits for the user
// or cannot save: a start-up box that nobody answers is dismissed and the
// close goes on in order; a history that cannot be written is reported on
// standard error and in the log, the old file stays and the exit status
// says so.
TEST_F(LabProgram, TerminationEndsThroughABoxAtStartUpAndThroughAFailedSave)
{
    struct Case {
        const char* What;
        // A folder of this name stands where a file should be; for a failed
        // save, another user's link (a folder would fail to load and be left
        // alone, not saved).
        const char* Blocked;
        int ExitCode;
    };
    const Case cases[] = {
        {"the log cannot be opened: the start-up's box waits", "Tarnwick.log", 0},
        {"the history cannot be written", "history.dat", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        ASSERT_TRUE(inst.WriteSettings(Settings{kFirst, kFirst, kTimeout}));
        const QString blocked = inst.Folder() + QLatin1Char('/') + QLatin1String(c.Blocked);
        if (c.ExitCode == 0) {
            ASSERT_TRUE(QDir().mkdir(blocked));
        } else {
            ASSERT_EQ(::symlink("planted-target", QFile::encodeName(blocked).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(blocked).constData(), 65534, 65534), 0);
        }
        ProgramRun run(inst);
        ASSERT_TRUE(run.Start());
        // Time to reach the box, or the sweep.
        QThread::msleep(2000);
        ASSERT_TRUE(run.Running());

        const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
        EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
        EXPECT_TRUE(close.NormalExit);
        EXPECT_EQ(close.ExitCode, c.ExitCode);
        EXPECT_TRUE(c.ExitCode == 0 ? QFileInfo(blocked).isDir() : QFileInfo(blocked).isSymLink());

        QFile output(inst.Folder() + QStringLiteral("/output.txt"));
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        const QString printed = QString::fromLocal8Bit(output.readAll());
        if (c.ExitCode == 0) {
            const History history = ReadHistory(inst.HistoryFile(), m_started);
            EXPECT_EQ(history.Texts, QStringList({kStartup, kShutdown, kDashes}))
                << Dump(HistoryLines(inst.HistoryFile()));
        } else {
            EXPECT_TRUE(printed.contains(QStringLiteral("Tarnwick: "))) << printed.toStdString();
            EXPECT_TRUE(printed.contains(QStringLiteral("history.dat"))) << printed.toStdString();
            const QList<LogLine> log = run.Log();
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last().Category, QStringLiteral("Shutdown")) << Dump(log);
            EXPECT_TRUE(log.last().Text.contains(QStringLiteral("history.dat"))) << Dump(log);
        }
    }
}

// A friendly list that cannot be replaced costs nothing else at a SIGTERM:
// the run's history and the settings are saved all the same, standard
// error and the log name the list, and the exit status says that a save
// failed. The list is another user's link, which no save follows, root's
// neither: as root and as an ordinary user.
TEST_F(LabProgram, TerminationWithAnUnsavableFriendlyListStillSavesTheHistoryAndTheSettings)
{
    const User nobody = OrdinaryUser();
    ASSERT_TRUE(nobody.Ok);
    constexpr uid_t kOther = 65533;  // neither root nor the ordinary user
    for (const std::optional<User>& user : {std::optional<User>(), std::optional<User>(nobody)}) {
        SCOPED_TRACE(user ? "as an ordinary user" : "as root");
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        const Settings s{kFirst, kFirst, kTimeout};
        ASSERT_TRUE(inst.WriteSettings(s));
        if (user) {
            ASSERT_TRUE(GiveTo(inst, *user));
        }
        const QString list = inst.Folder() + QStringLiteral("/whitelist.dat");
        const QString theirs = list + QStringLiteral("-theirs");
        const QByteArray content = "Old,10.9.9.9\r\n";
        {
            QFile file(theirs);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content), content.size());
        }
        ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(list).constData()), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(list).constData(), kOther, kOther), 0);

        ProgramRun run(inst, user);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForTexts(StartupTexts(s), 0, kWaitMs)) << Dump(run.Log());
        const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
        EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
        EXPECT_TRUE(close.NormalExit);
        EXPECT_EQ(close.ExitCode, 1);

        const History history = ReadHistory(inst.HistoryFile(), m_started);
        EXPECT_EQ(history.Texts, QStringList({kStartup, kShutdown, kDashes}))
            << Dump(HistoryLines(inst.HistoryFile()));
        QFile settings(inst.SettingsFile());
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_TRUE(settings.readAll().contains("\nFormVersion=0\n"));

        QFile output(inst.Folder() + QStringLiteral("/output.txt"));
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        const QStringList reported = QString::fromLocal8Bit(output.readAll())
                                         .split(QLatin1Char('\n'))
                                         .filter(QStringLiteral("konnte nicht gespeichert werden"));
        EXPECT_EQ(reported.size(), 1) << reported.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(reported.value(0).startsWith(QStringLiteral("Tarnwick: Die Datei %1 ").arg(list)))
            << reported.value(0).toStdString();
        const QList<LogLine> log = run.Log();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last().Category, QStringLiteral("Shutdown")) << Dump(log);
        EXPECT_TRUE(log.last().Text.contains(list)) << Dump(log);

        EXPECT_TRUE(QFileInfo(list).isSymLink());
        QFile kept(theirs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
    }
}

// Qt's own options ("-reverse", "-style NAME") come out of argv when Qt
// starts; the switch is what the process got first, so "-log" after them
// has no effect.
TEST_F(LabProgram, QtsOwnOptionsInFrontLeaveTheSwitchWithoutEffect)
{
    const QList<QStringList> argumentLists{{QStringLiteral("-reverse"), QStringLiteral("-log")},
                                           {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-log")}};
    for (const QStringList& arguments : argumentLists) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        ASSERT_TRUE(inst.WriteSettings(Settings{kFirst, kFirst, kTimeout}));
        ProgramRun run(inst);
        ASSERT_TRUE(run.Start(arguments));
        QThread::msleep(2000);
        ExpectOrderlyClose(run.Terminate(CloseBoundMs(kTimeout) + 10000), kTimeout);
        // The run happened (its history says so) and wrote no log.
        EXPECT_EQ(ReadHistory(inst.HistoryFile(), m_started).Texts, QStringList({kStartup, kShutdown, kDashes}));
        EXPECT_FALSE(QFile::exists(inst.LogFile()));
    }
}

} // namespace
