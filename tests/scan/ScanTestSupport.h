#pragma once
// A stand-in for the main window as the scan worker sees it, and helpers
// that let the main thread serve hand-offs while a test waits.

#include "CheckIPsHost.h"
#include "Exception.h"
#include "Ulglogfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace scantest {

// True when the test program runs in its own network namespace (root only);
// tests that echo are skipped otherwise.
extern bool PrivateNetwork;

// Serves the main thread's events until `done` holds or `ms` have passed.
inline bool ServeUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void ServeFor(int ms)
{
    ServeUntil([] { return false; }, ms);
}

class FakeHost : public CheckIPsHost {
public:
    FakeHost() : Log(nullptr) {}

    // Settings, read from any thread.
    std::atomic<int> Start {1};
    std::atomic<int> End {1};
    std::atomic<int> Timeout {200};
    std::atomic<bool> NotInform {false};

    // Main-thread state.
    QStringList Rows;        // addresses, sub-item 0
    QStringList Whitelist;
    QStringList Events;      // "range:P", "add:N|A", "balloon:N|A", "remove:A"
    int BarMin = 0;
    int BarMax = 100;
    int BarPosition = 0;
    QList<int> Positions;
    int CountReads = 0;
    int RowReads = 0;
    int WhitelistReads = 0;

    // Calls of main-thread members made on any other thread.
    std::atomic<int> OffMainThread {0};
    // Run after an event or a position is recorded (on the main thread);
    // may throw.
    std::function<void(const QString& event)> OnEvent;
    std::function<void(int position)> OnPosition;

    TUlmgardLogFile Log;

    void ShowRange(const QString& prefix) override { Record(QStringLiteral("range:") + prefix); }
    void AddConnectedComputer(const QString& name, const QString& address) override
    {
        Rows.append(address);
        Record(QStringLiteral("add:") + name + QLatin1Char('|') + address);
    }
    void ShowNewComputerBalloon(const QString& name, const QString& address) override
    {
        Record(QStringLiteral("balloon:") + name + QLatin1Char('|') + address);
    }
    void RemoveConnectedComputer(const QString& address) override
    {
        Rows.removeAll(address);
        Record(QStringLiteral("remove:") + address);
    }
    int CompListViewCount() override
    {
        CheckThread();
        ++CountReads;
        return int(Rows.size());
    }
    QString CompListViewAddress(int row) override
    {
        CheckThread();
        ++RowReads;
        return Rows.at(row);
    }
    QStringList WhitelistItems() override
    {
        CheckThread();
        ++WhitelistReads;
        return Whitelist;
    }
    void SetProgressBar1Min(int value) override
    {
        CheckThread();
        if (value > BarMax)
            BarMax = value;
        BarMin = value;
    }
    // Like the bar itself: a maximum below the minimum is refused.
    void SetProgressBar1Max(int value) override
    {
        CheckThread();
        if (value < BarMin)
            throw Exception(QStringLiteral("Property value out of range"));
        BarMax = value;
    }
    void SetProgressBar1Position(int value) override
    {
        CheckThread();
        BarPosition = value;
        Positions.append(value);
        if (OnPosition)
            OnPosition(value);
    }
    // Run on the worker's thread at every read of the range start: once at
    // start-up, then at the beginning of every pass.
    std::function<void()> OnStartRead;
    int IPStartValue() override
    {
        if (OnStartRead)
            OnStartRead();
        return Start;
    }
    int IPEndValue() override { return End; }
    int CSPingTimeoutValue() override { return Timeout; }
    bool CkbNotInformChecked() override { return NotInform; }
    TUlmgardLogFile& LogFile() override { return Log; }

    QStringList EventsOf(const QString& kind) const
    {
        QStringList result;
        for (const QString& e : Events)
            if (e.startsWith(kind + QLatin1Char(':')))
                result.append(e);
        return result;
    }

private:
    void CheckThread()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++OffMainThread;
    }
    void Record(const QString& event)
    {
        CheckThread();
        Events.append(event);
        if (OnEvent)
            OnEvent(event);
    }
};

// When the worker read the range's start, stamped on its own thread: the
// start-up's read, then one at the beginning of every pass. The main
// thread's serving of hand-offs adds delays of its own, which vary under
// load; these stamps do not.
class StartReads {
public:
    using Clock = std::chrono::steady_clock;
    explicit StartReads(FakeHost& host)
    {
        host.OnStartRead = [this] {
            std::lock_guard lock(m_mutex);
            m_stamps.push_back(Clock::now());
        };
    }
    std::vector<Clock::time_point> Stamps() const
    {
        std::lock_guard lock(m_mutex);
        return m_stamps;
    }
    size_t Count() const { return Stamps().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_stamps;
};

} // namespace scantest
