// The real program as an ordinary user runs it on a desktop (run by
// run-in-lab.sh, in the scanner namespace): not root, so no raw sockets; the
// probes take the ping socket that the namespace opens to everyone, as
// Debian 13 does. Closed again ("1 0", Debian 12's default), the user can
// send nothing, and is told so.

#include "LabEnv.h"
#include "LabProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace labprogram;

namespace {

constexpr int kWaitMs = 20000;

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The history's texts, each without its stamp ("yyyy.mm.dd hh:nn:ss: ").
QStringList HistoryTexts(const QString& path)
{
    QStringList texts;
    for (const Rtf::Line& line : HistoryLines(path)) {
        const QString text = line.Text();
        texts << (line.Runs.size() > 1 ? text.mid(line.Runs.first().Text.size()) : text);
    }
    return texts;
}

class LabUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
        m_user = OrdinaryUser();
        ASSERT_TRUE(m_user.Ok) << "no user \"nobody\"";
        ASSERT_TRUE(m_inst.Ok()) << "could not install the program in a temporary folder";
    }
    void TearDown() override
    {
        if (HasFailure()) {
            m_inst.KeepOnFailure();
            std::cerr << "program folder kept: " << m_inst.Folder().toStdString() << "\n";
        }
    }

    User m_user;
    Installation m_inst;
};

// The range puts silent addresses before and after the answering computers,
// at the shortest timeout: the kernel keeps reporting the silent ones
// unreachable, seconds late, while the sweep is elsewhere. The computers
// stay up the whole time, so the history holds their arrivals once and no
// departure.
TEST_F(LabUser, SweepOverSilentAndAnsweringAddressesReportsNoFalseDeparture)
{
    // The kernel gives up on a silent neighbour sooner than by default (three
    // tries a quarter of a second apart), so that there are many such reports.
    const lab::ScannerSetting retrans(QStringLiteral("net.ipv4.neigh.eth0.retrans_time_ms"), "250");
    ASSERT_TRUE(retrans.Ok());
    const Settings s{5, 20, 50};
    ASSERT_TRUE(m_inst.WriteSettings(s));
    ASSERT_TRUE(GiveTo(m_inst, m_user));

    ProgramRun run(m_inst, m_user);
    ASSERT_TRUE(run.Start());
    constexpr int kPasses = 25;
    const QString passBegins = QStringLiteral("Enter IP range check");
    const bool swept = run.WaitForLog(
        [&](const QList<LogLine>& lines) { return Texts(lines).count(passBegins) > kPasses; }, 60000);
    const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 10000);
    ASSERT_TRUE(swept) << "the program did not sweep:" << Dump(run.Log());
    EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);
    EXPECT_EQ(QFileInfo(m_inst.LogFile()).ownerId(), m_user.Uid);

    QStringList expected {QStringLiteral("Das Programm wurde gestartet.")};
    for (int h = 1; h <= lab::HostCount(); ++h)
        expected << QStringLiteral("Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(lab::ListedName(h));
    expected << QStringLiteral("Das Programm wurde beendet.") << QString(35, QLatin1Char('-'));
    EXPECT_EQ(HistoryTexts(m_inst.HistoryFile()), expected) << Dump(HistoryLines(m_inst.HistoryFile()));
}

// Under the settings file's name, another user's link to a file of the
// program's user: in a settings folder open to all, and in a settings folder
// that the other user made himself in a configuration folder open to all.
// The program writes nothing through the link: its close reports the refused
// save, as every refused save is reported, and ends at once; the link's
// target keeps every byte.
TEST_F(LabUser, AnotherUsersLinkInAnOpenSettingsFolderIsNeverWrittenThrough)
{
    constexpr uid_t kOther = 1;  // "daemon": neither root nor the program's user
    const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
    const Settings s{silent, silent, 100};
    struct Case {
        const char* what;
        mode_t configMode;
        bool othersFolder;  // the settings folder is the other user's
        mode_t folderMode;
    };
    const Case cases[] = {
        {"settings folder 0777", 0755, false, 0777},
        {"settings folder 1777", 0755, false, 01777},
        {"the other user's settings folder in a configuration folder 1777", 01777, true, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        ASSERT_TRUE(inst.WriteSettings(s));
        ASSERT_TRUE(GiveTo(inst, m_user));
        const QString mine = inst.Folder() + QStringLiteral("/mine.conf");
        const QByteArray mineName = QFile::encodeName(mine);
        const QByteArray link = QFile::encodeName(inst.SettingsFile());
        const QByteArray folder = QFile::encodeName(QFileInfo(inst.SettingsFile()).absolutePath());
        ASSERT_EQ(::rename(link.constData(), mineName.constData()), 0);
        ASSERT_EQ(::symlink(mineName.constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), kOther, kOther), 0);
        if (c.othersFolder) {
            ASSERT_EQ(::chown(folder.constData(), kOther, kOther), 0);
        }
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(inst.ConfigDir()).constData(), c.configMode), 0);
        QFile before(mine);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray content = before.readAll();

        {
            ProgramRun run(inst, m_user);
            ASSERT_TRUE(run.Start());
            ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Enter IP range check")}, 0, 20000)) << Dump(run.Log());
            const CloseResult close = run.Terminate(CloseBoundMs(250) + 10000);
            EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
            EXPECT_TRUE(close.NormalExit);
            EXPECT_EQ(close.ExitCode, 1);  // the close reported a failure
        }
        QFile after(mine);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), content);
        EXPECT_EQ(QFileInfo(mine).ownerId(), m_user.Uid);
        EXPECT_EQ(QFileInfo(inst.SettingsFile()).symLinkTarget(), mine);
        EXPECT_EQ(QDir(QFile::decodeName(folder))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("Tarnwick.conf")});
        QFile output(inst.Folder() + QStringLiteral("/output.txt"));
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        const QString printed = QString::fromLocal8Bit(output.readAll());
        EXPECT_TRUE(printed.contains(QStringLiteral("Tarnwick: Die Datei %1 konnte nicht gespeichert werden und bleibt, "
                                                    "wie sie war: Ihr Name führt über einen symbolischen "
                                                    "Verweis, der einem anderen Benutzer (uid %2) gehört")
                                         .arg(inst.SettingsFile())
                                         .arg(kOther)))
            << printed.toStdString();
        if (HasFailure()) {
            inst.KeepOnFailure();
            std::cerr << "program folder kept: " << inst.Folder().toStdString() << "\n";
            return;
        }
    }
}

