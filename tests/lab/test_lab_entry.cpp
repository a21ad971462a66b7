// The program entry run for real, in the lab's scanner namespace: a SIGTERM
// while the start-up's "ICMP ERROR" box waits, and a second start while a
// copy runs (offscreen; and on a private X desktop with a notification area,
// where the running copy's window must come back from the tray).

#include "LabEnv.h"
#include "LabProgram.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace labprogram;

namespace {

constexpr int kTimeout = 100;
constexpr int kWaitMs = 20000;
// A second start has nothing to do but ask; far less than this.
constexpr int kSecondStartMs = 5000;

const QString kStartup = QStringLiteral("Das Programm wurde gestartet.");
const QString kShutdown = QStringLiteral("Das Programm wurde beendet.");
const QString kCheck = QStringLiteral("Enter IP range check");

// One silent address per pass keeps every close short.
Settings Quiet()
{
    const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
    return Settings{silent, silent, kTimeout};
}

// A start of the program that is expected to end by itself.
struct Ending {
    bool Ended = false;
    bool NormalExit = false;
    int ExitCode = -1;
    QString Output;
};

Ending RunToEnd(const Installation& inst, const QStringList& args, int ms, const QProcessEnvironment& extra = {},
                const QStringList& unset = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), inst.ConfigDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), inst.RuntimeDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(extra);
    for (const QString& name : unset)
        env.remove(name);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(inst.Folder());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(inst.ProgramPath(), args);
    Ending run;
    if (!process.waitForStarted(10000))
        return run;
    run.Ended = process.waitForFinished(ms);
    if (!run.Ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.NormalExit = process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// What a file holds and when it was last written; empty for a missing one.
QString Snapshot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest) + QLatin1Char(' ')
        + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
        + QString::number(QFileInfo(path).size());
}

qsizetype CountOf(const QList<LogLine>& log, const QString& text)
{
    return Texts(log).count(text);
}

// The history's entries without their stamps.
QStringList HistoryTexts(const QString& path)
{
    QStringList texts;
    for (const Rtf::Line& line : HistoryLines(path)) {
        const QString text = line.Text();
        const qsizetype stamp = text.indexOf(QStringLiteral(": "));
        texts << (stamp < 0 ? text : text.mid(stamp + 2));
    }
    return texts;
}

class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
        ASSERT_TRUE(m_inst.Ok()) << "could not install the program in a temporary folder";
        ASSERT_TRUE(m_inst.WriteSettings(Quiet()));
    }

    void TearDown() override
    {
        if (HasFailure()) {
            m_inst.KeepOnFailure();
            std::cerr << "program folder kept: " << m_inst.Folder().toStdString() << "\n";
        }
    }

    // Started with "-log"; waits until its worker sweeps.
    void StartSweeping(ProgramRun& run, qsizetype starts = 1)
    {
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForLog(
            [&](const QList<LogLine>& l) {
                const QStringList texts = Texts(l);
                return texts.count(QStringLiteral("Entering IP thread")) >= starts
                    && texts.lastIndexOf(kCheck) > texts.lastIndexOf(QStringLiteral("Entering IP thread"));
            },
            kWaitMs))
            << Dump(run.Log());
    }

    static void ExpectOrderlyClose(ProgramRun& run)
    {
        const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
        EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
        EXPECT_TRUE(close.NormalExit);
        EXPECT_EQ(close.ExitCode, 0);
    }

    Installation m_inst;
};

// The window's probe shows its box while the window is built, before the
// start-up; a SIGTERM then dismisses it, and the program ends as the box
// ends it: at once, with the box's failure status, having stored nothing.
TEST_F(Entry, SigtermWhileTheStartUpIcmpBoxWaitsEndsTheProgramAsTheBoxWould)
{
    ASSERT_TRUE(QFile::remove(m_inst.Folder() + QStringLiteral("/libtarnwick-icmp.so")));
    const QString settings = Snapshot(m_inst.SettingsFile());
    ProgramRun run(m_inst);
    ASSERT_TRUE(run.Start({}));
    // Before the program catches SIGTERM the signal's default action would
    // end it; on a loaded machine that moment may come late.
    ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(run.Pid()); }, kWaitMs)) << "SIGTERM never caught";
    // Time to reach the box; a signal that comes earlier waits for it.
    QThread::msleep(1500);
    ASSERT_TRUE(run.Running());

    const CloseResult close = run.Terminate(5000);
    EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
    EXPECT_TRUE(close.NormalExit);
    EXPECT_EQ(close.ExitCode, EXIT_FAILURE);
    EXPECT_FALSE(QFile::exists(m_inst.HistoryFile()));
    EXPECT_EQ(Snapshot(m_inst.SettingsFile()), settings);
}

