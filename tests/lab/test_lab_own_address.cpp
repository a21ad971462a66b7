// The real program in the lab, on a scanner whose hosts file is Debian's
// (its own name on 127.0.1.1): which segment it sweeps, as the log's tries
// and the history's arrivals show, with one network, with two, with two
// segments on one adapter, with a hosts file that names the LAN address, and
// with a LAN that comes up only after the program has started (beside a
// container bridge, after a link-local address); and the window's range
// labels while it waits.

#include "LabEnv.h"
#include "LabProgram.h"
#include "WindowFolder.h"

#include "AppInfo.h"
#include "Application.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "Twicku.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace labprogram;

namespace {

constexpr int kWaitMs = 20000;
const Settings kSettings{10, 15, 100};

const QString kEnterPass = QStringLiteral("Enter IP range check");
const QString kGetOwnAddress = QStringLiteral("Get own IP address");
const QString kWaiting = QStringLiteral("Waiting for a network");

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
            if (m_bridge) {
                EXPECT_TRUE(lab::Bridge(false));
            }
        }
    }

    void AddSecondSegment()
    {
        ASSERT_TRUE(lab::SecondSegment(true));
        m_second = true;
    }

    void AddBridge()
    {
        ASSERT_TRUE(lab::Bridge(true));
        m_bridge = true;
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

    // Starts the program with "-log" while the scanner has no LAN, makes
    // sure that it waits (logged once, nothing tried) for a few lookups,
    // brings the LAN up, and sees its segment swept and its hosts arrive.
    void ExpectWaitThenTheLan()
    {
        ProgramRun run(m_inst);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForLog(
            [](const QList<LogLine>& l) {
                const QStringList texts = Texts(l);
                return texts.contains(kWaiting) || !texts.filter(QStringLiteral("IPRange is ")).isEmpty();
            },
            kWaitMs))
            << Dump(run.Log());
        // The worker looks once a second: a few looks, logged no more.
        QThread::sleep(3);
        QStringList log = Texts(run.Log());
        EXPECT_TRUE(Tried(log).isEmpty()) << Dump(run.Log());
        EXPECT_EQ(log.count(kWaiting), 1) << Dump(run.Log());
        EXPECT_EQ(log.count(kGetOwnAddress), 1) << Dump(run.Log());
        EXPECT_EQ(log.filter(QStringLiteral("Own IP is ")).size(), 1) << Dump(run.Log());

        ASSERT_TRUE(lab::ScannerNet(true));
        ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Own IP is ") + lab::ScannerIp(),
                                      QStringLiteral("IPRange is ") + lab::Prefix(), kEnterPass, kEnterPass, kEnterPass},
                                     0, kWaitMs))
            << Dump(run.Log());
        const CloseResult close = run.Terminate(30000);
        EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);

        log = Texts(run.Log());
        EXPECT_EQ(log.count(kWaiting), 1);
        EXPECT_EQ(log.count(kGetOwnAddress), 2);
        EXPECT_EQ(log.filter(QStringLiteral("IPRange is ")), QStringList{QStringLiteral("IPRange is ") + lab::Prefix()});
        for (const QString& address : Tried(log))
            EXPECT_TRUE(address.startsWith(lab::Prefix())) << address.toStdString();
        const QString history = HistoryTexts(m_inst.HistoryFile()).join('\n');
        for (int h = 1; h <= lab::HostCount(); ++h)
            EXPECT_TRUE(history.contains(Arrival(lab::ListedName(h)))) << history.toStdString();
    }

    Installation m_inst;
    bool m_second = false;
    bool m_bridge = false;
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

TEST_F(OwnAddress, OfTwoNetworksThePreferredDefaultRoutesIsSwept)
{
    ASSERT_NO_FATAL_FAILURE(AddSecondSegment());
    const QStringList log = RunUntilSwept(lab::SecondScannerIp(), lab::SecondPrefix());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::SecondPrefix())) << address.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ping successful ") + lab::SecondHostIp())) << log.join('\n').toStdString();
    EXPECT_TRUE(HistoryTexts(m_inst.HistoryFile()).join('\n').contains(Arrival(QStringLiteral("Name unavailable"))));
}

TEST_F(OwnAddress, OfTwoSegmentsOnOneAdapterTheRoutersIsSwept)
{
    // The other segment's address comes first on eth0.
    ASSERT_TRUE(lab::ScannerNetTwoSegments());
    const QStringList log = RunUntilSwept(lab::ScannerIp(), lab::Prefix());
    for (const QString& address : Tried(log))
        EXPECT_TRUE(address.startsWith(lab::Prefix())) << address.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Own IP is ") + lab::ExtraSegmentIp()));
}

TEST_F(OwnAddress, NetworkThatComesUpAfterTheStartIsSweptFromThenOn)
{
    ASSERT_TRUE(lab::ScannerNet(false));
    ExpectWaitThenTheLan();
}

TEST_F(OwnAddress, ContainerBridgeUpBeforeTheLanIsNeverSwept)
{
    // docker0 with a running container: carrier, an address, no default route.
    ASSERT_NO_FATAL_FAILURE(AddBridge());
    ASSERT_TRUE(lab::ScannerNet(false));
    ExpectWaitThenTheLan();
}

TEST_F(OwnAddress, LinkLocalAddressIsNeverSwept)
{
    // The adapter is up with only the address it gave itself.
    ASSERT_TRUE(lab::ScannerNetLinkLocal());
    ExpectWaitThenTheLan();
}

// The window with its worker: the two range labels of the advanced settings
// page are empty while no network is there, through a change of language,
// and show the segment once it is found.
TEST_F(OwnAddress, RangeLabelsAreEmptyUntilTheSegmentIsFound)
{
    lab::WindowFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(lab::ScannerNet(false));
    {
        TTarnwick window;
        const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
        window.IPStart->SetValue(silent);
        window.IPEnd->SetValue(silent);
        window.CSPingTimeout->SetValue(100);
        window.FormCreate();
        const auto serve = [](int ms, const std::function<bool()>& done) {
            QElapsedTimer timer;
            timer.start();
            while (!done() && timer.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        };
        const auto labels = [&window] {
            return QStringList{window.LMDLabel5->Caption(), window.LMDLabel6->Caption()};
        };
        serve(2500, [] { return false; });  // a few looks for the network
        EXPECT_EQ(labels(), QStringList({QString(), QString()}));
        for (const int language : {1, 0}) {
            window.ComboLanguage->SetItemIndex(language);
            window.ComboLanguageChange(window.ComboLanguage);
            EXPECT_EQ(labels(), QStringList({QString(), QString()})) << "language " << language;
        }

        ASSERT_TRUE(lab::ScannerNet(true));
        EXPECT_TRUE(serve(kWaitMs, [&] { return labels() == QStringList({lab::Prefix(), lab::Prefix()}); }))
            << labels().join(QLatin1Char('|')).toStdString();
        window.ComboLanguage->SetItemIndex(1);
        window.ComboLanguageChange(window.ComboLanguage);
        EXPECT_EQ(labels(), QStringList({lab::Prefix(), lab::Prefix()}));
        window.StopWorker();
    }
    EXPECT_TRUE(folder.Errors.isEmpty()) << folder.Errors.join(QLatin1Char('\n')).toStdString();
}
