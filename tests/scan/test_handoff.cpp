// The blocking hand-off to the main thread and the membership tests.
#include "Checkipthread.h"
#include "ScanTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using scantest::FakeHost;
using scantest::ServeUntil;

namespace {

// Calls Synchronize from a thread of its own, as the worker does.
struct Requester {
    // The thread is declared after error and returned, so both are already built when the lambda
    // starts. The lambda runs Synchronize at once.
    explicit Requester(CheckIPs& worker, std::function<void()> operation)
        : thread([this, &worker, operation] {
            try {
                // This blocks until the main thread has run operation. An Exception thrown by
                // operation comes back out of this call, as the next test shows.
                worker.Synchronize(operation);
            } catch (const Exception& e) {
                error = e.Message;
            }
            // This is set only after error is written. A reader who sees returned as true
            // therefore also sees the final error.
            returned = true;
        })
    {
    }
    // join waits for Synchronize to return. The request must be served before the Requester leaves
    // scope, or this blocks.
    ~Requester() { thread.join(); }

    QString error;
    std::atomic<bool> returned {false};
    std::thread thread;
};

// The application object's thread is the main thread, where hand-offs are expected to run.
bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(CheckIPsHandOff, RunsOnMainThreadAndBlocksTheRequesterUntilDone)
{
    FakeHost host;
    CheckIPs worker(host, true);
    std::atomic<bool> ran {false};
    std::atomic<bool> ranOnMain {false};

    Requester requester(worker, [&] {
        ranOnMain = OnMainThread();
        ran = true;
    });
    // Nobody serves requests yet: the requester must still be waiting.
    QThread::msleep(150);
    // Without the main thread serving events, the operation has not started and the requester is
    // still blocked in Synchronize.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(requester.returned);

    // The request only runs while the main thread serves events here. The predicate stops the
    // serving once the requester is free again.
    ASSERT_TRUE(ServeUntil([&] { return requester.returned.load(); }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(requester.error.isEmpty());
}

TEST(CheckIPsHandOff, ExceptionOfTheOperationIsRaisedAgainOnTheRequester)
{
    FakeHost host;
    CheckIPs worker(host, true);
    {
        // The inner scope joins this requester before the next one starts. This shows that a
        // failed request leaves the worker able to take another.
        Requester failing(worker, [] { throw Exception(QStringLiteral("row refused")); });
        ASSERT_TRUE(ServeUntil([&] { return failing.returned.load(); }));
        EXPECT_EQ(failing.error, QStringLiteral("row refused"));
    }
    // The main thread saw nothing of it, and the next request runs as usual.
    std::atomic<bool> ran {false};
    Requester next(worker, [&] { ran = true; });
    ASSERT_TRUE(ServeUntil([&] { return next.returned.load(); }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(next.error.isEmpty());
}

TEST(CheckIPsHandOff, IsServedInsideAModalDialogThatStaysOpen)
{
    FakeHost host;
    CheckIPs worker(host, true);
    QDialog dialog;
    std::atomic<bool> dialogOpenDuringOperation {false};
    std::unique_ptr<Requester> requester;

    // A zero-delay timer fires only once exec's loop is running. The request is therefore made
    // while the dialog is already modal.
    QTimer::singleShot(0, &dialog, [&] {
        requester = std::make_unique<Requester>(worker, [&] {
            // The operation runs on the main thread, where it may query widgets directly.
            dialogOpenDuringOperation = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        });
    });
    // Closes the dialog once the request has returned; gives up after 5 s.
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        // This polls every 5 ms. The dialog is accepted only if the request returned. After 5000
        // ms it is rejected, so the test fails at 188 instead of hanging.
        if ((requester && requester->returned) || elapsed.elapsed() > 5000)
            dialog.done(requester && requester->returned ? QDialog::Accepted : QDialog::Rejected);
    });
    poll.start(5);

    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialogOpenDuringOperation);
}

// --- Membership tests ---------------------------------------------------

TEST(CheckIPsMembership, IsConnectedMatchesTheWholeAddressExactly)
{
    struct Case {
        QStringList rows;
        QString address;
        bool expected;
    };
    // The cases cover an empty list, a longer row, a shorter row, a match in the second row, a
    // trailing space and a case difference. Only the exact, case-sensitive match counts.
    const Case cases[] = {
        {{}, QStringLiteral("192.168.1.1"), false},
        {{QStringLiteral("192.168.1.10")}, QStringLiteral("192.168.1.1"), false},
        {{QStringLiteral("192.168.1.1")}, QStringLiteral("192.168.1.10"), false},
        {{QStringLiteral("192.168.1.7"), QStringLiteral("192.168.1.1")}, QStringLiteral("192.168.1.1"), true},
        {{QStringLiteral("192.168.1.1 ")}, QStringLiteral("192.168.1.1"), false},
        {{QStringLiteral("a.b")}, QStringLiteral("A.B"), false},
    };
    FakeHost host;
    CheckIPs worker(host, true);
    for (const Case& c : cases) {
        host.Rows = c.rows;
        EXPECT_EQ(worker.IsConnected(c.address), c.expected) << c.address.toStdString() << " in "
                                                            << c.rows.join(QLatin1Char(',')).toStdString();
    }
}

TEST(CheckIPsMembership, IsConnectedAsksTheCountBeforeEveryRowAndStopsAtTheFirstMatch)
{
    FakeHost host;
    CheckIPs worker(host, true);

    EXPECT_FALSE(worker.IsConnected(QStringLiteral("10.0.0.1")));
    // With no rows, one count read and no row read happen.
    EXPECT_EQ(host.CountReads, 1);
    EXPECT_EQ(host.RowReads, 0);

    host.Rows = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1"),
                 QStringLiteral("10.0.0.9")};
    host.CountReads = host.RowReads = 0;
    EXPECT_TRUE(worker.IsConnected(QStringLiteral("10.0.0.1")));
    // With four rows and the match in the second, the count is read before each of two row reads,
    // giving 2 and 2. The duplicate and .9 are never read.
    EXPECT_EQ(host.CountReads, 2);
    EXPECT_EQ(host.RowReads, 2);
}

TEST(CheckIPsMembership, IsFriendlyIsAnExactMatchIgnoringCase)
{
    struct Case {
        QStringList lines;
        QString address;
        bool expected;
    };
    // Unlike IsConnected, "Host.Lan" here matches "host.lan".
    const Case cases[] = {
        {{}, QStringLiteral("192.168.1.1"), false},
        {{QStringLiteral("192.168.1.10")}, QStringLiteral("192.168.1.1"), false},
        {{QStringLiteral("192.168.1.1")}, QStringLiteral("192.168.1.10"), false},
        {{QStringLiteral("10.0.0.2"), QStringLiteral("192.168.1.1")}, QStringLiteral("192.168.1.1"), true},
        {{QStringLiteral("Host.Lan")}, QStringLiteral("host.lan"), true},
    };
    FakeHost host;
    CheckIPs worker(host, true);
    for (const Case& c : cases) {
        host.Whitelist = c.lines;
        EXPECT_EQ(worker.IsFriendly(c.address), c.expected) << c.address.toStdString() << " in "
                                                           << c.lines.join(QLatin1Char(',')).toStdString();
    }
}

TEST(CheckIPsMembership, ListReadsFromAnotherThreadRunOnTheMainThread)
{
    FakeHost host;
    host.Rows = {QStringLiteral("10.0.0.1")};
    host.Whitelist = {QStringLiteral("10.0.0.1")};
    CheckIPs worker(host, true);
    std::atomic<bool> connected {false};
    std::atomic<bool> friendly {false};
    std::atomic<bool> done {false};
    std::thread other([&] {
        connected = worker.IsConnected(QStringLiteral("10.0.0.1"));
        friendly = worker.IsFriendly(QStringLiteral("10.0.0.1"));
        done = true;
    });
    const bool served = ServeUntil([&] { return done.load(); });
    other.join();
    ASSERT_TRUE(served);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(friendly);
    // The fake counts list reads made off the main thread. Zero shows that both calls from the
    // other thread were handed to the main thread.
    EXPECT_EQ(host.OffMainThread, 0);
    EXPECT_GT(host.CountReads, 0);
    EXPECT_GT(host.WhitelistReads, 0);
}

TEST(CheckIPsAddress, SegmentPrefixCutsAfterTheLastDot)
{
    EXPECT_EQ(CheckIPs::SegmentPrefix(QStringLiteral("192.168.1.20")), QStringLiteral("192.168.1."));
    EXPECT_EQ(CheckIPs::SegmentPrefix(QStringLiteral("127.0.1.1")), QStringLiteral("127.0.1."));
    EXPECT_EQ(CheckIPs::SegmentPrefix(QString()), QString());
    EXPECT_EQ(CheckIPs::SegmentPrefix(QStringLiteral("nodots")), QString());
}

TEST(CheckIPsAddress, GetIPAddressGivesTheFirstAddressOfAName)
{
    // "localhost" is answered from /etc/hosts; nothing leaves the machine.
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    // A literal address comes back unchanged, with no lookup result replacing it.
    EXPECT_EQ(CheckIPs::GetIPAddress(QStringLiteral("127.0.0.9")), QStringLiteral("127.0.0.9"));
}