// Debian 12 as installed: ping sockets closed to every group, and no raw
// sockets for an ordinary user. The program can send no echo: its
// "ICMP ERROR" box waits for the user, and standard error says why and what
// allows it. Nothing is swept, and the box's button (here a SIGTERM, which
// ends the program as the box would) ends it with a failure status.
class ClosedPingSockets : public LabUser {
protected:
    void SetUp() override
    {
        LabUser::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_closed = std::make_unique<lab::ScannerSetting>(QStringLiteral("net.ipv4.ping_group_range"), "1 0");
        ASSERT_TRUE(m_closed->Ok());
        ASSERT_TRUE(m_inst.WriteSettings(Settings{}));
        ASSERT_TRUE(GiveTo(m_inst, m_user));
    }

    // Waits for the reason on standard error and checks it.
    void ExpectTheReason()
    {
        const QString needle = QStringLiteral("may open neither a ping socket");
        WaitUntil([&] { return ReadText(m_inst.OutputFile()).contains(needle); }, kWaitMs);
        const QString printed = ReadText(m_inst.OutputFile());
        EXPECT_TRUE(printed.contains(
            QStringLiteral("Tarnwick: this user may open neither a ping socket (net.ipv4.ping_group_range is \"1 0\"")))
            << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("nor a raw socket (that needs root or CAP_NET_RAW)")))
            << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("\"net.ipv4.ping_group_range = 0 2147483647\" in a file in "
                                                    "/etc/sysctl.d")))
            << printed.toStdString();
    }

    void ExpectNothingSwept(ProgramRun& run)
    {
        EXPECT_FALSE(Texts(run.Log()).contains(QStringLiteral("Enter IP range check"))) << Dump(run.Log());
        EXPECT_FALSE(QFile::exists(m_inst.HistoryFile()));
    }

    std::unique_ptr<lab::ScannerSetting> m_closed;
};

TEST_F(ClosedPingSockets, TheBoxWaitsAndStandardErrorSaysWhyAndWhatAllowsIt)
{
    ProgramRun run(m_inst, m_user);
    ASSERT_TRUE(run.Start());
    ExpectTheReason();
    // The box waits for a user: the program stays until it is answered.
    ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(run.Pid()); }, kWaitMs)) << "SIGTERM never caught";
    QThread::msleep(1500);
    ASSERT_FALSE(run.WaitForEnd(0).Ended) << ReadText(m_inst.OutputFile()).toStdString();

    const CloseResult close = run.Terminate(5000);
    EXPECT_TRUE(close.Ended) << "still running " << close.Milliseconds << " ms after SIGTERM";
    EXPECT_TRUE(close.NormalExit);
    EXPECT_EQ(close.ExitCode, EXIT_FAILURE);
    ExpectNothingSwept(run);
}

// The same on an X desktop (tests/desktop/with-desktop.sh): the box is a
// window captioned "ICMP ERROR" with the service's text, and its OK ends
// the program.
class DesktopClosedPingSockets : public ClosedPingSockets {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TARNWICK_DESKTOP"))
            GTEST_SKIP() << "needs an X desktop (tests/desktop/with-desktop.sh)";
        ClosedPingSockets::SetUp();
    }
};

// Ids of the top-level windows named `name`.
QStringList WindowsNamed(const QString& name)
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(10000))
        return {};
    const QRegularExpression line(QStringLiteral(R"(^\s*(0x[0-9a-f]+) "%1":)").arg(QRegularExpression::escape(name)),
                                  QRegularExpression::MultilineOption);
    QStringList ids;
    for (auto it = line.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput())); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

TEST_F(DesktopClosedPingSockets, TheBoxIsShownAndItsOkEndsTheProgram)
{
    ProgramRun run(m_inst, m_user);
    run.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(run.Start());
    ExpectTheReason();
    QStringList boxes;
    ASSERT_TRUE(WaitUntil([&] { return !(boxes = WindowsNamed(QStringLiteral("ICMP ERROR"))).isEmpty(); }, kWaitMs))
        << ReadText(m_inst.OutputFile()).toStdString();
    ASSERT_EQ(boxes.size(), 1);
    // OK is the box's default button.
    QProcess press;
    press.start(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), boxes.first(), QStringLiteral("key"),
                 QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    ASSERT_TRUE(press.waitForFinished(10000));
    const CloseResult ended = run.WaitForEnd(kWaitMs);
    ASSERT_TRUE(ended.Ended) << "the box's OK did not end the program";
    EXPECT_TRUE(ended.NormalExit);
    EXPECT_EQ(ended.ExitCode, EXIT_FAILURE);
    ExpectNothingSwept(run);
}

} // namespace
