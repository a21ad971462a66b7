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
        EXPECT_TRUE(printed.contains(QStringLiteral("Tarnwick: Could not write the settings file \"%1\". Cannot write "
                                                    "%1: it is a symbolic link that belongs to another user (uid %2)")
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
