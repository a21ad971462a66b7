#pragma once
// CheckIPs: the scan worker. Sweeps the PC's own segment pass after pass on a
// thread of its own and hands every change to the main window through a
// blocking hand-off that runs on the main thread.

#include "CheckIPsHost.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TPing;
class Ticmp;

class CheckIPs : public QThread {
    Q_OBJECT
public:
    // Gives the PC's own address; the default is GetIPAddress("").
    using OwnAddressLookup = std::function<QString()>;

    // Must be made on the main thread: hand-offs run on the thread that makes
    // the worker. With CreateSuspended false the sweep starts at once.
    CheckIPs(CheckIPsHost& host, bool CreateSuspended, OwnAddressLookup ownAddress = {});
    // Sets the stop flag and waits for the thread, serving its hand-offs
    // meanwhile, so the worker can finish the address in hand.
    ~CheckIPs() override;

    CheckIPs(const CheckIPs&) = delete;
    CheckIPs& operator=(const CheckIPs&) = delete;

    // Starts a worker that was made suspended; does nothing otherwise.
    void Resume();
    // Sets the stop flag, looked at after every address and before every pass.
    void Terminate();
    bool Terminated() const;

    // The first address the resolver gives for hostName (the PC's own host
    // name when empty), dotted; empty when there is none.
    static QString GetIPAddress(const QString& hostName);
    // The address up to and including its last "."; empty without one.
    static QString SegmentPrefix(const QString& address);

    // Membership tests. Their list reads run on the main thread; called
    // there, they read directly.
    bool IsConnected(const QString& address);
    bool IsFriendly(const QString& address);

    // Runs operation on the main thread and blocks until it has run; an
    // exception of the operation is raised again here. On the main thread
    // itself the operation simply runs.
    void Synchronize(const std::function<void()>& operation);

protected:
    void run() override;

private:
    class Receiver;
    enum class RequestState { Idle, Posted, Running, Done };

    void Execute();
    void Log(const QString& text);
    void WriteLog(const QString& source, const QString& category, const QString& text);
    bool SetProgressRange(int start, int end);
    bool WaitOutShortestPass(std::chrono::steady_clock::time_point began);
    void ServeRequest();
    bool OnMainThread() const;

    void SyncShowRange();
    void SyncAddComputer(const QString& name, const QString& address);
    void SyncShowNewBalloon(const QString& name, const QString& address);
    void SyncRemoveComputer(const QString& address);

    CheckIPsHost& m_host;
    OwnAddressLookup m_ownAddress;
    std::unique_ptr<Receiver> m_receiver;

    // Owned by the worker's thread for one run.
    std::unique_ptr<Ticmp> Resolver;
    std::unique_ptr<TPing> Pinger;
    QString IPRange;
    std::mutex LogLock;  // held around each log message
    bool m_progressRangeSet = false;

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_started{false};

    // The one hand-off request; the worker is blocked while it is pending.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    RequestState m_state = RequestState::Idle;
    std::function<void()> m_operation;
    std::exception_ptr m_error;
    bool m_finished = false;
    std::mutex m_callers;  // one requesting thread at a time
};
