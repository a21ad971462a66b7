// The sweep itself, on the private segment of the test program's own
// network namespaces (see scan_test_main.cpp and ScanLab.h): the scanner
// (.1) answers itself, host .2 where a test plugs it in.
#include "Checkipthread.h"
#include "NoWaitingBoxes.h"
#include "ScanLab.h"
#include "ScanTestSupport.h"
#include "Icmpping.h"
#include "IcmpLibrary.h"
#include "Winsock.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

using scantest::FakeHost;
using scantest::ServeUntil;

namespace {

const QString kOwnAddress = scanlab::Address(1);
const QString kRange = QStringLiteral("range:10.77.0.");
const QString kUnavailable = QStringLiteral("Name unavailable");

#define REQUIRE_PRIVATE_NETWORK()                                                             \
    if (!scantest::PrivateNetwork || !scanlab::SegmentReady())                                \
    GTEST_SKIP() << "needs network namespaces of its own and a veth pair (run as root)"

std::unique_ptr<CheckIPs> StartWorker(FakeHost& host)
{
    return std::make_unique<CheckIPs>(host, false, [] { return kOwnAddress; });
}

// What the resolving probe finds for an address of the segment here.
QString NameOf(const QString& address)
{
    return platform::gethostbyaddr(platform::inet_addr(address)).value_or(kUnavailable);
}

QString Add(const QString& address)
{
    return QStringLiteral("add:") + NameOf(address) + QLatin1Char('|') + address;
}

QString Balloon(const QString& address)
{
    return QStringLiteral("balloon:") + NameOf(address) + QLatin1Char('|') + address;
}

} // namespace

TEST(CheckIPsSweep, AnsweringHostsArriveOnceWithNameAndBalloon)
{
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(scanlab::HostUp(2));
    FakeHost host;
    host.Start = 1;
    host.End = 2;
    auto worker = StartWorker(host);
    ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 6; }));
    worker.reset();
    ASSERT_TRUE(scanlab::HostDown(2));

    const QStringList expected {kRange,
                                Add(scanlab::Address(1)), Balloon(scanlab::Address(1)),
                                Add(scanlab::Address(2)), Balloon(scanlab::Address(2))};
    EXPECT_EQ(host.Events, expected);
    EXPECT_EQ(host.BarMin, 1);
    EXPECT_EQ(host.BarMax, 2);
    EXPECT_EQ(host.Positions.mid(0, 6), (QList<int> {1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(host.OffMainThread, 0);
}

TEST(CheckIPsSweep, BalloonForAFriendlyArrivalFollowsTheOption)
{
    REQUIRE_PRIVATE_NETWORK();
    struct Case {
        bool friendly;
        bool notInform;
        bool balloon;
    };
    const Case cases[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        FakeHost host;
        host.NotInform = c.notInform;
        if (c.friendly)
            host.Whitelist = {QStringLiteral("10.0.0.1"), kOwnAddress};
        auto worker = StartWorker(host);
        ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 2; }));
        worker.reset();
        EXPECT_EQ(host.EventsOf(QStringLiteral("add")).size(), 1);
        EXPECT_EQ(host.EventsOf(QStringLiteral("balloon")).size(), c.balloon ? 1 : 0)
            << "friendly " << c.friendly << ", option " << c.notInform;
    }
}

TEST(CheckIPsSweep, EndIsReadBeforeEveryStepAndStartAtEveryPass)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 1;
    host.End = 3;
    host.OnPosition = [&](int) {
        if (host.Positions.size() == 1) {
            host.Start = 2;
            host.End = 2;
        }
    };
    auto worker = StartWorker(host);
    ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 4; }));
    worker.reset();
    EXPECT_EQ(host.Positions.mid(0, 4), (QList<int> {1, 2, 2, 2}));
}

