#include "Checkipthread.h"

#include "Adapters.h"
#include "Icmpping.h"
#include "Ping.h"
#include "Ulglogfile.h"
#include "Winsock.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <limits>
#include <optional>

namespace {

const QString kSource = QStringLiteral("Twick");
const QString kCategory = QStringLiteral("Ping Thread");

// How often the close wait looks for requests to the application object.
constexpr std::chrono::milliseconds kCloseWaitSlice {20};

// The shortest time from the start of one pass to the start of the next: a
// small range that answers whole would otherwise ask every host, and the
// name server, thousands of times a second; an empty range would spin (and,
// with logging on, flood the log).
constexpr std::chrono::milliseconds kShortestPass {1000};

// An own address whose segment may be swept: a dotted IPv4 address outside
// loopback (127.0.0.0/8).
bool IsNetworkAddress(const QString& address)
{
    if (address.count(QLatin1Char('.')) != 3)
        return false;
    const std::uint32_t a = platform::inet_addr(address);
    return a != 0xFFFFFFFFu && a != 0 && !platform::IsLoopbackAddress(a);
}

const QEvent::Type kHandOffEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Lives on the main thread; a posted event makes it serve the pending
// request, in the main loop and in every nested (modal) loop alike.
class CheckIPs::Receiver : public QObject {
public:
    explicit Receiver(CheckIPs& owner) : m_owner(owner) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kHandOffEvent)
            return QObject::event(e);
        m_owner.ServeRequest();
        return true;
    }

private:
    CheckIPs& m_owner;
};

CheckIPs::CheckIPs(CheckIPsHost& host, bool CreateSuspended, OwnAddressLookup ownAddress)
    : m_host(host)
    , m_ownAddress(std::move(ownAddress))
    , m_receiver(std::make_unique<Receiver>(*this))
{
    if (!CreateSuspended)
        Resume();
}

CheckIPs::~CheckIPs()
{
    Terminate();
    if (m_started) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait_for(lock, kCloseWaitSlice, [this] { return m_finished || m_state == RequestState::Posted; });
            if (m_state == RequestState::Posted) {
                lock.unlock();
                ServeRequest();
                lock.lock();
                continue;
            }
            if (m_finished)
                break;
            // The worker's probes ask the application object itself for
            // their error box (a missing ICMP service); answer that too.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                lock.unlock();
                QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
                lock.lock();
            }
        }
        lock.unlock();
        wait();
    }
    // Drops a request event still queued for the receiver.
    m_receiver.reset();
}

void CheckIPs::Resume()
{
    if (!m_started.exchange(true))
        start();
}

void CheckIPs::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
    }
    m_cv.notify_all();
}

bool CheckIPs::Terminated() const
{
    return m_terminated;
}

bool CheckIPs::OnMainThread() const
{
    return QThread::currentThread() == m_receiver->thread();
}

// --- Hand-off -------------------------------------------------------------

