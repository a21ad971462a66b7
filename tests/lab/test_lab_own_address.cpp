// The real program in the lab, on a scanner whose hosts file is Debian's
// (its own name on 127.0.1.1): which segment it sweeps, as the log's tries
// and the history's arrivals show, with one network, with two, with a hosts
// file that names the LAN address, and with a network that comes up only
// after the program has started.

#include "LabEnv.h"
#include "LabProgram.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace labprogram;

namespace {

constexpr int kWaitMs = 20000;
const Settings kSettings{10, 15, 100};

const QString kEnterPass = QStringLiteral("Enter IP range check");

QString Arrival(const QString& name)
{
    return QStringLiteral("Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(name);
}

QStringList HistoryTexts(const QString& path)
{
    QStringList texts;
    for (const Rtf::Line& line : HistoryLines(path))
        texts << line.Text();
    return texts;
}

QStringList Tried(const QStringList& log)
{
    QStringList tried;
    for (const QString& text : log)
        if (text.startsWith(QStringLiteral("Try to ping ")))
            tried << text.mid(12);
    return tried;
}

class OwnAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
        ASSERT_EQ(lab::StockOwnAddress(), QStringLiteral("127.0.1.1"));
        ASSERT_TRUE(m_inst.Ok());
        ASSERT_TRUE(m_inst.WriteSettings(kSettings));
    }

    void TearDown() override
    {
        if (HasFailure()) {
            m_inst.KeepOnFailure();
            std::cerr << "program folder kept: " << m_inst.Folder().toStdString() << "\n";
        }
        // The lab as the next test expects it.
        if (lab::Present()) {
            EXPECT_TRUE(lab::OwnName(QStringLiteral("stock")));
            EXPECT_TRUE(lab::ScannerNet(true));
            if (m_second) {
                EXPECT_TRUE(lab::SecondSegment(false));
            }
        }
    }

    void AddSecondSegment()
    {
        ASSERT_TRUE(lab::SecondSegment(true));
        m_second = true;
    }

    // Starts the program with "-log", waits until it has made `passes`
    // whole passes after `ownAddress` was found, and closes it. Gives the
    // worker's log texts.
    QStringList RunUntilSwept(const QString& ownAddress, const QString& range, int passes = 2)
    {
        ProgramRun run(m_inst);
        EXPECT_TRUE(run.Start());
        QStringList wanted{QStringLiteral("Own IP is ") + ownAddress, QStringLiteral("IPRange is ") + range};
        for (int i = 0; i <= passes; ++i)
            wanted << kEnterPass;
        const bool swept = run.WaitForTexts(wanted, 0, kWaitMs);
        EXPECT_TRUE(swept) << Dump(run.Log());
        const CloseResult close = run.Terminate(30000);
        EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);
        return Texts(run.Log());
    }

    Installation m_inst;
    bool m_second = false;
};

} // namespace

TEST_F(OwnAddress, StockHostsFileSweepsTheLanSegmentAndNoLoopbackAddress)
{
    const QStringList log = RunUntilSwept(lab::ScannerIp(), lab::Prefix());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::Prefix())) << address.toStdString();
    EXPECT_FALSE(Tried(log).isEmpty());

    QStringList arrivals;
    for (int h = 1; h <= lab::HostCount(); ++h)
        arrivals << Arrival(lab::ListedName(h));
    QStringList found;
    for (const QString& text : HistoryTexts(m_inst.HistoryFile()))
        if (text.contains(QStringLiteral("Der unbekannte Computer ")))
            found << text.section(QStringLiteral(": "), 1);
    EXPECT_EQ(found, arrivals) << Dump(HistoryLines(m_inst.HistoryFile()));
}

TEST_F(OwnAddress, HostsFileThatNamesTheLanAddressIsFollowed)
{
    // Even with the default route on another segment: the name's own
    // address is what the user set up.
    ASSERT_NO_FATAL_FAILURE(AddSecondSegment());
    ASSERT_TRUE(lab::OwnName(lab::ScannerIp()));
    const QStringList log = RunUntilSwept(lab::ScannerIp(), lab::Prefix());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::Prefix())) << address.toStdString();
}

TEST_F(OwnAddress, OfTwoNetworksTheOneWithTheDefaultRouteIsSwept)
{
    ASSERT_NO_FATAL_FAILURE(AddSecondSegment());
    const QStringList log = RunUntilSwept(lab::SecondScannerIp(), lab::SecondPrefix());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::SecondPrefix())) << address.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ping successful ") + lab::SecondHostIp())) << log.join('\n').toStdString();
    EXPECT_TRUE(HistoryTexts(m_inst.HistoryFile()).join('\n').contains(Arrival(QStringLiteral("Name unavailable"))));
}

TEST_F(OwnAddress, NetworkThatComesUpAfterTheStartIsSweptFromThenOn)
{
    ASSERT_TRUE(lab::ScannerNet(false));
    ProgramRun run(m_inst);
    ASSERT_TRUE(run.Start());
    const QString loopback = QStringLiteral("Own IP is ") + lab::StockOwnAddress();
    // Looked up again and again while only loopback is there, and nothing
    // swept meanwhile.
    ASSERT_TRUE(run.WaitForLog([&](const QList<LogLine>& l) { return Texts(l).count(loopback) >= 3; }, kWaitMs))
        << Dump(run.Log());
    QStringList log = Texts(run.Log());
    EXPECT_TRUE(Tried(log).isEmpty()) << Dump(run.Log());
    EXPECT_LT(IndexOf(log, QStringLiteral("IPRange is 127.0.1.")), 0);

    ASSERT_TRUE(lab::ScannerNet(true));
    ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Own IP is ") + lab::ScannerIp(), QStringLiteral("IPRange is ") + lab::Prefix(),
                                  kEnterPass, kEnterPass, kEnterPass},
                                 0, kWaitMs))
        << Dump(run.Log());
    const CloseResult close = run.Terminate(30000);
    EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);

    log = Texts(run.Log());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::Prefix())) << address.toStdString();
    const QString history = HistoryTexts(m_inst.HistoryFile()).join('\n');
    for (int h = 1; h <= lab::HostCount(); ++h)
        EXPECT_TRUE(history.contains(Arrival(lab::ListedName(h)))) << history.toStdString();
    EXPECT_FALSE(history.contains(QStringLiteral("127.0.1.")));
}