TEST(CheckIPsSweep, ClosingDuringStartUpCompletesItAndSweepsNothing)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 1;
    host.End = 2;
    // Nobody serves the main thread's events: the destructor's wait must.
    auto worker = StartWorker(host);
    worker.reset();
    EXPECT_EQ(host.Events, QStringList {kRange});
    EXPECT_EQ(host.BarMin, 1);
    EXPECT_EQ(host.BarMax, 2);
    EXPECT_TRUE(host.Positions.isEmpty());
}

TEST(CheckIPsSweep, ClosingDuringAPassFinishesTheAddressInHandWithItsHandOffs)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 1;
    host.End = 2;
    std::unique_ptr<CheckIPs> worker;
    // The stop comes while the first address is in hand, as the destructor
    // sets it; the arrival and balloon of that address are still due.
    host.OnPosition = [&](int) { worker->Terminate(); };
    worker = StartWorker(host);
    ASSERT_TRUE(ServeUntil([&] { return !host.Positions.isEmpty(); }));
    worker.reset();
    EXPECT_EQ(host.Positions, QList<int> {1});
    EXPECT_EQ(host.Events, (QStringList {kRange, Add(scanlab::Address(1)),
                                         Balloon(scanlab::Address(1))}));
}

TEST(CheckIPsSweep, RequestServedByTheCloseWaitRunsOnceEvenWhenItsOperationRunsALoop)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    // A nested loop inside the operation (a message box, say) delivers the
    // request's queued event although the close wait is already serving it.
    host.OnEvent = [](const QString&) { scantest::ServeFor(50); };
    auto worker = StartWorker(host);
    worker.reset();
    EXPECT_EQ(host.Events, QStringList {kRange});
}

TEST(CheckIPsSweep, FailingHandOffEndsTheWorkerQuietly)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 1;
    host.End = 2;
    host.OnEvent = [](const QString& event) {
        if (event.startsWith(QStringLiteral("add:")))
            throw Exception(QStringLiteral("list refused the row"));
    };
    auto worker = StartWorker(host);
    ASSERT_TRUE(ServeUntil([&] { return worker->isFinished(); }));
    // The failed address got no balloon, and nothing after it was swept.
    EXPECT_EQ(host.Events, (QStringList {kRange, Add(scanlab::Address(1))}));
    EXPECT_EQ(host.Positions, QList<int> {1});
    worker.reset();
}

TEST(CheckIPsSweep, InvertedRangeAtStartUpKeepsTheWorkerRunningUntilMended)
{
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 5;
    host.End = 2;
    auto worker = StartWorker(host);
    // The fake bar refuses a maximum below its minimum, as the real one does;
    // had the worker tried, the hand-off would have ended it.
    scantest::ServeFor(600);
    EXPECT_FALSE(worker->isFinished());
    EXPECT_TRUE(host.Positions.isEmpty());
    EXPECT_EQ(host.BarMin, 0);
    EXPECT_EQ(host.BarMax, 100);

    host.Start = 1;
    host.End = 1;
    ASSERT_TRUE(ServeUntil([&] { return !host.EventsOf(QStringLiteral("add")).isEmpty(); }));
    EXPECT_FALSE(worker->isFinished());
    EXPECT_EQ(host.BarMin, 1);
    EXPECT_EQ(host.BarMax, 1);
    worker.reset();
}

TEST(CheckIPsSweep, EmptyPassesFollowEachOtherOnceASecondLikeAnyOther)
{
    // With logging on every pass writes "Enter IP range check": passes over
    // an inverted range must not come faster than those that sweep.
    REQUIRE_PRIVATE_NETWORK();
    FakeHost host;
    host.Start = 5;
    host.End = 2;
    const scantest::StartReads reads(host);
    auto worker = StartWorker(host);
    // The start-up's read, then one per pass.
    ASSERT_TRUE(ServeUntil([&] { return reads.Count() >= 5; }, 10000));
    worker.reset();
    const auto stamps = reads.Stamps();
    for (size_t i = 2; i < stamps.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(stamps[i] - stamps[i - 1]).count(), 995)
            << "pass " << i;
    EXPECT_TRUE(host.Positions.isEmpty());
}