// A SIGTERM that comes after the close has stored everything finds nothing
// left to do: the program ends with the close's status, not by the signal.
TEST_F(Entry, SigtermAgainAfterTheSavesKeepsTheClosesExitStatus)
{
    const auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(m_inst.SettingsFile()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // The last moments of the program are short: a few tries.
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        ProgramRun run(m_inst);
        ASSERT_NO_FATAL_FAILURE(StartSweeping(run, trial + 1));
        const ino_t before = inode();
        // The settings are the close's last save, written as a new file.
        const CloseResult close =
            run.TerminateTwice(CloseBoundMs(kTimeout) + 10000, [&] { return inode() != before; });
        ASSERT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
        EXPECT_TRUE(close.NormalExit) << "ended by the second SIGTERM";
        EXPECT_EQ(close.ExitCode, 0);
        EXPECT_EQ(HistoryTexts(m_inst.HistoryFile()).filter(kShutdown).size(), trial + 1);
    }
}

// While a copy runs, a start from the same folder, with any switch, ends at
// once and quietly, and reads or writes nothing of the running copy's.
TEST_F(Entry, ASecondStartEndsAtOnceAndLeavesTheRunningCopysFilesAlone)
{
    {
        QFile history(m_inst.HistoryFile());
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write("an earlier line\n");
        QFile friendly(m_inst.Folder() + QStringLiteral("/whitelist.dat"));
        ASSERT_TRUE(friendly.open(QIODevice::WriteOnly));
        friendly.write("Friend,198.18.0.99\r\n");
    }
    ProgramRun first(m_inst);
    ASSERT_NO_FATAL_FAILURE(StartSweeping(first));

    const QStringList watched{m_inst.HistoryFile(), m_inst.Folder() + QStringLiteral("/whitelist.dat"),
                              m_inst.SettingsFile()};
    QStringList before;
    for (const QString& file : watched)
        before << Snapshot(file);
    const QStringList entries = QDir(m_inst.Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("-min")}, QStringList{QStringLiteral("-log")}}) {
        SCOPED_TRACE(("arguments: " + args.join(QLatin1Char(' '))).toStdString());
        const Ending second = RunToEnd(m_inst, args, kSecondStartMs);
        EXPECT_TRUE(second.Ended) << "a second copy kept running";
        EXPECT_TRUE(second.NormalExit);
        EXPECT_EQ(second.ExitCode, 0);
        EXPECT_EQ(second.Output, QString());
        EXPECT_TRUE(first.Running());
    }

    QStringList after;
    for (const QString& file : watched)
        after << Snapshot(file);
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(m_inst.Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
    const QList<LogLine> log = first.Log();
    EXPECT_EQ(CountOf(log, QString(46, QLatin1Char('-'))), 1) << Dump(log);
    EXPECT_EQ(CountOf(log, QStringLiteral("Entering IP thread")), 1) << Dump(log);

    ExpectOrderlyClose(first);
    EXPECT_EQ(HistoryTexts(m_inst.HistoryFile()),
              QStringList({QStringLiteral("an earlier line"), kStartup, kShutdown, QString(35, QLatin1Char('-'))}));
}

// A copy that was killed leaves its socket behind but no claim: the next
// start runs, and serves the starts after it.
TEST_F(Entry, AKilledCopysLeftoversDoNotKeepTheNextStartFromRunningOrServing)
{
    {
        ProgramRun killed(m_inst);
        ASSERT_NO_FATAL_FAILURE(StartSweeping(killed));
        killed.Kill();
        ASSERT_FALSE(killed.Running());
    }
    const QStringList leftovers = QDir(m_inst.RuntimeDir()).entryList({QStringLiteral("*.socket")}, QDir::System);
    EXPECT_EQ(leftovers.size(), 1) << leftovers.join(u' ').toStdString();

    ProgramRun next(m_inst);
    ASSERT_NO_FATAL_FAILURE(StartSweeping(next, 2));
    const Ending third = RunToEnd(m_inst, {}, kSecondStartMs);
    EXPECT_TRUE(third.Ended) << "a third copy kept running";
    EXPECT_EQ(third.ExitCode, 0);
    EXPECT_TRUE(next.Running());
    ExpectOrderlyClose(next);
}

// The claim is the folder's: a copy installed elsewhere runs beside it, in
// the same user's session.
TEST_F(Entry, CopiesInTwoFoldersRunSideBySide)
{
    Installation other;
    ASSERT_TRUE(other.Ok());
    ASSERT_TRUE(other.WriteSettings(Quiet()));
    ProgramRun first(m_inst);
    ProgramRun beside(other);
    beside.SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), m_inst.RuntimeDir());
    ASSERT_NO_FATAL_FAILURE(StartSweeping(first));
    ASSERT_NO_FATAL_FAILURE(StartSweeping(beside));
    EXPECT_TRUE(first.Running());
    ExpectOrderlyClose(beside);
    ExpectOrderlyClose(first);
}

