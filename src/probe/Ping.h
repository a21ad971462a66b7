#pragma once
// TPing: the ping component. Owns one TICMP, presents its settings as
// properties and relays its events; can also look a host name up
// asynchronously, delivering the result on the thread that owns it.

#include "Icmp.h"

#include <QHostInfo>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TPing;
using TDnsLookupDone = std::function<void(TPing* Sender, std::uint16_t Error)>;
using TPingRequest = std::function<void(TPing* Sender, TICMP* Icmp)>;
using TPingReply = std::function<void(TPing* Sender, TICMP* Icmp, int Error)>;
using TPingDisplay = std::function<void(TPing* Sender, TICMP* Icmp, const QString& Msg)>;

class TPing : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Address READ GetAddress WRITE SetAddress)
    Q_PROPERTY(int Size READ GetSize WRITE SetSize)
    Q_PROPERTY(int Timeout READ GetTimeout WRITE SetTimeout)
    Q_PROPERTY(int TTL READ GetTTL WRITE SetTTL)
    Q_PROPERTY(int Flags READ Getflags WRITE Setflags)

public:
    // Throws TICMPException when the echo service cannot start.
    explicit TPing(QObject* AOwner = nullptr);
    ~TPing() override;

    // One echo request; the number of replies (non-zero: the host answered).
    std::int32_t Ping();

    // Looks a name up asynchronously (a dotted address at once); the result
    // arrives in DnsResult and OnDnsLookupDone on this object's thread.
    virtual void DnsLookup(const QString& HostName);
    // Cancels a pending lookup; OnDnsLookupDone then fires with 10004.
    void CancelDnsLookup();
    bool DnsLookupPending() const { return m_dnsLookupPending; }

    QString GetAddress() const;
    void SetAddress(const QString& value);
    int GetSize() const;
    void SetSize(int value);
    int GetTimeout() const;
    void SetTimeout(int value);
    int GetTTL() const;
    void SetTTL(int value);
    int Getflags() const;
    void Setflags(int value);

    ICMP_ECHO_REPLY GetReply() const;
    std::int32_t GetErrorCode() const; // LastError, -1 without a TICMP
    QString GetErrorString() const;
    QString GetHostName() const;
    QString GetHostIP() const;

    TICMP* Icmp() const { return IcmpObject.get(); }

    QString DnsResult;
    TDnsLookupDone OnDnsLookupDone;
    TPingRequest OnEchoRequest;
    TPingReply OnEchoReply;
    TPingDisplay OnDisplay;

protected:
    // Completion of the asynchronous lookup `lookupHandle`: Error 0 and the
    // first IPv4 address as dotted text, or a resolver error code.
    void WMAsyncGetHostByName(int lookupHandle, std::uint16_t Error, const QString& firstAddress);

private slots:
    void LookedUp(const QHostInfo& info);

private:
    void IcmpDisplay(TICMP* Sender, const QString& Msg);
    void IcmpEchoRequest(TICMP* Sender);
    void IcmpEchoReply(TICMP* Sender, int Error);

    std::unique_ptr<TICMP> IcmpObject;
    int DnsLookupHandle = 0;
    bool m_dnsLookupPending = false;
};
