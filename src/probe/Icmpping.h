#pragma once
// Ticmp: the resolving probe. Takes a host name or a dotted address,
// resolves it in the direction that fits (a name forward, an address in
// reverse to its name) and sends one echo request. Reports by its result
// and `status`; throws nothing. When its network services cannot start it
// shows an "ICMP ERROR" box and ends the program.

#include "IcmpApi.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class Ticmp : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint32 Address READ Get_Address WRITE Set_Address)
    Q_PROPERTY(QString HostName READ Get_HostName WRITE Set_HostName)
    Q_PROPERTY(int TimeOut MEMBER TimeOut)
    Q_PROPERTY(QString HostIP MEMBER HostIP)
    Q_PROPERTY(int status MEMBER status)
    Q_PROPERTY(bool AlwaysResolve MEMBER AlwaysResolve)

public:
    static constexpr std::uint32_t AddressNone = 0xFFFFFFFFu;
    static constexpr int RequestSize = 56;
    static constexpr int ReplySize = RequestSize + 28;

    explicit Ticmp(QObject* AOwner = nullptr);
    ~Ticmp() override;

    QString Get_HostName() const { return m_HostName; }
    // Stores the text; the next ping resolves it.
    void Set_HostName(const QString& value);
    std::uint32_t Get_Address() const { return m_Address; }
    // Stores the address and its dotted text; the next ping looks it up in reverse.
    void Set_Address(std::uint32_t value);

    // True when Address may be echoed; resolves when needed.
    bool ResolveAddress();
    // One echo; the reply record (valid until the next ping) or nullptr.
    const ICMP_ECHO_REPLY* ping();

    // Shows `Text` in a box captioned "ICMP ERROR" and ends the program
    // with a failure status. Never returns.
    [[noreturn]] static void ICMPError(const QString& Text);

    // Seams for tests: how the box is shown and how the program ends.
    // EndProgram must not return (throw or exit). Empty members restore
    // the defaults.
    struct ErrorHooks {
        std::function<void(const QString& text)> ShowBox;
        std::function<void()> EndProgram;
    };
    static void SetErrorHooks(ErrorHooks hooks);

    std::int32_t TimeOut = 1000;
    QString HostIP;
    std::int32_t status = 0; // 0 none yet, 1 no reply, 2 not resolved
    bool AlwaysResolve = false;
    std::unique_ptr<std::uint8_t[]> ReplyData; // ReplySize bytes

private:
    bool m_winsockStarted = false;
    void* LibraryHandle = nullptr;
    IcmpCreateFileFn IcmpCreateFile = nullptr;
    IcmpCloseHandleFn IcmpCloseHandle = nullptr;
    IcmpSendEchoFn IcmpSendEcho = nullptr;
    HANDLE IcmpHandle = INVALID_HANDLE_VALUE;
    bool NeedsResolve = true;
    std::uint32_t m_Address = AddressNone;
    QString m_HostName;
    IP_OPTION_INFORMATION EchoOptions{};
    std::unique_ptr<std::uint8_t[]> RequestData; // RequestSize bytes of 0xAA
};