// Started from su, ssh or cron, without a session's runtime folder: the
// claim is kept in the user's own cache folder. Another user who made the
// folder of the old fallback's name in the shared temporary folder, open to
// all, does not switch it off: a second start still hands over and ends.
TEST_F(Entry, WithoutARuntimeFolderAnotherUsersFolderDoesNotSwitchTheClaimOff)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString taken = tmp.filePath(QStringLiteral("tarnwick-runtime-%1").arg(::geteuid()));
    ASSERT_TRUE(QDir().mkdir(taken));
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 01777), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("HOME"), m_inst.Folder());
    const QStringList unset{QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_CACHE_HOME")};

    ProgramRun first(m_inst);
    for (const QString& name : env.keys())
        first.SetEnvironment(name, env.value(name));
    for (const QString& name : unset)
        first.UnsetEnvironment(name);
    ASSERT_NO_FATAL_FAILURE(StartSweeping(first));

    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("-min")}}) {
        SCOPED_TRACE(("arguments: " + args.join(QLatin1Char(' '))).toStdString());
        const Ending second = RunToEnd(m_inst, args, kSecondStartMs, env, unset);
        EXPECT_TRUE(second.Ended) << "a second copy kept running";
        EXPECT_TRUE(second.NormalExit);
        EXPECT_EQ(second.ExitCode, 0);
        EXPECT_EQ(second.Output, QString());
        EXPECT_TRUE(first.Running());
    }
    const QDir claim(m_inst.Folder() + QStringLiteral("/.cache/tarnwick-runtime"));
    EXPECT_EQ(claim.entryList({QStringLiteral("Tarnwick-*.lock")}).size(), 1);
    EXPECT_TRUE(QDir(taken).isEmpty());
    const QList<LogLine> log = first.Log();
    EXPECT_EQ(CountOf(log, QStringLiteral("Entering IP thread")), 1) << Dump(log);
    ExpectOrderlyClose(first);
}

// --- On a desktop with a notification area ---------------------------------

QString Output(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The windows of process `pid` that the window manager shows: a window
// hidden in the tray is withdrawn, so it is on neither list.
int ShownWindows(qint64 pid)
{
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    const QString clients = Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    int shown = 0;
    for (auto it = id.globalMatch(clients.section(QLatin1Char('#'), 1)); it.hasNext();) {
        const QString window = it.next().captured();
        const QString owner = Output(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_PID")});
        if (owner.section(QLatin1Char('='), 1).trimmed() != QString::number(pid))
            continue;
        if (Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable")))
            ++shown;
    }
    return shown;
}


class DesktopEntry : public Entry {
protected:
    void SetUp() override
    {
        if (qgetenv("TARNWICK_DESKTOP") != "tray")
            GTEST_SKIP() << "needs an X desktop with a notification area (tests/desktop/with-desktop.sh --tray)";
        // The panel starts beside the test: without it "-min" would leave
        // the window on the taskbar.
        ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        Entry::SetUp();
    }
};

TEST_F(DesktopEntry, ASecondStartBringsTheWindowBackFromTheTrayAndOneWithMinLeavesItThere)
{
    QProcessEnvironment desktop;
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ProgramRun first(m_inst);
    first.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(first.Start({QStringLiteral("-min")}));
    // Shown at first, in the tray about a second later. On a loaded machine
    // the second of showing may pass between two looks: what counts is that
    // it ends up hidden.
    WaitUntil([&] { return ShownWindows(first.Pid()) == 1; }, kWaitMs);
    ASSERT_TRUE(WaitUntil([&] { return ShownWindows(first.Pid()) == 0; }, kWaitMs));

    const Ending quiet = RunToEnd(m_inst, {QStringLiteral("-min")}, kSecondStartMs, desktop);
    EXPECT_TRUE(quiet.Ended) << "a second copy kept running";
    EXPECT_EQ(quiet.ExitCode, 0);
    QThread::msleep(1500);
    EXPECT_EQ(ShownWindows(first.Pid()), 0);

    const Ending forward = RunToEnd(m_inst, {}, kSecondStartMs, desktop);
    EXPECT_TRUE(forward.Ended) << "a second copy kept running";
    EXPECT_EQ(forward.ExitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return ShownWindows(first.Pid()) == 1; }, 5000));
    // It stays: the start-up's hiding is long over.
    QThread::msleep(1500);
    EXPECT_EQ(ShownWindows(first.Pid()), 1);

    ExpectOrderlyClose(first);
}

} // namespace