TEST(CheckIPsSweep, WithoutANetworkAddressNothingIsSweptAndTheAddressIsAskedForOnceASecond)
{
    // A session that starts the program before its network is up: the own
    // name gives loopback (or nothing) for a while.
    REQUIRE_PRIVATE_NETWORK();
    for (const QString& early : {QStringLiteral("127.0.1.1"), QString()}) {
        FakeHost host;
        host.Start = 1;
        host.End = 2;
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> asked;
        auto worker = std::make_unique<CheckIPs>(host, false, [&] {
            std::lock_guard lock(mutex);
            asked.push_back(std::chrono::steady_clock::now());
            return asked.size() <= 3 ? early : kOwnAddress;
        });
        ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 2; }, 10000));
        worker.reset();
        EXPECT_EQ(host.Events.value(0), kRange) << "own address \"" << early.toStdString() << "\"";
        EXPECT_EQ(host.Positions.mid(0, 2), (QList<int> {1, 2}));
        std::lock_guard lock(mutex);
        ASSERT_EQ(asked.size(), 4u);
        for (size_t i = 1; i < asked.size(); ++i)
            EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(asked[i] - asked[i - 1]).count(), 995);
    }
}

// --- Log ------------------------------------------------------------------

namespace {

void UseMainWindowLogSettings(TUlmgardLogFile& log, const QString& fileName)
{
    log.SetOptions({logTimestamp, logSource, logCategory});
    log.SetLogFileName(fileName);
    log.SetArchiveMode(bkNone);
    log.SetTimestampFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss "));
    log.SetFormatSettings(TFormatSettings {});
}

// The worker's texts in a log file of the main window's format.
QStringList LogTexts(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no log " << fileName.toStdString();
        return {};
    }
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString());  // every line ends in CR LF
    const QRegularExpression format(
        QStringLiteral(R"(^Twick: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[Ping Thread\] (.*)$)"));
    QStringList texts;
    for (const QString& line : lines) {
        const auto match = format.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        texts.append(match.captured(1));
    }
    return texts;
}

} // namespace

TEST(CheckIPsLog, StepsAreLoggedInOrderWhileTheSwitchIsOn)
{
    REQUIRE_PRIVATE_NETWORK();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tarnwick.log"));
    FakeHost host;
    UseMainWindowLogSettings(host.Log, file);
    host.Log.SetTag(1);
    host.Start = 1;
    host.End = 1;
    auto worker = StartWorker(host);
    // The third pass has begun: the second one is fully logged.
    ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 3; }));
    host.Log.SetTag(0);
    worker.reset();

    const QStringList texts = LogTexts(file);
    const QStringList expected {
        QStringLiteral("Entering IP thread"),      QStringLiteral("Get own IP address"),
        QStringLiteral("Own IP is 10.77.0.1"),     QStringLiteral("IPRange is 10.77.0."),
        QStringLiteral("Set progress bar min: 1"), QStringLiteral("Set progress bar max: 1"),
        QStringLiteral("Enter IP range check"),    QStringLiteral("Try to ping 10.77.0.1"),
        QStringLiteral("Ping successful 10.77.0.1"), QStringLiteral("Enter IP range check"),
        QStringLiteral("Try to ping 10.77.0.1"),   QStringLiteral("Ping successful 10.77.0.1"),
    };
    ASSERT_GE(texts.size(), expected.size());
    EXPECT_EQ(texts.mid(0, expected.size()), expected);
    EXPECT_FALSE(host.Log.GetLogOpen());
}

