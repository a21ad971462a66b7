/*
 * Implements the resolving probe. The constructor starts Winsock, loads the echo library, binds
 * three functions, opens a handle and prepares fixed request and reply buffers; any failure ends
 * the program through ICMPError. Set_HostName and Set_Address only record a target and mark it for
 * resolution, and ping calls ResolveAddress, which looks a dotted address up in reverse and a name
 * forward, before sending one request from the owned buffers. ICMPError shows its message through
 * the test hooks when set and through ShowErrorBox otherwise.
 */
#include "Icmpping.h"

#include "IcmpLibrary.h"
#include "ModalBox.h"
#include "Winsock.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Guards g_hooks, which SetErrorHooks writes and ICMPError reads from any thread.
QMutex g_hooksMutex;
Ticmp::ErrorHooks g_hooks;

void ShowErrorBox(const QString& text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        // No windows to show a box in: say it on the terminal instead.
        std::fprintf(stderr, "ICMP ERROR: %s\n", qPrintable(text));
        return;
    }
    // Asked here, on the probe's own thread: taken, nothing waits for the
    // main thread.
    if (platform::ModalBoxTakenByStandIn(QStringLiteral("ICMP ERROR"), text))
        return;
    // The lambda holds its own copy of the text. From a worker, BlockingQueuedConnection waits
    // until the main thread has closed the box; the CheckIPs destructor delivers these meta-call
    // events while it waits for its worker, so the wait also ends during shutdown.
    auto show = [text] {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ICMP ERROR"), text,
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.exec();
    };
    // Widgets live on the main thread only; the worker's probe asks it there.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

} // namespace

void Ticmp::SetErrorHooks(ErrorHooks hooks)
{
    QMutexLocker lock(&g_hooksMutex);
    g_hooks = std::move(hooks);
}

void Ticmp::ICMPError(const QString& Text)
{
    ErrorHooks hooks;
    {
        QMutexLocker lock(&g_hooksMutex);
        // Copied under the lock and called outside it, so a hook may itself call SetErrorHooks
        // without deadlocking.
        hooks = g_hooks;
    }
    const QString text = Text.left(255);
    if (hooks.ShowBox)
        hooks.ShowBox(text);
    else
        ShowErrorBox(text);
    // An EndProgram hook that throws leaves here by its exception; if it returns anyway, std::exit
    // still ends the program.
    if (hooks.EndProgram)
        hooks.EndProgram();
    // The service is missing or broken: a failure, so the exit status says so.
    std::exit(EXIT_FAILURE);
}

Ticmp::Ticmp(QObject* AOwner)
    : QObject(AOwner)
{
    // The program ends on a failure here; what was acquired is given back
    // first, which matters only where the ending is replaced (tests).
    auto fail = [this](const QString& text) {
        // With a throwing EndProgram hook the exception leaves the constructor, whose destructor
        // then never runs, so the library and Winsock are released here first.
        platform::FreeLibrary(LibraryHandle);
        LibraryHandle = nullptr;
        if (m_winsockStarted)
            platform::WSACleanup();
        m_winsockStarted = false;
        ICMPError(text);
    };

    platform::WSADATA data;
    if (const int rc = platform::WSAStartup(0x0101, &data); rc != 0)
        fail(QStringLiteral("Error Initializing WinSock Stat:") + QString::number(rc));
    m_winsockStarted = true;

    LibraryHandle = platform::LoadIcmpLibrary();
    if (!LibraryHandle)
        fail(QStringLiteral("Unable to register icmp.dll"));
    IcmpCreateFile = reinterpret_cast<IcmpCreateFileFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpCreateFileName));
    IcmpCloseHandle = reinterpret_cast<IcmpCloseHandleFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpCloseHandleName));
    IcmpSendEcho = reinterpret_cast<IcmpSendEchoFn>(platform::GetProcAddress(LibraryHandle, platform::IcmpSendEchoName));
    if (!IcmpCreateFile || !IcmpCloseHandle || !IcmpSendEcho)
        fail(QStringLiteral("Error loading ICMP functions (one or more Nil)"));
    IcmpHandle = IcmpCreateFile();
    if (IcmpHandle == INVALID_HANDLE_VALUE) {
        // The box names no cause; the terminal says why and what allows it.
        if (const QString why = platform::IcmpSocketRefusal(); !why.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(why));
            std::fflush(stderr);
        }
        fail(QStringLiteral("ICMPCreateFile failure: INVALID_HANDLE_VALUE"));
    }

    // The options keep a TTL of 64 and every request carries the same RequestSize bytes of 0xAA;
    // nothing later changes either.
    std::memset(&EchoOptions, 0, sizeof EchoOptions);
    EchoOptions.Ttl = 64;

    RequestData = std::make_unique<std::uint8_t[]>(RequestSize);
    ReplyData = std::make_unique<std::uint8_t[]>(ReplySize);
    std::memset(RequestData.get(), 0xAA, RequestSize);
    std::memset(ReplyData.get(), 0, ReplySize);

    m_HostName.clear();
    HostIP.clear();
    m_Address = AddressNone;
    TimeOut = 1000;
    AlwaysResolve = false;
    NeedsResolve = true;
}

Ticmp::~Ticmp()
{
    ReplyData.reset();
    RequestData.reset();
    if (IcmpHandle != INVALID_HANDLE_VALUE && IcmpCloseHandle)
        IcmpCloseHandle(IcmpHandle);
    if (LibraryHandle)
        platform::FreeLibrary(LibraryHandle);
    if (m_winsockStarted && platform::WSACleanup() != 0)
        ICMPError(QStringLiteral("Error freeing winsock"));
}

void Ticmp::Set_HostName(const QString& value)
{
    // Clearing HostIP and the address keeps the old target's values from being read until the next
    // ping resolves the new name.
    NeedsResolve = true;
    m_HostName = value;
    HostIP.clear();
    m_Address = AddressNone;
}

void Ticmp::Set_Address(std::uint32_t value)
{
    NeedsResolve = true;
    m_Address = value;
    m_HostName = platform::inet_ntoa(value);
    HostIP = m_HostName;
}

bool Ticmp::ResolveAddress()
{
    if (m_HostName.isEmpty() && m_Address == 0)
        return false;
    if (!AlwaysResolve && !NeedsResolve)
        return true;

    m_Address = platform::inet_addr(m_HostName);
    if (m_Address != AddressNone) {
        const auto name = platform::gethostbyaddr(m_Address);
        // A reverse lookup that fails still counts as resolved, with the placeholder name, because
        // the echo needs only the address.
        m_HostName = name ? *name : QStringLiteral("Name unavailable");
        NeedsResolve = false;
        HostIP = platform::inet_ntoa(m_Address);
        return true;
    }
    const auto entry = platform::gethostbyname(m_HostName);
    // NeedsResolve stays set, so the next ping tries the forward lookup again.
    if (!entry)
        return false;
    NeedsResolve = false;
    m_Address = entry->Addresses.first();
    m_HostName = entry->Name;
    HostIP = platform::inet_ntoa(m_Address);
    return true;
}

const ICMP_ECHO_REPLY* Ticmp::ping()
{
    if (!ResolveAddress()) {
        status = 2;
        return nullptr;
    }
    const DWORD replies = IcmpSendEcho(IcmpHandle, m_Address, RequestData.get(), WORD(RequestSize), &EchoOptions,
                                       ReplyData.get(), ReplySize, DWORD(TimeOut));
    // On success status keeps its previous value; only failures write it.
    if (replies == 0) {
        status = 1;
        return nullptr;
    }
    return reinterpret_cast<const ICMP_ECHO_REPLY*>(ReplyData.get());
}
