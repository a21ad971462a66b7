/*
 * Wraps one TICMP as a Qt component: settings pass straight through, its three events are relayed
 * with the TPing added as first sender, and pings run synchronously on the caller's thread. Name
 * lookups run asynchronously through QHostInfo: DnsLookup starts one and records its id, LookedUp
 * turns the answer into a Winsock error code and the first IPv4 address, and WMAsyncGetHostByName
 * delivers it only while that id is still the pending one, so cancelled or replaced lookups report
 * nothing.
 */
#include "Ping.h"

#include "Winsock.h"

#include <QHostAddress>

TPing::TPing(QObject* AOwner)
    : QObject(AOwner)
    , IcmpObject(std::make_unique<TICMP>())
{
    // The lambdas capture this and live inside the owned TICMP, which goes away with the TPing, so
    // they cannot outlive it.
    IcmpObject->OnDisplay = [this](TICMP* s, const QString& m) { IcmpDisplay(s, m); };
    IcmpObject->OnEchoRequest = [this](TICMP* s) { IcmpEchoRequest(s); };
    IcmpObject->OnEchoReply = [this](TICMP* s, int e) { IcmpEchoReply(s, e); };
}

TPing::~TPing()
{
    // Aborts a pending lookup so its answer cannot reach a destroyed object; OnDnsLookupDone then
    // fires once more, with WSAEINTR, from inside the destructor.
    CancelDnsLookup();
    IcmpObject.reset();
}

std::int32_t TPing::Ping()
{
    return IcmpObject ? IcmpObject->Ping() : 0;
}

void TPing::DnsLookup(const QString& HostName)
{
    // A new lookup replaces a pending one silently: unlike CancelDnsLookup, no done callback fires
    // for the dropped one.
    if (m_dnsLookupPending) {
        QHostInfo::abortHostLookup(DnsLookupHandle);
        m_dnsLookupPending = false;
        DnsLookupHandle = 0;
    }
    DnsResult.clear();
    const std::uint32_t address = platform::inet_addr(HostName);
    // A dotted address completes before DnsLookup returns, with error 0 and the text as inet_ntoa
    // prints it.
    if (address != 0xFFFFFFFFu) {
        DnsResult = platform::inet_ntoa(address);
        if (OnDnsLookupDone)
            OnDnsLookupDone(this, 0);
        return;
    }
    // The result is queued to this object, so it is handled on its thread.
    // (The slot named by text: the functor form leaks its slot object when
    // the receiver goes away with the lookup pending.)
    const int id = QHostInfo::lookupHost(HostName, this, SLOT(LookedUp(QHostInfo)));
    // A negative id means no lookup started; the exception names the host and the current Winsock
    // error.
    if (id < 0)
        throw Exception(QString::asprintf("%s: can't start DNS lookup, error #%d", qPrintable(HostName),
                                          platform::WSAGetLastError()));
    DnsLookupHandle = id;
    m_dnsLookupPending = true;
}

void TPing::CancelDnsLookup()
{
    if (!m_dnsLookupPending)
        return;
    QHostInfo::abortHostLookup(DnsLookupHandle);
    m_dnsLookupPending = false;
    DnsLookupHandle = 0;
    if (OnDnsLookupDone)
        OnDnsLookupDone(this, platform::WSAEINTR);
}

void TPing::LookedUp(const QHostInfo& info)
{
    std::uint16_t error = 0;
    QString first;
    switch (info.error()) {
    case QHostInfo::NoError:
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                first = a.toString();
                break;
            }
        }
        // A name that answers with IPv6 addresses only counts as having no data.
        if (first.isEmpty())
            error = platform::WSANO_DATA;
        break;
    case QHostInfo::HostNotFound:
        error = platform::WSAHOST_NOT_FOUND;
        break;
    default:
        error = platform::WSANO_RECOVERY;
        break;
    }
    WMAsyncGetHostByName(info.lookupId(), error, first);
}

void TPing::WMAsyncGetHostByName(int lookupHandle, std::uint16_t Error, const QString& firstAddress)
{
    // A late result of a cancelled lookup is not ours any more.
    if (!m_dnsLookupPending || lookupHandle != DnsLookupHandle)
        return;
    m_dnsLookupPending = false;
    DnsLookupHandle = 0;
    // On failure DnsResult stays empty, as DnsLookup cleared it.
    if (Error == 0)
        DnsResult = firstAddress;
    if (OnDnsLookupDone)
        OnDnsLookupDone(this, Error);
}

// Without a TICMP the getters return empty defaults and the setters do nothing; GetErrorCode then
// gives -1.
QString TPing::GetAddress() const { return IcmpObject ? IcmpObject->Address : QString(); }
void TPing::SetAddress(const QString& value) { if (IcmpObject) IcmpObject->SetAddress(value); }
int TPing::GetSize() const { return IcmpObject ? IcmpObject->Size : 0; }
void TPing::SetSize(int value) { if (IcmpObject) IcmpObject->Size = value; }
int TPing::GetTimeout() const { return IcmpObject ? IcmpObject->TimeOut : 0; }
void TPing::SetTimeout(int value) { if (IcmpObject) IcmpObject->TimeOut = value; }
int TPing::GetTTL() const { return IcmpObject ? IcmpObject->TTL : 0; }
void TPing::SetTTL(int value) { if (IcmpObject) IcmpObject->TTL = value; }
int TPing::Getflags() const { return IcmpObject ? IcmpObject->Flags : 0; }
void TPing::Setflags(int value) { if (IcmpObject) IcmpObject->Flags = value; }

ICMP_ECHO_REPLY TPing::GetReply() const
{
    return IcmpObject ? IcmpObject->Reply : ICMP_ECHO_REPLY{};
}

std::int32_t TPing::GetErrorCode() const { return IcmpObject ? std::int32_t(IcmpObject->LastError) : -1; }
QString TPing::GetErrorString() const { return IcmpObject ? IcmpObject->GetErrorString() : QString(); }
QString TPing::GetHostName() const { return IcmpObject ? IcmpObject->HostName : QString(); }
QString TPing::GetHostIP() const { return IcmpObject ? IcmpObject->HostIP : QString(); }

void TPing::IcmpDisplay(TICMP* Sender, const QString& Msg)
{
    if (OnDisplay)
        OnDisplay(this, Sender, Msg);
}

void TPing::IcmpEchoRequest(TICMP* Sender)
{
    if (OnEchoRequest)
        OnEchoRequest(this, Sender);
}

void TPing::IcmpEchoReply(TICMP* Sender, int Error)
{
    if (OnEchoReply)
        OnEchoReply(this, Sender, Error);
}
