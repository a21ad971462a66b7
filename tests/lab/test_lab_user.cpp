// The real program as an ordinary user runs it on a desktop (run by
// run-in-lab.sh, in the scanner namespace): not root, so no raw sockets; the
// probes take the ping socket that the namespace opens to everyone, as
// Debian does.

#include "LabEnv.h"
#include "LabProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace labprogram;

namespace {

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

// The settings folder open to all, and in it, under the settings file's
// name, another user's link to a file of his that the program's user may
// write. The program writes nothing through the link: its close reports the
// refused save, as every refused save is reported, and ends at once; the
// link's target keeps every byte.
TEST_F(LabUser, AnotherUsersLinkInAnOpenSettingsFolderIsNeverWrittenThrough)
{
    constexpr uid_t kOther = 0;  // root, another user than the program's
    const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
    const Settings s{silent, silent, 100};
    for (const mode_t mode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(QStringLiteral("settings folder %1").arg(mode, 4, 8, QLatin1Char('0')).toStdString());
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        ASSERT_TRUE(inst.WriteSettings(s));
        ASSERT_TRUE(GiveTo(inst, m_user));
        const QString theirs = inst.Folder() + QStringLiteral("/theirs.conf");
        const QByteArray theirsName = QFile::encodeName(theirs);
        const QByteArray link = QFile::encodeName(inst.SettingsFile());
        const QString folder = QFileInfo(inst.SettingsFile()).absolutePath();
        ASSERT_EQ(::rename(link.constData(), theirsName.constData()), 0);
        ASSERT_EQ(::chown(theirsName.constData(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(theirsName.constData(), 0666), 0);
        ASSERT_EQ(::symlink(theirsName.constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        QFile before(theirs);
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
        QFile after(theirs);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), content);
        EXPECT_EQ(QFileInfo(theirs).ownerId(), kOther);
        EXPECT_EQ(QFileInfo(inst.SettingsFile()).symLinkTarget(), theirs);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("Tarnwick.conf")});
        QFile output(inst.Folder() + QStringLiteral("/output.txt"));
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        const QString printed = QString::fromLocal8Bit(output.readAll());
        EXPECT_TRUE(printed.contains(QStringLiteral("Tarnwick: Die Datei %1 konnte nicht gespeichert werden und bleibt, "
                                                    "wie sie war: it is a symbolic link that belongs to another user "
                                                    "(uid %2)")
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

} // namespace