// A PC without a network for a day would otherwise log two lines a second.
TEST(CheckIPsLog, AWaitForANetworkIsLoggedOnceAndTheOwnAddressAgainOnlyWhenItChanges)
{
    REQUIRE_PRIVATE_NETWORK();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tarnwick.log"));
    FakeHost host;
    UseMainWindowLogSettings(host.Log, file);
    host.Log.SetTag(1);
    const QStringList answers {QString(), QStringLiteral("127.0.1.1"), QStringLiteral("127.0.1.1"),
                               QStringLiteral("127.0.1.1"), kOwnAddress};
    std::atomic<int> asked {0};
    auto worker = std::make_unique<CheckIPs>(host, false, [&] { return answers.value(asked++, kOwnAddress); });
    ASSERT_TRUE(ServeUntil([&] { return !host.Positions.isEmpty(); }, 20000));
    host.Log.SetTag(0);
    worker.reset();
    ASSERT_EQ(asked.load(), answers.size());

    const QStringList expected {
        QStringLiteral("Entering IP thread"),  QStringLiteral("Get own IP address"),
        QStringLiteral("Own IP is "),          QStringLiteral("Waiting for a network"),
        QStringLiteral("Get own IP address"),  QStringLiteral("Own IP is 127.0.1.1"),
        QStringLiteral("Get own IP address"),  QStringLiteral("Own IP is 10.77.0.1"),
        QStringLiteral("IPRange is 10.77.0."), QStringLiteral("Set progress bar min: 1"),
    };
    const QStringList texts = LogTexts(file);
    EXPECT_EQ(texts.mid(0, expected.size()), expected);
}

TEST(CheckIPsLog, NothingIsLoggedWithTheSwitchOffAndAFailingLogDoesNotStopTheSweep)
{
    REQUIRE_PRIVATE_NETWORK();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString file;
        int tag;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("off.log")), 0},
        {dir.filePath(QStringLiteral("missing/folder/on.log")), 1},
        // Opens, but refuses every write: the log must still be closed.
        {QStringLiteral("/dev/full"), 1},
    };
    for (const Case& c : cases) {
        FakeHost host;
        UseMainWindowLogSettings(host.Log, c.file);
        host.Log.SetTag(c.tag);
        auto worker = StartWorker(host);
        ASSERT_TRUE(ServeUntil([&] { return host.Positions.size() >= 2; })) << c.file.toStdString();
        EXPECT_EQ(host.EventsOf(QStringLiteral("add")).size(), 1);
        worker.reset();
        EXPECT_FALSE(host.Log.GetLogOpen()) << c.file.toStdString();
        if (c.file.startsWith(dir.path())) {
            EXPECT_FALSE(QFile::exists(c.file));
        }
    }
}

// --- Close while the worker's probe reports a missing ICMP service --------

TEST(CheckIPsCloseDeathTest, ProbeErrorBoxOfTheWorkerIsShownDuringTheCloseWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RealBoxes realBoxes;
    // The worker's resolving probe finds no service and asks the main thread
    // for its box while the main thread already waits for the worker's end:
    // the wait must answer that request as well, or neither thread goes on.
    EXPECT_EXIT(
        {
            platform::SetIcmpLibraryPath(QStringLiteral("/nonexistent/libtarnwick-icmp.so"));
            std::atomic<bool> boxShown {false};
            Ticmp::SetErrorHooks({{}, [&] { std::_Exit(boxShown ? 7 : 8); }});
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    boxShown = box->windowTitle() == QStringLiteral("ICMP ERROR");
                    box->close();
                }
            });
            closer.start(20);
            FakeHost host;
            {
                CheckIPs worker(host, false, [] { return kOwnAddress; });
            }
            std::_Exit(9); // the box's end ends the program before this
        },
        ::testing::ExitedWithCode(7), "");
}

// Under a test the worker's box waits for nobody: the run ends at once, a
// failure that names the box. The alarm bounds a box that would wait.
TEST(CheckIPsDeathTest, AMissingIcmpServiceEndsATestAtOnceNamingTheBox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20);
            platform::SetIcmpLibraryPath(QStringLiteral("/nonexistent/libtarnwick-icmp.so"));
            FakeHost host;
            auto worker = StartWorker(host);
            ServeUntil([] { return false; }, 30000);
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "A box would wait for a user under a test: \"ICMP ERROR\": Unable to register icmp.dll");
}