void CheckIPs::Synchronize(const std::function<void()>& operation)
{
    if (OnMainThread()) {
        operation();
        return;
    }
    std::lock_guard caller(m_callers);
    std::exception_ptr error;
    {
        std::unique_lock lock(m_mutex);
        m_operation = operation;
        m_error = nullptr;
        m_state = RequestState::Posted;
        QCoreApplication::postEvent(m_receiver.get(), new QEvent(kHandOffEvent));
        // Also wakes the destructor when it is waiting for the thread.
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_state == RequestState::Done; });
        m_state = RequestState::Idle;
        m_operation = nullptr;
        error = std::exchange(m_error, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void CheckIPs::ServeRequest()
{
    std::function<void()> operation;
    {
        std::lock_guard lock(m_mutex);
        // Nothing pending, or already running further down this stack (a
        // modal loop inside the operation delivers the request event again).
        if (m_state != RequestState::Posted)
            return;
        m_state = RequestState::Running;
        operation = m_operation;
    }
    std::exception_ptr error;
    try {
        operation();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_state = RequestState::Done;
    }
    m_cv.notify_all();
}

void CheckIPs::SyncShowRange()
{
    const QString prefix = IPRange;
    Synchronize([this, prefix] { m_host.ShowRange(prefix); });
}

void CheckIPs::SyncAddComputer(const QString& name, const QString& address)
{
    Synchronize([this, name, address] { m_host.AddConnectedComputer(name, address); });
}

void CheckIPs::SyncShowNewBalloon(const QString& name, const QString& address)
{
    Synchronize([this, name, address] { m_host.ShowNewComputerBalloon(name, address); });
}

void CheckIPs::SyncRemoveComputer(const QString& address)
{
    Synchronize([this, address] { m_host.RemoveConnectedComputer(address); });
}

// --- Membership tests -----------------------------------------------------

bool CheckIPs::IsConnected(const QString& address)
{
    // The list changes only inside this worker's hand-offs, so one request
    // that walks the rows sees the same rows as one request per row would.
    bool found = false;
    Synchronize([&] {
        for (int row = 0; row < m_host.CompListViewCount(); ++row) {
            if (m_host.CompListViewAddress(row) == address) {
                found = true;
                return;
            }
        }
    });
    return found;
}

bool CheckIPs::IsFriendly(const QString& address)
{
    QStringList lines;
    Synchronize([&] { lines = m_host.WhitelistItems(); });
    for (const QString& line : lines) {
        if (line.compare(address, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// --- Own address ----------------------------------------------------------

QString CheckIPs::GetIPAddress(const QString& hostName)
{
    platform::WSADATA data;
    if (platform::WSAStartup(0x0101, &data) != 0)
        return QString();
    QString result;
    const QString name = hostName.isEmpty() ? platform::gethostname() : hostName;
    if (!name.isEmpty()) {
        const std::optional<platform::HostEntry> entry = platform::gethostbyname(name);
        if (entry && !entry->Addresses.isEmpty())
            result = platform::inet_ntoa(entry->Addresses.first());
    }
    platform::WSACleanup();
    return result;
}

QString CheckIPs::SegmentPrefix(const QString& address)
{
    return address.left(address.lastIndexOf(QLatin1Char('.')) + 1);
}

// --- Log ------------------------------------------------------------------

void CheckIPs::WriteLog(const QString& source, const QString& category, const QString& text)
{
    try {
        LogOneMessage(m_host.LogFile(), source, category, text);
    } catch (...) {
        // A log that cannot be written must not stop the sweep.
    }
}

void CheckIPs::Log(const QString& text)
{
    if (m_host.LogFile().Tag() != 1)
        return;
    std::lock_guard lock(LogLock);
    WriteLog(kSource, kCategory, text);
}

// --- Thread body ----------------------------------------------------------

void CheckIPs::run()
{
    try {
        Execute();
    } catch (...) {
        // A failed hand-off or probe ends the sweep quietly; the window goes on.
    }
    Pinger.reset();
    Resolver.reset();
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_cv.notify_all();
}

// The bar refuses a maximum below its minimum, so an inverted range is not
// given to it: the bar keeps its range until a pass finds a sound one.
bool CheckIPs::SetProgressRange(int start, int end)
{
    if (end < start)
        return false;
    Log(QStringLiteral("Set progress bar min: ") + QString::number(start));
    Synchronize([this, start] { m_host.SetProgressBar1Min(start); });
    Log(QStringLiteral("Set progress bar max: ") + QString::number(end));
    Synchronize([this, end] { m_host.SetProgressBar1Max(end); });
    m_progressRangeSet = true;
    return true;
}

// A pass (or a look for the own address) shorter than a second waits out the
// rest of it; a stop ends the wait, and then true.
bool CheckIPs::WaitOutShortestPass(std::chrono::steady_clock::time_point began)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_until(lock, began + kShortestPass, [this] { return m_terminated.load(); });
}

void CheckIPs::Execute()
{
    Log(QStringLiteral("Entering IP thread"));

    Resolver = std::make_unique<Ticmp>(nullptr);
    Resolver->TimeOut = 3000;
    Pinger = std::make_unique<TPing>(nullptr);
    Pinger->SetTimeout(m_host.CSPingTimeoutValue());

    // With no network connected yet (a session that starts the program
    // before its network is up), the own address is loopback, or nothing:
    // sweeping its segment would announce computers that do not exist. The
    // address is looked up again, once a second, until the network is there.
    // A wait can last days: the log gets the wait once, and the lookup again
    // only when its answer changes.
    QString ownAddress;
    std::optional<QString> loggedAddress;
    bool waitLogged = false;
    for (;;) {
        const auto lookupBegan = std::chrono::steady_clock::now();
        if (!loggedAddress)
            Log(QStringLiteral("Get own IP address"));
        ownAddress = m_ownAddress ? m_ownAddress() : GetIPAddress(QString());
        if (loggedAddress != ownAddress) {
            if (loggedAddress)
                Log(QStringLiteral("Get own IP address"));
            Log(QStringLiteral("Own IP is ") + ownAddress);
            loggedAddress = ownAddress;
        }
        if (IsNetworkAddress(ownAddress))
            break;
        if (!waitLogged) {
            Log(QStringLiteral("Waiting for a network"));
            waitLogged = true;
        }
        if (WaitOutShortestPass(lookupBegan))
            return;
    }

    IPRange = SegmentPrefix(ownAddress);
    Log(QStringLiteral("IPRange is ") + IPRange);
    SyncShowRange();

    SetProgressRange(m_host.IPStartValue(), m_host.IPEndValue());

    while (!Terminated()) {
        const auto passBegan = std::chrono::steady_clock::now();
        Log(QStringLiteral("Enter IP range check"));
        int n = m_host.IPStartValue();
        if (!m_progressRangeSet)
            SetProgressRange(n, m_host.IPEndValue());
        // An empty range (start above end) makes an empty pass, which waits
        // out its second like any other until the range is mended.
        while (n <= m_host.IPEndValue()) {
            const QString address = IPRange + QString::number(n);
            Pinger->SetAddress(address);
            Synchronize([this, n] { m_host.SetProgressBar1Position(n); });
            Log(QStringLiteral("Try to ping ") + Pinger->GetAddress());

            if (Pinger->Ping() != 0) {
                Log(QStringLiteral("Ping successful ") + Pinger->GetAddress());
                Resolver->Set_HostName(IPRange + QString::number(n));
                Resolver->ping();
                const QString hostIP = Resolver->HostIP;
                if (!IsConnected(hostIP)) {
                    const QString name = Resolver->Get_HostName();
                    const QString pingAddress = Pinger->GetAddress();
                    SyncAddComputer(name, pingAddress);
                    if (!IsFriendly(hostIP) || !m_host.CkbNotInformChecked())
                        SyncShowNewBalloon(name, pingAddress);
                }
            } else {
                const QString pingAddress = Pinger->GetAddress();
                if (IsConnected(pingAddress))
                    SyncRemoveComputer(pingAddress);
            }

            if (Terminated())
                return;
            if (n == std::numeric_limits<int>::max())
                break;
            ++n;
        }

        WaitOutShortestPass(passBegan);
    }
}
